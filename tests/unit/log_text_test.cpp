#include "runtime/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "case_name.h"

namespace dorvi::runtime {
namespace {

struct LoggableCase {
  std::string text;
  std::size_t limit;
  std::string shown;
};

class Loggable : public testing::TestWithParam<LoggableCase> {};

TEST_P(Loggable, ShowsTheTextSafely) {
  EXPECT_EQ(loggable(GetParam().text, GetParam().limit), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Loggable,
    testing::Values(LoggableCase{"tts_speak", 64, "tts_speak"},
                    // A page must not start a line of its own in the log.
                    LoggableCase{"a\nWARNING fake\r\t", 64, "a?WARNING fake??"},
                    LoggableCase{std::string("nul\0x", 5), 64, "nul?x"},
                    LoggableCase{"\x1b[31mred", 64, "?[31mred"}, LoggableCase{"c1\xc2\x85", 64, "c1?"},
                    LoggableCase{"line\u2028break", 64, "line?break"}, LoggableCase{"bad\xff\xfe", 64, "bad??"},
                    LoggableCase{"\xe2\x82", 64, "??"}, LoggableCase{"سلام", 64, "سلام"},
                    LoggableCase{"abcdefgh", 5, "abcde…"}, LoggableCase{"abcde", 5, "abcde"},
                    // Never half a character.
                    LoggableCase{"ab\u00e9", 3, "ab…"}, LoggableCase{"", 5, ""}),
    [](const auto& info) { return test_names::spelled(info.param.text, 30) + "_" + std::to_string(info.param.limit); });

struct AddressCase {
  std::string url;
  std::string origin;
  std::string host;
};

class Address : public testing::TestWithParam<AddressCase> {};

TEST_P(Address, OriginAndHostOnly) {
  EXPECT_EQ(loggable_origin(GetParam().url), GetParam().origin);
  EXPECT_EQ(loggable_host(GetParam().url), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Address,
    testing::Values(
        AddressCase{"https://panel.example/app?token=SECRET#frag", "https://panel.example", "panel.example"},
        AddressCase{"https://user:password@panel.example:8443/x", "https://panel.example:8443", "panel.example"},
        AddressCase{"HTTPS://Panel.Example:443/", "https://panel.example", "panel.example"},
        AddressCase{"dorvi://localhost/index.html", "dorvi://localhost", "localhost"},
        AddressCase{"about:blank", "about:", "(no host)"},
        AddressCase{"", "(no address)", "(no host)"},
        AddressCase{"not an address", "(not an address)", "(no host)"}),
    [](const auto& info) { return test_names::from_text(info.param.url); });

}  // namespace
}  // namespace dorvi::runtime
