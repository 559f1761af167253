/*
 * Compares served names with granted commands in both directions and collects each disagreement as
 * a line of text. The first pass checks the served names against one another, the runtime's
 * operations and the policy. The second takes the commands granted through the application's own
 * manifests and looks for something that serves them.
 */
#include "runtime/calls/command_coverage.h"

#include <algorithm>
#include <set>

namespace dorvi::runtime {
namespace {

bool holds(std::span<const std::string> names, const std::string& name) {
  return std::ranges::find(names, name) != names.end();
}

// The commands that the permissions of the application's own manifest
// allow and the policy grants.
std::set<std::string> granted_own_commands(const AccessControl& access) {
  std::set<std::string> granted;
  for (const PermissionManifest& manifest : access.manifests) {
    // An empty group marks the application's own manifest. A command allowed only by other
    // manifests is therefore not reported as unserved.
    if (!manifest.group.empty()) continue;
    for (const Permission& permission : manifest.permissions)
      for (const std::string& command : permission.allow)
        if (access.policy.allowed.contains(command)) granted.insert(command);
  }
  return granted;
}

}  // namespace

std::vector<std::string> command_coverage_faults(std::span<const std::string> served,
                                                 std::span<const std::string> runtime_operations,
                                                 const AccessControl& access) {
  std::vector<std::string> faults;
  std::set<std::string> seen;
  for (const std::string& name : served) {
    // The chain gives each entry at most one fault. A name listed three times yields two "served
    // twice" lines, and only its first occurrence reaches the other checks.
    if (!seen.insert(name).second) faults.push_back("command `" + name + "` is served twice");
    else if (holds(runtime_operations, name)) faults.push_back("command `" + name + "` is the runtime's own");
    else if (!access.policy.allowed.contains(name)) faults.push_back("command `" + name + "` is granted by no permission");
  }
  for (const std::string& name : granted_own_commands(access))
    if (!holds(served, name) && !holds(runtime_operations, name))
      faults.push_back("command `" + name + "` is granted but nothing serves it");
  return faults;
}

}  // namespace dorvi::runtime
