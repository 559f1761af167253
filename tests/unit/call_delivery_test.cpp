/*
 * Follows a call message from its text to the reply. deliver_call parses the text, checks the key
 * and the addresses against the policy, then routes the call to a handler or tells of a refusal,
 * and the page gets one answer in each case tried here. The CallMessage tests go straight to
 * parse_call_message, for raw bytes, for long strings sent after the JSON and for text that is not
 * proper Unicode. The policy is that of the built-in configuration, so a change of its grants can
 * change what these tests see.
 */
#include "runtime/calls/call_delivery.h"

#include <gtest/gtest.h>

#include <tuple>

#include "build_hosts.h"
#include "builtin_config.h"
#include "runtime/calls/call_message.h"

namespace {

using dorvi::runtime::Call;
using dorvi::runtime::CallRefusal;
using dorvi::runtime::CommandResult;
using dorvi::runtime::Json;

// message() writes this key by default and Delivery::run gives the same one to the context, so a
// message passes the key check unless a test names another.
constexpr char secret[] = "0123456789abcdef0123456789abcdef";
const std::string panel = test_hosts::panel("/app/videoedit?standalone=1");

// The configuration is built at the first call and kept in a static, so the returned reference
// stays valid after the function ends.
const dorvi::runtime::AccessPolicy& policy() {
  static const auto config = dorvi::builtin_config();
  return config.access.policy;
}

// The body is a whole member with its name, such as "args":{}, and follows the command.
std::string message(const std::string& command, const std::string& url = panel, const std::string& key = secret,
                    const std::string& body = R"("args":{"text":"hi"})") {
  return R"({"secret":")" + key + R"(","url":")" + url + R"(","command":")" + command + R"(",)" + body + "}";
}

// Delivers one message and records every answer, every routed call and
// every refusal told, as command and address.
struct Delivery {
  std::vector<std::string> answers;
  std::vector<std::string> routed;
  std::vector<std::tuple<std::string, std::string, CallRefusal>> refused;
  // What the handler returns: true claims the call. When false the handler leaves the responder
  // alone, so the answer has to come from deliver_call.
  bool handles = true;

  // The address inside the text is what the calling document says of itself; current_url is what
  // the web view shows. They are separate so that tests can make them disagree.
  void run(const std::string& text, const std::string& current_url = panel) {
    // The callbacks write into this object, and the tests read the vectors as soon as run returns,
    // so they count on delivery being finished by then.
    dorvi::runtime::DeliveryContext context{policy(), secret, "main", "main", current_url,
                                            [this](Call& call) {
                                              // Recorded before handles is looked at, so a call
                                              // that reached the handler is seen even if nobody
                                              // served it.
                                              routed.push_back(call.command);
                                              if (handles) call.responder.respond(Json("done"));
                                              return handles;
                                            },
                                            [this](std::string_view command, std::string_view url,
                                                   CallRefusal why) { refused.emplace_back(command, url, why); }};
    deliver_call(context, text, [this](const CommandResult& result) {
      answers.push_back(dorvi::runtime::encode_reply(result));
    });
  }
};

TEST(CallDelivery, AdmittedCallIsRoutedAndAnsweredOnce) {
  Delivery delivery;
  delivery.run(message("tts_speak"));
  EXPECT_EQ(delivery.routed, std::vector<std::string>{"tts_speak"});
  EXPECT_EQ(delivery.answers, std::vector<std::string>{R"({"value":"done"})"});
  EXPECT_TRUE(delivery.refused.empty());
}

// Each refusal is told once, with the address that was refused and why; a
// message without the secret names an address nobody vouches for, so the
// one the web view shows is told instead.
TEST(CallDelivery, RefusalsNeverReachTheHandlerAndAreTold) {
  const std::string foreign = "https://foreign.example/";
  const std::string plain_panel = test_hosts::on("http", test_hosts::panel_host, "/app");
  struct Refusal {
    std::string command;
    std::string url;  // the calling document's
    std::string key;
    std::string current_url;
    std::string told_url;
    CallRefusal why;
  };
  const auto past = CallRefusal::past_the_api;
  const auto not_granted = CallRefusal::not_granted;
  // A wrong or empty key is judged before the grants: the third row has a foreign address as well,
  // yet its reason is past_the_api. With the right key, both addresses must be granted. Row four
  // is refused for the address in the message and row five for the one the web view shows, and the
  // address told is the one that failed.
  const Refusal refusals[] = {
      {"tts_speak", panel, "wrong-secret", panel, panel, past},
      {"tts_speak", panel, "", panel, panel, past},
      {"tts_speak", foreign, "wrong-secret", panel, panel, past},
      {"tts_speak", foreign, secret, panel, foreign, not_granted},
      {"tts_speak", panel, secret, foreign, foreign, not_granted},
      {"tts_speak", plain_panel, secret, plain_panel, plain_panel, not_granted},
      {"window.set_title", panel, secret, panel, panel, not_granted},
      {"made_up", panel, secret, panel, panel, not_granted},
  };
  for (const auto& refusal : refusals) {
    std::string text = message(refusal.command, refusal.url, refusal.key);
    // A fresh Delivery for each row keeps the counts below from adding up across rows.
    Delivery delivery;
    delivery.run(text, refusal.current_url);
    EXPECT_TRUE(delivery.routed.empty()) << text;
    ASSERT_EQ(delivery.answers.size(), 1u) << text;
    // Both kinds of refusal carry this phrase in their answer; the reason told to the callback is
    // what tells them apart.
    EXPECT_NE(delivery.answers[0].find("not allowed by ACL"), std::string::npos) << delivery.answers[0];
    using Told = std::vector<std::tuple<std::string, std::string, CallRefusal>>;
    // Comparing the whole list also proves that the refusal was told once and not repeated.
    EXPECT_EQ(delivery.refused, (Told{{refusal.command, refusal.told_url, refusal.why}})) << text;
  }
}

// The name has to be granted by the built-in policy, or the answer would be a refusal. Past that
// check, a handler that returns false leads to this error.
TEST(CallDelivery, AdmittedNameNobodyServesIsNotFound) {
  Delivery delivery;
  delivery.handles = false;
  delivery.run(message("image.size"));
  EXPECT_EQ(delivery.answers, std::vector<std::string>{R"({"error":"Command image.size not found"})"});
}

// The form is checked before the key: a message with no secret at all is answered as malformed,
// not as refused. The last text is 1,048,576 opening braces, which must fail as an ordinary parse
// error rather than use up the stack.
TEST(CallDelivery, MalformedMessagesAreAnsweredWithAReason) {
  for (const std::string& text :
       {std::string("not json"), std::string("[1,2]"), std::string(R"({"secret":1})"),
        message("tts_speak", panel, secret, R"("args":[1])"), message("tts_speak", panel, secret, R"("nothing":1)"),
        message("tts_speak", panel, secret, R"("bytes":"***")"), std::string(R"({"url":"x","command":"c","args":{}})"),
        std::string(1 << 20, '{')}) {
    Delivery delivery;
    delivery.run(text);
    EXPECT_TRUE(delivery.routed.empty());
    ASSERT_EQ(delivery.answers.size(), 1u);
    EXPECT_NE(delivery.answers[0].find("invalid call message"), std::string::npos) << delivery.answers[0];
  }
}

TEST(CallDelivery, HandlerThatForgetsToAnswerStillSettlesThePromise) {
  std::vector<std::string> answers;
  // The handler claims the call and returns without responding. Without an answer made on its
  // behalf, the page would wait forever. No refusal callback is given, as this call is granted.
  dorvi::runtime::DeliveryContext context{policy(), secret, "main", "main", panel, [](Call&) { return true; }};
  deliver_call(context, message("tts_stop"),
               [&](const CommandResult& result) { answers.push_back(dorvi::runtime::encode_reply(result)); });
  EXPECT_EQ(answers, std::vector<std::string>{R"({"error":"Command tts_stop was not answered"})"});
}

// A raw body reads as a download piece does: white space is skipped, the
// first "=" ends it, and missing padding is no fault.
TEST(CallMessage, BytesBodyIsDecoded) {
  using dorvi::runtime::Bytes;
  const std::pair<const char*, std::optional<Bytes>> cases[] = {
      {"AQID", Bytes{1, 2, 3}},
      {"AQI", Bytes{1, 2}},
      {"AQ==", Bytes{1}},
      {"AQ\\r\\nID ", Bytes{1, 2, 3}},
      {"AQ==AQID", Bytes{1}},
      {"", Bytes{}},
      {"AQ*D", std::nullopt},
      {"AQ\\u00e9D", std::nullopt},
      {"AQ\\u000bID", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) {
    SCOPED_TRACE(text);
    auto parsed =
        dorvi::runtime::parse_call_message(message("x", panel, secret, std::string(R"("bytes":")") + text + "\""));
    if (!bytes) {
      EXPECT_FALSE(parsed.ok());
      continue;
    }
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(std::get<Bytes>(parsed->payload), *bytes);
  }
}

// Lifted strings follow the JSON after one newline, run together with nothing between them, and
// are cut by the announced lengths in order. Here the first 5000 characters go to "data" and the
// last two to "more", beside the "n" already in the arguments.
TEST(CallMessage, LiftedStringsReturnToTheirKeys) {
  std::string big(5000, 'Q');
  auto parsed = dorvi::runtime::parse_call_message(
      message("dorvi_update_chunk", panel, secret, R"("args":{"n":1},"lifted":[["data",5000],["more",2]])") +
      "\n" + big + "ab");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Json& args = std::get<Json>(parsed->payload);
  EXPECT_EQ(args["data"], big);
  EXPECT_EQ(args["more"], "ab");
  EXPECT_EQ(args["n"], 1);
}

TEST(CallMessage, LiftedTextMustMatchWhatIsAnnounced) {
  struct Bad {
    const char* body;
    std::string tail;
  };
  // The announced lengths must use up the tail exactly: 5 is too many for "abc" and 2 leaves one
  // over. A key already among the arguments is not overwritten. The fourth tail is three bytes but
  // two UTF-16 units, so a length of 3 does not fit. A tail without an announcement, an
  // announcement without a tail, and one beside a bytes payload fail too.
  const Bad cases[] = {
      {R"("args":{},"lifted":[["data",5]])", "\nabc"},
      {R"("args":{},"lifted":[["data",2]])", "\nabc"},
      {R"("args":{"data":"x"},"lifted":[["data",3]])", "\nabc"},
      {R"("args":{},"lifted":[["data",3]])", "\na\xc3\xa9"},
      {R"("args":{},"lifted":[["data",-1]])", "\nabc"},
      {R"("args":{},"lifted":"data")", "\nabc"},
      {R"("args":{})", "\nabc"},
      {R"("args":{},"lifted":[["data",3]])", ""},
      {R"("bytes":"AQID","lifted":[["data",3]])", "\nabc"},
  };
  for (const auto& bad : cases) {
    auto parsed = dorvi::runtime::parse_call_message(message("c", panel, secret, bad.body) + bad.tail);
    ASSERT_FALSE(parsed.ok()) << bad.body;
    EXPECT_TRUE(parsed.error().starts_with("invalid call message: ")) << parsed.error();
  }
}

// The page lifts any well-formed long string and counts it in UTF-16 units.
TEST(CallMessage, LiftedTextIsCutByUtf16Units) {
  using namespace std::string_literals;
  // "é€x" is three units in six bytes, U+1F600 two units in four; a NUL is kept.
  auto parsed = dorvi::runtime::parse_call_message(
      message("c", panel, secret, R"("args":{},"lifted":[["a",3],["b",2],["c",3]])") +
      "\n\xc3\xa9\xe2\x82\xacx\xf0\x9f\x98\x80" + "a\0b"s);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Json& args = std::get<Json>(parsed->payload);
  // The cuts fall after bytes 6 and 10 of the 13 sent. Taking the lengths for bytes would end "a"
  // in the middle of the euro sign.
  EXPECT_EQ(args["a"], "\xc3\xa9\xe2\x82\xacx");
  EXPECT_EQ(args["b"], "\xf0\x9f\x98\x80");
  // The s suffix keeps all three characters of the expected text; a plain literal would end at the
  // NUL.
  EXPECT_EQ(args["c"], "a\0b"s);
  // A length that ends inside a surrogate pair cuts no character in two.
  auto split = dorvi::runtime::parse_call_message(
      message("c", panel, secret, R"("args":{},"lifted":[["a",1],["b",1]])") + "\n\xf0\x9f\x98\x80");
  // U+1F600 needs two units, so a length of 1 has no valid place to cut, and the message is
  // refused as a whole.
  EXPECT_FALSE(split.ok());
}

// JSON.stringify writes an unpaired surrogate as an escape, which has no
// UTF-8 form: it arrives as U+FFFD, and only the unpaired ones do.
struct LoneSurrogate {
  const char* name;
  const char* args;      // the JSON text of the arguments
  std::string expected;  // the "text" argument as it arrives, UTF-8
};

class LoneSurrogates : public testing::TestWithParam<LoneSurrogate> {};

TEST_P(LoneSurrogates, BecomeReplacementCharacters) {
  auto parsed = dorvi::runtime::parse_call_message(message("tts_speak", panel, secret, GetParam().args));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(std::get<Json>(parsed->payload)["text"], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoneSurrogates,
    testing::Values(LoneSurrogate{"high", R"("args":{"text":"a\ud83dz"})", "a\xef\xbf\xbdz"},
                    LoneSurrogate{"low", R"("args":{"text":"\ude00"})", "\xef\xbf\xbd"},
                    LoneSurrogate{"high_at_the_end", R"("args":{"text":"x\uD83D"})", "x\xef\xbf\xbd"},
                    LoneSurrogate{"high_before_a_pair", R"("args":{"text":"\ud83d\ud83d\ude00"})",
                                  "\xef\xbf\xbd\xf0\x9f\x98\x80"},
                    LoneSurrogate{"pair_is_kept", R"("args":{"text":"\ud83d\ude00"})", "\xf0\x9f\x98\x80"},
                    LoneSurrogate{"low_before_high", R"("args":{"text":"\ude00\ud83d"})",
                                  "\xef\xbf\xbd\xef\xbf\xbd"},
                    LoneSurrogate{"escaped_backslash_is_text", R"("args":{"text":"\\ud83d"})", "\\ud83d"},
                    LoneSurrogate{"after_escaped_backslash", R"("args":{"text":"\\\ud83d"})", "\\\xef\xbf\xbd"},
                    LoneSurrogate{"in_another_argument", R"("args":{"\udc00":"\udc00","text":"t"})", "t"}),
    [](const testing::TestParamInfo<LoneSurrogate>& info) { return std::string(info.param.name); });

// The command name, the keys of an object and strings within arrays get the same replacement as
// plain argument values.
TEST(CallMessage, LoneSurrogatesInKeysAndElsewhere) {
  auto parsed = dorvi::runtime::parse_call_message(
      message(R"(c\ud800)", panel, secret, R"("args":{"\udc00":["\udbff"]})"));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->command, "c\xef\xbf\xbd");
  EXPECT_EQ(std::get<Json>(parsed->payload), (Json{{"\xef\xbf\xbd", Json::array({"\xef\xbf\xbd"})}}));
  // Outside a string an escape is no JSON, whatever it names.
  auto outside = dorvi::runtime::parse_call_message(message("c", panel, secret, R"("args":\ud800)"));
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error(), "invalid call message: not JSON");
}

TEST(Responder, AnswersExactlyOnce) {
  int answers = 0;
  {
    // The inner scope destroys the responder before the count is read, so an extra answer sent on
    // destruction would be counted as well.
    dorvi::runtime::Responder responder("c", [&](const CommandResult&) { ++answers; });
    EXPECT_TRUE(responder.respond(Json(1)));
    EXPECT_FALSE(responder.respond(Json(2)));
    EXPECT_TRUE(responder.answered());
  }
  EXPECT_EQ(answers, 1);
}

// The byte 0xff cannot occur in UTF-8. It becomes U+FFFD and the rest of the path is kept, so the
// page still gets its reply.
TEST(CallMessage, RepliesReplaceInvalidUtf8) {
  EXPECT_EQ(dorvi::runtime::encode_reply(Json(std::string("/tmp/a\xff.deb"))), "{\"value\":\"/tmp/a\xef\xbf\xbd.deb\"}");
  EXPECT_EQ(dorvi::runtime::encode_reply(dorvi::runtime::Error{"bad"}), R"({"error":"bad"})");
}

}  // namespace

// Found by the call_message fuzz target: overlong forms, surrogates and code
// points past U+10FFFF passed for UTF-8.
TEST(CallMessage, LiftedTextIsStrictUtf8) {
  // The length is spliced in as a JSON number and must count UTF-16 units, not bytes.
  auto lifted = [](const char* length, const std::string& text) {
    return dorvi::runtime::parse_call_message(
        message("c", panel, secret, std::string(R"("args":{},"lifted":[["data",)") + length + "]]") + "\n" + text);
  };
  // The last one is U+FFFD itself, sent as proper UTF-8: it must pass and not be taken for the
  // sign of a decoding error.
  for (const auto& [length, text] : {std::pair{"1", std::string("\xc3\xa9")}, std::pair{"2", std::string("\xf0\x9f\x98\x80")},
                                     std::pair{"1", std::string("\xef\xbf\xbd")}}) {
    auto parsed = lifted(length, text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(std::get<Json>(parsed->payload)["data"], text);
  }
  // The lengths agree with what the lead bytes suggest, two units for the longer forms and one for
  // the rest, so the bytes themselves must cause the refusal. Read loosely, ed a0 80 would be the
  // surrogate U+D800, f4 90 80 80 would be U+110000, and c0 80 a NUL in two bytes. The explicit
  // size of 2 keeps the NUL in the last string.
  for (const auto& [length, text] : {std::pair{"1", std::string("\xe0\x80\x80")}, std::pair{"1", std::string("\xed\xa0\x80")},
                                     std::pair{"2", std::string("\xf0\x80\x80\x80")},
                                     std::pair{"2", std::string("\xf4\x90\x80\x80")}, std::pair{"1", std::string("\xc0\x80")},
                                     // Cut off, a lone continuation byte, an old five-byte form, a NUL
                                     // where a continuation byte belongs.
                                     std::pair{"1", std::string("\xe2\x82")}, std::pair{"2", std::string("\xf0\x9f\x98")},
                                     std::pair{"1", std::string("\x80")}, std::pair{"2", std::string("\xf8\x88\x80\x80\x80")},
                                     std::pair{"1", std::string("\xc3\0", 2)}}) {
    auto parsed = lifted(length, text);
    EXPECT_FALSE(parsed.ok()) << length;
  }
}
