/*
 * Checks command_coverage_faults, which compares the commands a program serves with those its
 * access control grants and returns a text for each disagreement. The table varies the served and
 * granted names over the fixed manifests that access_granting builds. The last two tests change
 * that access control by hand, for cases the table's columns cannot express.
 */
#include "runtime/calls/command_coverage.h"

#include <gtest/gtest.h>


namespace {

using dorvi::runtime::AccessControl;
using dorvi::runtime::Grant;
using dorvi::runtime::LocalOrigin;

// Shared by every grant and denial here: the tests vary which commands are granted, not to whom.
const Grant local_main{{"main"}, {}, LocalOrigin{}};

// A program with the commands "speak" and "stop" of its own, a runtime with
// "app.version" and "app.name", and a capability that grants `granted`.
AccessControl access_granting(const std::vector<std::string>& granted) {
  AccessControl access;
  // The program's own manifest comes first, and a test below reaches it as manifests[0]. In each
  // permission the first list names the commands it allows, the second those it denies.
  access.manifests = {
      {"",
       {{"allow-speak", {"speak"}, {}},
        {"deny-speak", {}, {"speak"}},
        {"allow-stop", {"stop"}, {}},
        {"deny-stop", {}, {"stop"}}},
       {}},
      {"app", {{"core:app:allow-version", {"app.version"}, {}}, {"core:app:allow-name", {"app.name"}, {}}}, {}},
  };
  // Goes straight into the policy, whether or not a manifest mentions the command; "image.size" in
  // the table is granted this way with no permission behind it.
  for (const auto& command : granted) access.policy.allowed[command] = {local_main};
  return access;
}

// The same two names as in the "app" manifest. A program that serves one of them itself is at
// fault.
const std::vector<std::string> runtime_operations = {"app.version", "app.name"};

struct Coverage {
  const char* name;
  std::vector<std::string> served;
  std::vector<std::string> granted;
  std::vector<std::string> faults;
};

class CoverageCheck : public testing::TestWithParam<Coverage> {};

// Whole lists are compared, so the order of the faults counts too.
TEST_P(CoverageCheck, FindsEveryDisagreement) {
  const Coverage& coverage = GetParam();
  EXPECT_EQ(dorvi::runtime::command_coverage_faults(coverage.served, runtime_operations,
                                                    access_granting(coverage.granted)),
            coverage.faults);
}

// The last row shows that order: first the faults of served commands, then the granted ones that
// nothing serves. "shout" is served twice but reported as ungranted only once.
INSTANTIATE_TEST_SUITE_P(
    Table, CoverageCheck,
    testing::Values(
        Coverage{"served_and_granted", {"speak", "stop"}, {"speak", "stop", "app.version"}, {}},
        // A permission the capability leaves out, with nothing to serve it, is harmless.
        Coverage{"ungranted_and_unserved", {"speak"}, {"speak"}, {}},
        // A framework operation granted and not offered answers "not found", as the
        // runtime decides; only the program's own grants must be served.
        Coverage{"granted_operation_the_runtime_lacks", {"speak"}, {"speak", "image.size"}, {}},
        Coverage{"served_but_not_granted",
                 {"speak", "stop"},
                 {"speak"},
                 {"command `stop` is granted by no permission"}},
        Coverage{"served_without_a_permission",
                 {"speak", "shout"},
                 {"speak"},
                 {"command `shout` is granted by no permission"}},
        Coverage{"granted_but_not_served",
                 {"speak"},
                 {"speak", "stop"},
                 {"command `stop` is granted but nothing serves it"}},
        Coverage{"served_twice", {"speak", "speak"}, {"speak"}, {"command `speak` is served twice"}},
        Coverage{"serving_a_runtime_operation",
                 {"speak", "app.version"},
                 {"speak", "app.version"},
                 {"command `app.version` is the runtime's own"}},
        Coverage{"every_fault_told",
                 {"shout", "shout"},
                 {"speak", "stop"},
                 {"command `shout` is granted by no permission", "command `shout` is served twice",
                  "command `speak` is granted but nothing serves it",
                  "command `stop` is granted but nothing serves it"}}),
    [](const testing::TestParamInfo<Coverage>& info) { return std::string(info.param.name); });

TEST(CoverageCheck, AnOwnPermissionTheRuntimeServesNeedsNoHandler) {
  AccessControl access = access_granting({"speak", "app.name"});
  // Makes app.name a command that the program's own manifest allows as well. It is granted and
  // missing from the served list, but the runtime serves it, so there is no fault.
  access.manifests[0].permissions.push_back({"allow-name", {"app.name"}, {}});
  EXPECT_TRUE(dorvi::runtime::command_coverage_faults(std::vector<std::string>{"speak"}, runtime_operations, access)
                  .empty());
}

// "stop" is unserved and appears only under `denied`. Were a denial counted as a grant, this would
// report that nothing serves it.
TEST(CoverageCheck, ADenyPermissionGrantsNothing) {
  AccessControl access = access_granting({"speak"});
  access.policy.denied["stop"] = {local_main};
  EXPECT_TRUE(dorvi::runtime::command_coverage_faults(std::vector<std::string>{"speak"}, runtime_operations, access)
                  .empty());
}

}  // namespace
