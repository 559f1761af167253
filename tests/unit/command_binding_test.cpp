/*
 * Checks how bind_command reads a handler's arguments from a call's payload and how the handler's
 * answer travels back. Most tests go through answers_of, which serves one call and collects each
 * answer through the call's Responder, encoded as JSON text. The handlers leave what they were
 * given in Served, so a test can compare the answers with the arguments that arrived. A handler
 * either returns its CommandResult or takes a Reply as its last parameter and answers through
 * that, perhaps after the call is gone.
 */
#include "runtime/calls/command_binding.h"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/calls/call_message.h"

namespace {

using dorvi::runtime::bind_command;
using dorvi::runtime::Bytes;
using dorvi::runtime::Call;
using dorvi::runtime::CommandResult;
using dorvi::runtime::Error;
using dorvi::runtime::Json;
using dorvi::runtime::Payload;
using dorvi::runtime::Reply;
using dorvi::runtime::Responder;

// What the commands of these tests are served in: it records what their
// handlers were given.
struct Served {
  // Still empty after a call whose arguments failed, which is how the tests tell that the handler
  // did not run.
  std::vector<std::string> seen;
  // Keeps a handler's Reply alive beyond the call; tests as false until a handler has stored one.
  Reply held;
};

using Command = dorvi::runtime::BoundCommand<Served>;

// Serves one call of `command` and gives its answers, encoded as the page
// receives them; the call has ended by then.
std::vector<std::string> answers_of(const Command& command, Payload payload, Served& served) {
  // Must be declared before the call: the responder writes into it by reference, and locals are
  // destroyed in reverse order, so the list outlives the call.
  std::vector<std::string> answers;
  Call call{command.name, std::move(payload), "main", "main", "https://panel.example/",
            Responder(command.name, [&](const CommandResult& result) {
              // A list rather than one value, so that a missing answer and a second one both make
              // the comparison fail.
              answers.push_back(dorvi::runtime::encode_reply(result));
            })};
  command.serve(served, call);
  return answers;
}

// An absent optional becomes "-", which keeps it apart from a text given as empty.
std::string shown(const std::optional<std::string>& value) { return value.value_or("-"); }
// std::to_string writes six decimals, so a rate of 2 is expected as "2.000000" in the table.
std::string shown(const std::optional<float>& value) { return value ? std::to_string(*value) : "-"; }
std::string shown(const std::optional<std::uint64_t>& value) { return value ? std::to_string(*value) : "-"; }

// The names after the handler pair by position with its parameters after Served&: "text" with the
// std::string, "lang" and "rate" with the optionals. A plain type makes the key required; an
// optional one lets it be absent or null.
const Command speak = bind_command<Served>(
    "speak",
    [](Served& served, std::string text, std::optional<std::string> lang, std::optional<float> rate) -> CommandResult {
      served.seen = {text, shown(lang), shown(rate)};
      return Json("spoken");
    },
    "text", "lang", "rate");

// One row: `args` is parsed as the call's JSON payload, `answer` is the single encoded answer
// expected.
struct Decoding {
  const char* name;
  const char* args;
  std::string answer;
  std::vector<std::string> seen;  // empty when the handler must not run
};

class SpeakDecoding : public testing::TestWithParam<Decoding> {};

// Comparing with a list of one element also proves that the call was answered exactly once. Served
// is new for each row, so an empty `seen` can only mean that the handler did not run.
TEST_P(SpeakDecoding, ReadsInOrderAndStopsAtTheFirstFailure) {
  const Decoding& decoding = GetParam();
  Served served;
  EXPECT_EQ(answers_of(speak, Json::parse(decoding.args), served), std::vector<std::string>{decoding.answer});
  EXPECT_EQ(served.seen, decoding.seen);
}

// The second row has lang null and rate missing, and both reach the handler as "-". In the last
// row text is good and only rate fails, yet `seen` stays empty: the handler runs after all
// arguments are read, not with part of them.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeakDecoding,
    testing::Values(
        Decoding{"all_given", R"({"text":"salam","lang":"fa","rate":2})", R"({"value":"spoken"})",
                 {"salam", "fa", "2.000000"}},
        Decoding{"optionals_absent_or_null", R"({"text":"salam","lang":null})", R"({"value":"spoken"})",
                 {"salam", "-", "-"}},
        Decoding{"unread_keys_ignored", R"({"text":"x","volume":5})", R"({"value":"spoken"})", {"x", "-", "-"}},
        Decoding{"required_missing", R"({"lang":"fa"})",
                 R"({"error":"invalid args `text` for command `speak`: command speak missing required key text"})",
                 {}},
        // Both are wrong: the first in the order of the names is the one told.
        Decoding{"first_failure_told", R"({"text":"x","lang":5,"rate":"fast"})",
                 R"({"error":"invalid args `lang` for command `speak`: expected a string, found the number 5"})",
                 {}},
        Decoding{"last_argument_fails", R"({"text":"x","rate":"fast"})",
                 R"({"error":"invalid args `rate` for command `speak`: expected a number, found a string"})", {}}),
    [](const testing::TestParamInfo<Decoding>& info) { return std::string(info.param.name); });

// The payload also carries "text", a key that `speak` reads but this command does not name, so it
// must have no effect. The second call gives -1 for an unsigned total, which has to be refused and
// not wrapped round to a huge number.
TEST(CommandBinding, TheNamesGivenAreTheKeysRead) {
  const Command begin = bind_command<Served>(
      "begin",
      [](Served& served, std::string_view filename, std::optional<std::uint64_t> total) -> CommandResult {
        served.seen = {std::string(filename), shown(total)};
        return Json();
      },
      "filename", "total");
  Served served;
  EXPECT_EQ(answers_of(begin, Json::parse(R"({"filename":"a.deb","total":12,"text":"no"})"), served),
            std::vector<std::string>{R"({"value":null})"});
  EXPECT_EQ(served.seen, (std::vector<std::string>{"a.deb", "12"}));
  // Drops what the first call left, so that the check for empty below speaks of the second call
  // alone.
  served.seen.clear();
  EXPECT_EQ(answers_of(begin, Json::parse(R"({"filename":"a.deb","total":-1})"), served),
            std::vector<std::string>{
                R"({"error":"invalid args `total` for command `begin`: expected a non-negative integer, found the number -1"})"});
  EXPECT_TRUE(served.seen.empty());
}

// Builds its Call by hand instead of using answers_of, because it needs the payload in its final
// place to take the address of the string there.
TEST(CommandBinding, AViewArgumentPointsIntoTheCall) {
  // The update pieces are large: the handler reads them where they are.
  const char* received = nullptr;
  const char* held = nullptr;
  // A handler may leave out the Served parameter when it has no use for it.
  const Command chunk = bind_command<Served>(
      "chunk", [&](std::string_view data) -> CommandResult {
        received = data.data();
        return Json(data.size());
      },
      "data");
  Call call{"chunk", Json::parse(R"({"data":"QUJD"})"), "main", "main", "https://panel.example/",
            Responder("chunk", [](const CommandResult&) {})};
  // get_ref refers to the string stored inside the payload. Had the binding copied the text, the
  // handler would have seen another address and the comparison would fail.
  held = std::get<Json>(call.payload)["data"].get_ref<const std::string&>().data();
  Served served;
  chunk.serve(served, call);
  EXPECT_EQ(received, held);
}

// With no names to read, the payload is not examined: neither raw bytes nor an array, which has no
// keys, is an error. The counter going 1, then 2 shows one run for each call.
TEST(CommandBinding, ACommandWithoutArgumentsRunsWhateverThePayload) {
  int runs = 0;
  const Command count = bind_command<Served>("count", [&]() -> CommandResult { return Json(++runs); });
  Served served;
  EXPECT_EQ(answers_of(count, Bytes{1, 2}, served), std::vector<std::string>{R"({"value":1})"});
  EXPECT_EQ(answers_of(count, Json::array(), served), std::vector<std::string>{R"({"value":2})"});
}

TEST(CommandBinding, ABytesBodyFailsTheFirstArgument) {
  Served served;
  // The two raw literals join into one text, "...expected a value for key text...".
  EXPECT_EQ(answers_of(speak, Bytes{1}, served),
            std::vector<std::string>{R"({"error":"invalid args `text` for command `speak`: command speak expected a )"
                                     R"(value for key text but the IPC call used a bytes payload"})"});
  EXPECT_TRUE(served.seen.empty());
}

TEST(CommandBinding, AHandlerThatTakesAReplyAnswersWhenItChooses) {
  const Command later = bind_command<Served>(
      "later", [](Served& served, std::string text, Reply reply) {
        served.seen = {text};
        served.held = std::move(reply);
      },
      "text");
  Served served;
  // Outside the inner block, because the held Reply writes here after the call has been destroyed.
  std::vector<std::string> answers;
  {
    Call call{"later", Json::parse(R"({"text":"hi"})"), "main", "main", "https://panel.example/",
              Responder("later", [&](const CommandResult& result) {
                answers.push_back(dorvi::runtime::encode_reply(result));
              })};
    later.serve(served, call);
  }
  EXPECT_TRUE(answers.empty()) << "the call has ended, unanswered until the handler answers";
  EXPECT_EQ(served.seen, std::vector<std::string>{"hi"});
  served.held(Json("now"));
  // A Reply answers once; this second use leaves the list as it is.
  served.held(Json("again"));
  EXPECT_EQ(answers, std::vector<std::string>{R"({"value":"now"})"});
}

// The handler lets its Reply go without using it, and an error naming the command is sent in its
// place, so the page still gets an answer.
TEST(CommandBinding, AReplyDroppedUnansweredStillAnswers) {
  const Command forgetful = bind_command<Served>("forgetful", [](Reply) {});
  Served served;
  EXPECT_EQ(answers_of(forgetful, Json::object(), served),
            std::vector<std::string>{R"({"error":"Command forgetful was not answered"})"});
}

// Arguments are read before the handler gets its Reply, so a failure is answered during serve, by
// the binding itself.
TEST(CommandBinding, AFailedArgumentAnswersALaterHandlerAtOnce) {
  const Command later = bind_command<Served>(
      "later", [](Served& served, std::string, Reply reply) { served.held = std::move(reply); }, "text");
  Served served;
  EXPECT_EQ(answers_of(later, Json::object(), served),
            std::vector<std::string>{
                R"({"error":"invalid args `text` for command `later`: command later missing required key text"})"});
  EXPECT_FALSE(served.held) << "the handler never ran";
}

// The near misses cover case ("SAY"), a trailing space ("say ") and a prefix ("sa"). For a name it
// does not find, serve_from returns false and leaves the call unanswered.
TEST(CommandBinding, ServeFromFindsTheExactName) {
  int speaks = 0;
  const std::vector<Command> table = {
      bind_command<Served>("say", [&]() -> CommandResult { return Json(++speaks); }),
      bind_command<Served>("stop", []() -> CommandResult { return Json("stopped"); }),
  };
  Served served;
  for (const char* name : {"say", "stop", "SAY", "say ", "sa", "missing"}) {
    bool answered = false;
    Call call{name, Json::object(), "main", "main", "https://panel.example/",
              Responder(name, [&](const CommandResult&) { answered = true; })};
    bool found = dorvi::runtime::serve_from(table, served, call);
    EXPECT_EQ(found, name == std::string("say") || name == std::string("stop")) << name;
    EXPECT_EQ(answered, found) << name << ": answered only by a command of its name";
    // Gives the unmatched calls their answer. It has to follow the checks, since it would set
    // `answered` as well.
    call.responder.respond(Json());
  }
  // Six names were tried and one equals "say", so a looser match would raise this count.
  EXPECT_EQ(speaks, 1);
}

}  // namespace
