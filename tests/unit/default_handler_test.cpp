/*
 * Checks which addresses opens_with_default_handler accepts: http, https and mailto, no longer
 * than max_handled_address bytes. Each row pairs an address with the expected decision, and
 * address_of_size builds the ones that sit exactly at the limit or one byte past it.
 */
#include "runtime/window/default_handler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dorvi::runtime::max_handled_address;

// A web or mail address of exactly `size` bytes.
std::string address_of_size(const std::string& start, std::size_t size) {
  return start + std::string(size - start.size(), 'a');
}

// The address is a std::string, not a const char*, so that it can hold a NUL byte.
struct UriCase {
  const char* name;
  std::string uri;
  bool opens;
};

// GoogleTest finds this by argument type and prints the row's name in place of the raw bytes of
// the struct.
void PrintTo(const UriCase& c, std::ostream* os) { *os << c.name; }

class OpensWithDefaultHandler : public testing::TestWithParam<UriCase> {};

TEST_P(OpensWithDefaultHandler, OnlyWebAndMailAddresses) {
  EXPECT_EQ(dorvi::runtime::opens_with_default_handler(GetParam().uri), GetParam().opens) << GetParam().uri;
}

// The cap is inclusive. The last row passes its length, 20 + 1 + 11 = 32, because a string made
// from a bare literal would end at the NUL and be an ordinary https address that opens.
INSTANTIATE_TEST_SUITE_P(
    Table, OpensWithDefaultHandler,
    testing::Values(UriCase{"Https", "https://help.dorvi.io/export?x=1#top", true},
                    UriCase{"Http", "http://example.com/", true},
                    UriCase{"SchemeInCapitals", "HTTPS://example.com/", true},
                    UriCase{"WithPortAndUser", "https://user@example.com:8443/a", true},
                    UriCase{"Mailto", "mailto:support@dorvi.io?subject=Export", true},
                    UriCase{"HttpsWithoutHost", "https:///path", false},
                    UriCase{"Javascript", "javascript:alert(1)", false},
                    UriCase{"File", "file:///etc/hostname", false},
                    UriCase{"Data", "data:text/html,<p>hi</p>", false},
                    UriCase{"Blob", "blob:https://panel.dorvi.io/7c0e", false},
                    UriCase{"OwnAssets", "dorvi://localhost/index.html", false},
                    UriCase{"AboutBlank", "about:blank", false},
                    UriCase{"Ftp", "ftp://example.com/file", false},
                    UriCase{"Relative", "/help", false},
                    UriCase{"Empty", "", false},
                    UriCase{"HttpsAtTheCap", address_of_size("https://example.com/", max_handled_address), true},
                    UriCase{"HttpsOverTheCap", address_of_size("https://example.com/", max_handled_address + 1),
                            false},
                    UriCase{"MailtoAtTheCap", address_of_size("mailto:a@b?body=", max_handled_address), true},
                    UriCase{"MailtoOverTheCap", address_of_size("mailto:a@b?body=", max_handled_address + 1), false},
                    UriCase{"MailtoOfMegabytes", address_of_size("mailto:a@b?attach=", 1'900'000), false},
                    UriCase{"NulInside", std::string("https://example.com/\0javascript:", 32), false}),
    [](const testing::TestParamInfo<UriCase>& info) { return std::string(info.param.name); });

}  // namespace
