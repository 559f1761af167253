/*
 * Checks how typed values are read by name from a call's payload. A call is built directly from a
 * command name and a payload, JSON arguments or raw bytes, and handed to one of the readers, so
 * neither message parsing nor access rules take part. A reader returns a result that holds the
 * value or an error text. The failure cases compare the whole text, so a change of wording in the
 * readers shows up here.
 */
#include "runtime/calls/call_args.h"

#include <gtest/gtest.h>

namespace {

using dorvi::runtime::Bytes;
using dorvi::runtime::Call;
using dorvi::runtime::Json;
using dorvi::runtime::Responder;

// The responder gets a callback that ignores its result: these tests look at what the readers
// return, not at an answer.
Call call_with(const char* command, dorvi::runtime::Payload payload) {
  return Call{command, std::move(payload), "main", "main", "https://panel.dorvi.io/",
              Responder(command, [](const auto&) {})};
}

TEST(CallArgs, DecodesPresentValues) {
  Call call = call_with("tts_speak", Json::parse(R"({"text":"salam","lang":"fa-IR","rate":1.5,"total":12})"));
  EXPECT_EQ(required_string(call, "text").value(), "salam");
  EXPECT_EQ(optional_string(call, "lang").value(), std::optional<std::string>("fa-IR"));
  EXPECT_EQ(optional_float(call, "rate").value(), std::optional<float>(1.5f));
  EXPECT_EQ(optional_unsigned(call, "total").value(), std::optional<std::uint64_t>(12));
}

// Two layers are at work: the outer result says whether reading succeeded, the inner optional
// whether there was a value. An absent key or a null is a success that holds nothing.
TEST(CallArgs, AbsentAndNullOptionalsAreTheSame) {
  for (const char* args : {R"({})", R"({"lang":null,"rate":null,"total":null})"}) {
    Call call = call_with("tts_speak", Json::parse(args));
    EXPECT_EQ(optional_string(call, "lang").value(), std::nullopt) << args;
    EXPECT_EQ(optional_float(call, "rate").value(), std::nullopt) << args;
    EXPECT_EQ(optional_unsigned(call, "total").value(), std::nullopt) << args;
  }
}

// JSON.stringify writes 2.0 as 2, so a reader that took fractions alone would refuse a whole rate.
TEST(CallArgs, IntegerRateIsANumberToo) {
  Call call = call_with("tts_speak", Json::parse(R"({"rate":2})"));
  EXPECT_EQ(optional_float(call, "rate").value(), std::optional<float>(2.0f));
}

TEST(CallArgs, MissingRequiredKeyNamesKeyAndCommand) {
  Call call = call_with("tts_speak", Json::object());
  auto text = required_string(call, "text");
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "invalid args `text` for command `tts_speak`: command tts_speak missing required key text");
}

TEST(CallArgs, BytesPayloadHasNoNamedValues) {
  Call call = call_with("dorvi_update_chunk", Bytes{1, 2, 3});
  auto data = required_string(call, "data");
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error(),
            "invalid args `data` for command `dorvi_update_chunk`: command dorvi_update_chunk expected a value for "
            "key data but the IPC call used a bytes payload");
  EXPECT_FALSE(optional_unsigned(call, "total").ok()) << "optional keys cannot be read from bytes either";
}

struct Mismatch {
  const char* name;
  const char* args;
  const char* key;
  const char* reason;
};

class CallArgsMismatch : public testing::TestWithParam<Mismatch> {};

// Takes the failed result's error directly, so a row must hold a value that its reader refuses.
TEST_P(CallArgsMismatch, ReportsWhatWasExpectedAndFound) {
  Call call = call_with("cmd", Json::parse(GetParam().args));
  std::string key = GetParam().key;
  // The key picks the reader, and so the type a row expects; a key other than the first three goes
  // to optional_unsigned.
  std::string error = key == "text"    ? required_string(call, key).error()
                      : key == "lang"  ? optional_string(call, key).error()
                      : key == "rate"  ? optional_float(call, key).error()
                                       : optional_unsigned(call, key).error();
  EXPECT_EQ(error, "invalid args `" + key + "` for command `cmd`: " + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallArgsMismatch,
    testing::Values(
        Mismatch{"text_number", R"({"text":5})", "text", "expected a string, found the number 5"},
        Mismatch{"text_array", R"({"text":["a"]})", "text", "expected a string, found an array"},
        Mismatch{"lang_number", R"({"lang":5})", "lang", "expected a string, found the number 5"},
        Mismatch{"rate_string", R"({"rate":"1.5"})", "rate", "expected a number, found a string"},
        Mismatch{"rate_boolean", R"({"rate":true})", "rate", "expected a number, found boolean `true`"},
        Mismatch{"total_negative", R"({"total":-1})", "total", "expected a non-negative integer, found the number -1"},
        Mismatch{"total_fraction", R"({"total":12.5})", "total",
                 "expected a non-negative integer, found the number 12.5"},
        Mismatch{"total_string", R"({"total":"12"})", "total", "expected a non-negative integer, found a string"}),
    [](const testing::TestParamInfo<Mismatch>& info) { return std::string(info.param.name); });

}  // namespace
