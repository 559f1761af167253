#include "runtime/window/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>

#include "build_hosts.h"
#include "builtin_config.h"

namespace dorvi::runtime {

void PrintTo(NavigationRoute route, std::ostream* os) {
  *os << (route == NavigationRoute::stay ? "stay" : route == NavigationRoute::drop ? "drop" : "open_outside");
}

}  // namespace dorvi::runtime

namespace {

using dorvi::runtime::Navigation;
using dorvi::runtime::NavigationRoute;
using dorvi::runtime::OriginRule;
using dorvi::runtime::route_navigation;

const std::vector<OriginRule>& main_window_origins() {
  static const auto origins = dorvi::runtime::origins_granted_in(dorvi::builtin_config().access.policy, "main");
  return origins;
}

enum How { clicked, clicked_by_script, scripted, scripted_by_user, redirected_after_click, redirected };

struct NavigationCase {
  const char* name;
  std::string uri;
  How how;
  NavigationRoute expected;
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

Navigation navigation_of(const NavigationCase& c) {
  Navigation navigation{c.uri};
  navigation.link_clicked = c.how == clicked || c.how == clicked_by_script || c.how == redirected_after_click;
  navigation.user_gesture = c.how == clicked || c.how == scripted_by_user || c.how == redirected_after_click;
  navigation.redirect = c.how == redirected_after_click || c.how == redirected;
  return navigation;
}

const std::string other_host = "other." + test_hosts::service_domain;
const auto stay = NavigationRoute::stay;
const auto out = NavigationRoute::open_outside;
const auto drop = NavigationRoute::drop;

class RouteNavigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(RouteNavigation, ByWhereAndHowItGoes) {
  EXPECT_EQ(route_navigation(navigation_of(GetParam()), main_window_origins()), GetParam().expected)
      << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RouteNavigation,
    testing::Values(
        // Links the user follows: inside the trusted origins they stay.
        NavigationCase{"LinkOnThePanelHost", test_hosts::panel("/app/videoedit?clip=3"), clicked, stay},
        NavigationCase{"LinkToAnotherSubdomain", test_hosts::on("https", other_host, "/help"), clicked, stay},
        NavigationCase{"LinkToTheOwnPages", "dorvi://localhost/index.html", clicked, stay},
        NavigationCase{"LinkToAForeignHost", "https://foreign.example/help?topic=export#top", clicked, out},
        NavigationCase{"LinkToTheBareServiceDomain", test_hosts::on("https", test_hosts::service_domain), clicked,
                       out},
        NavigationCase{"LinkToThePanelHostOverHttp", test_hosts::on("http", test_hosts::panel_host), clicked, out},
        NavigationCase{"LinkToAnotherPortOfThePanelHost", test_hosts::on("https", test_hosts::panel_host + ":8443"),
                       clicked, out},
        NavigationCase{"LinkToALookalikeHost", test_hosts::on("https", test_hosts::service_domain + ".foreign.example"),
                       clicked, out},
        NavigationCase{"LinkWithThePanelHostAsUserName",
                       test_hosts::on("https", test_hosts::panel_host + "@foreign.example"), clicked, out},
        NavigationCase{"LinkToAForeignHostInCapitals", "HTTPS://FOREIGN.EXAMPLE/", clicked, out},
        NavigationCase{"LinkToAnAddressWithoutHost", "https:///help", clicked, drop},
        // The page's own ways out stay in the window, wherever they go.
        NavigationCase{"ScriptToAForeignHost", "https://foreign.example/sign-in", scripted, stay},
        NavigationCase{"ScriptOnAClickToAForeignHost", "https://foreign.example/sign-in", scripted_by_user, stay},
        NavigationCase{"LinkClickedByScript", "https://foreign.example/sign-in", clicked_by_script, stay},
        NavigationCase{"RedirectAfterAClick", "https://foreign.example/sign-in", redirected_after_click, stay},
        NavigationCase{"RedirectToAForeignHost", "http://foreign.example/", redirected, stay},
        // Mail addresses go to the mail program, however they come.
        NavigationCase{"MailtoLink", "mailto:support@dorvi.io?subject=Export", clicked, out},
        NavigationCase{"MailtoByScript", "mailto:support@dorvi.io", scripted, out},
        NavigationCase{"MailtoByRedirect", "mailto:support@dorvi.io", redirected, out},
        NavigationCase{"MailtoInCapitals", "MAILTO:support@dorvi.io", clicked, out},
        // What the engine shows itself stays.
        NavigationCase{"AboutBlank", "about:blank", scripted, stay},
        NavigationCase{"Data", "data:text/html,<p>hi</p>", clicked, stay},
        NavigationCase{"Blob", "blob:" + test_hosts::panel("/7c0e"), clicked, stay},
        NavigationCase{"Javascript", "javascript:void(0)", clicked, stay},
        // Schemes the window cannot show go nowhere.
        NavigationCase{"TelLink", "tel:+4930123456", clicked, drop},
        NavigationCase{"FileLink", "file:///etc/hostname", clicked, drop},
        NavigationCase{"FtpByScript", "ftp://foreign.example/file", scripted, drop},
        NavigationCase{"ProgramSchemeByRedirect", "zoommtg://zoom.us/join?confno=1", redirected, drop},
        NavigationCase{"NoScheme", "/help", clicked, drop},
        NavigationCase{"NulInside", std::string("https://foreign.example/\0mailto:a@b", 34), clicked, drop}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST(RouteNavigation, TrustComesFromTheOriginsGiven) {
  const std::string panel_page = test_hosts::panel("/app/videoedit");
  Navigation link{panel_page, true, true, false};
  EXPECT_EQ(route_navigation(link, main_window_origins()), stay);
  EXPECT_EQ(route_navigation(link, {}), out);
  Navigation own_page{"dorvi://localhost/index.html", true, true, false};
  EXPECT_EQ(route_navigation(own_page, {}), stay);
}

}  // namespace
