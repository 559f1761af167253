/*
 * Follows a failed page load or an ended web process through to the page the user sees. A GError
 * is classified into a LoadFailure or left to the engine, retry_delay and CrashHistory give the
 * timing rules, and render_builtin_page turns a BuiltinPage into HTML that the tests search for
 * expected and forbidden text. Time points are made up and errors are built by hand, so nothing
 * here waits or uses the network.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "builtin_page_texts.h"
#include "runtime/window/builtin_pages.h"
#include "runtime/window/load_failure.h"
#include "runtime/window/recovery.h"
#include "runtime/window/recovery_policy.h"

namespace dorvi::runtime {
namespace {

// Domain and code belong together, since the same number means different things in different
// GError domains.
struct FailureCase {
  const char* name;
  GQuark domain;
  int code;
  std::optional<LoadFailure> expected;
};

class LoadFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailureTest, Classifies) {
  const auto& c = GetParam();
  // The test owns this error and frees it after the check, so the classifier may read it but must
  // not free it.
  GError* error = g_error_new_literal(c.domain, c.code, "failed");
  EXPECT_EQ(classify_load_failure(error), c.expected);
  g_error_free(error);
}

// Within one domain the outcome depends on the code: G_IO_ERROR_FAILED falls back to network, yet
// G_IO_ERROR_CANCELLED must be picked out before that fallback and give nullopt. A domain the
// classifier does not know, as in the last row, gives nullopt too, rather than a general network
// failure.
INSTANTIATE_TEST_SUITE_P(
    Errors, LoadFailureTest,
    testing::Values(
        FailureCase{"name_not_found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::name_not_resolved},
        FailureCase{"name_lookup_temporary", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
                    LoadFailure::name_not_resolved},
        FailureCase{"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::refused},
        FailureCase{"closed", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::reset},
        FailureCase{"timed_out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::timed_out},
        FailureCase{"host_unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::unreachable},
        FailureCase{"network_unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::unreachable},
        FailureCase{"other_io", G_IO_ERROR, G_IO_ERROR_FAILED, LoadFailure::network},
        FailureCase{"tls_bad_certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::not_secure},
        FailureCase{"tls_handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, LoadFailure::not_secure},
        FailureCase{"webkit_transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadFailure::network},
        FailureCase{"soup_redirects", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS,
                    LoadFailure::network},
        // Left to the engine: nothing a retry or the network could change.
        FailureCase{"io_cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
        FailureCase{"webkit_cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
        FailureCase{"unknown_scheme", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, std::nullopt},
        FailureCase{"missing_file", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, std::nullopt},
        FailureCase{"download_policy", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
                    std::nullopt},
        FailureCase{"missing_asset", g_quark_from_static_string("dorvi-asset-error"), 404, std::nullopt}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A null error is valid input and must be checked before its domain is read.
TEST(LoadFailure, NoErrorIsNoFailure) { EXPECT_EQ(classify_load_failure(nullptr), std::nullopt); }

// The delay is 2 seconds doubled once per earlier attempt: attempt 4 gives 32, and attempt 5 would
// give 64 but is held at 60.
TEST(RetryDelay, DoublesFromTwoSecondsUpToAMinute) {
  std::vector<long> delays;
  for (unsigned attempt = 0; attempt < 8; ++attempt) delays.push_back(retry_delay(attempt).count());
  EXPECT_EQ(delays, (std::vector<long>{2, 4, 8, 16, 32, 60, 60, 60}));
  // The cap has to apply before the doubling overflows; shifting by a count this large would be
  // undefined behaviour.
  EXPECT_EQ(retry_delay(4000000000u).count(), 60);
}

// The third end within the span makes record return true. In the spread case, the end at 70 s
// finds just the one at 40 s still counted, so it is the second; the end at 80 s finds those at 40
// s and 70 s, so it is the third.
TEST(CrashHistory, LimitCountsOnlyEndsWithinTheSpan) {
  using std::chrono::seconds;
  // The clock's epoch serves as a fixed start; the test adds offsets to it instead of sleeping.
  RecoveryClock::time_point start{};
  CrashHistory close_together;
  EXPECT_FALSE(close_together.record(start));
  EXPECT_FALSE(close_together.record(start + seconds(5)));
  EXPECT_TRUE(close_together.record(start + seconds(10)));

  CrashHistory spread;
  EXPECT_FALSE(spread.record(start));
  EXPECT_FALSE(spread.record(start + seconds(40)));
  EXPECT_FALSE(spread.record(start + seconds(70)));  // the first has aged out
  EXPECT_TRUE(spread.record(start + seconds(80)));

  spread.clear();
  // Without the clear, the ends at 70 s and 80 s would still count and this one would reach the
  // limit again.
  EXPECT_FALSE(spread.record(start + seconds(81)));
}

struct PageCase {
  const char* name;
  BuiltinPage page;
  PageDirection direction;
  std::vector<std::string> says;
  // The default lets a row leave this out when it has no text to rule out.
  std::vector<std::string> never_says = {};
};

class BuiltinPageTest : public testing::TestWithParam<PageCase> {};

TEST_P(BuiltinPageTest, SaysWhatHappenedAndOffersRetry) {
  const auto& c = GetParam();
  std::string html = render_builtin_page(c.page, dorvi::builtin_page_texts(), c.direction);
  for (const auto& text : c.says) EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
  for (const auto& text : c.never_says) EXPECT_EQ(html.find(text), std::string::npos) << text << "\n" << html;
  // Compares the address unescaped, so a row's retry_url must hold no character that escaping
  // changes. An & would appear as &amp; in the page and this search would miss it.
  EXPECT_NE(html.find("data-target=\"" + c.page.retry_url + "\""), std::string::npos) << html;
  EXPECT_NE(html.find("<button id=\"retry\""), std::string::npos);
  // Loads nothing: no source or link of any kind, and a policy that forbids it.
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  // Searches the whole page, styles and script included. The space before src= and href= keeps
  // longer attribute names that end in those letters from matching.
  for (const char* loader : {" src=", " href=", "url(", "@import", "<link", "<iframe", "fetch("})
    EXPECT_EQ(html.find(loader), std::string::npos) << loader;
}

const std::string panel = "https://panel.dorvi.io/app/videoedit?standalone=1";

// The second field of each page is its cause, a LoadFailure or an EngineEnd. With an empty host
// the text must fall back to a sentence that names no server. The two engine ends differ in
// certainty: a crash is put down to memory with "perhaps", while a process over its limit is told
// so flatly, and never_says keeps each wording out of the other's page.
INSTANTIATE_TEST_SUITE_P(
    Pages, BuiltinPageTest,
    testing::Values(
        PageCase{"unresolved_english",
                 {BuiltinPageKind::unreachable, LoadFailure::name_not_resolved, "panel.dorvi.io", panel},
                 PageDirection::left_to_right,
                 {"lang=\"en\" dir=\"ltr\"", "cannot be reached", "<bdi>panel.dorvi.io</bdi> could not be found",
                  "Try again"}},
        PageCase{"refused_right_to_left",
                 {BuiltinPageKind::unreachable, LoadFailure::refused, "panel.dorvi.io", panel},
                 PageDirection::right_to_left,
                 {"dir=\"rtl\"", "'Vazirmatn'", "The server <bdi>panel.dorvi.io</bdi> refused the connection"}},
        PageCase{"no_host_english",
                 {BuiltinPageKind::unreachable, LoadFailure::timed_out, "", "dorvi://localhost/index.html"},
                 PageDirection::left_to_right,
                 {"The connection failed."}},
        PageCase{"not_secure_english",
                 {BuiltinPageKind::not_secure, LoadFailure::not_secure, "panel.dorvi.io", panel},
                 PageDirection::left_to_right,
                 {"not secure", "certificate of <bdi>panel.dorvi.io</bdi> could not be verified",
                  "will not try again by itself"}},
        // A web process killed from outside may have been the system's
        // out-of-memory killer's doing, or not.
        PageCase{"engine_crashed_english",
                 {BuiltinPageKind::engine_stopped, EngineEnd::crashed, "", panel},
                 PageDirection::left_to_right,
                 {"The video editor stopped", "ended several times in a row", "perhaps because"},
                 {"more memory than it may", "connection"}},
        PageCase{"engine_over_memory_english",
                 {BuiltinPageKind::engine_stopped, EngineEnd::over_memory_limit, "", panel},
                 PageDirection::left_to_right,
                 {"The video editor stopped", "several times in a row because it used more memory than it may"},
                 {"perhaps", "connection"}},
        PageCase{"engine_stopped_right_to_left",
                 {BuiltinPageKind::engine_stopped, EngineEnd::crashed, "", panel},
                 PageDirection::right_to_left,
                 {"dir=\"rtl\"", "The video editor stopped"}}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

struct EngineEndCase {
  const char* name;
  WebKitWebProcessTerminationReason reason;
  // Must be wording that just one of the two ends produces, or a mix-up between them would go
  // unnoticed.
  std::string says;
};

class EngineStoppedPageTest : public testing::TestWithParam<EngineEndCase> {};

// From the engine's word on how its web process ended to what the page
// says about it.
TEST_P(EngineStoppedPageTest, SaysHowTheWebProcessEnded) {
  const auto& c = GetParam();
  // The reason passes through engine_end_of first, so a wrong mapping shows up here as the wrong
  // sentence; BuiltinPageTest starts from an EngineEnd and would not see it.
  BuiltinPage page{BuiltinPageKind::engine_stopped, engine_end_of(c.reason), "", panel};
  std::string html = render_builtin_page(page, dorvi::builtin_page_texts(), PageDirection::left_to_right);
  EXPECT_NE(html.find(c.says), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, EngineStoppedPageTest,
    testing::Values(EngineEndCase{"crashed", WEBKIT_WEB_PROCESS_CRASHED, "perhaps because the computer is low"},
                    EngineEndCase{"over_memory_limit", WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT,
                                  "because it used more memory than it may"}),
    [](const testing::TestParamInfo<EngineEndCase>& info) { return std::string(info.param.name); });

// The failed address and its host come from the page that was navigated
// to: nothing in them may end the attribute, the text or the script.
TEST(BuiltinPage, EscapesTheAddressAndHost) {
  // Between them, host and address hold the five characters that matter in HTML text and
  // attributes: &, <, >, and both quotes.
  BuiltinPage page{BuiltinPageKind::unreachable, LoadFailure::refused, "a<b>&\"c",
                   "https://x.example/\"><script>alert(1)</script>'&"};
  std::string html = render_builtin_page(page, dorvi::builtin_page_texts(), PageDirection::left_to_right);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos) << html;
  EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
  // The quote after the slash must become &quot;, or it would close data-target and let the script
  // tag begin. An & is escaped once, from the input alone: escaping it after the others would turn
  // &quot; into &amp;quot;.
  EXPECT_NE(html.find("data-target=\"https://x.example/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;&amp;\""),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<bdi>a&lt;b&gt;&amp;&quot;c</bdi>"), std::string::npos) << html;
  // The first and last match are at the same place, so the address has not added a second script
  // element.
  EXPECT_EQ(html.find("<script>"), html.rfind("<script>")) << "one script only";
}

}  // namespace
}  // namespace dorvi::runtime
