#include "runtime/calls/events.h"

#include <gtest/gtest.h>

namespace {

using dorvi::runtime::EventListeners;
using dorvi::runtime::Json;

TEST(EventNames, AllowSchemeLikeNamesOnly) {
  for (const char* good : {"dorvi://update-progress", "ready", "a_b:c/d-1"})
    EXPECT_TRUE(dorvi::runtime::is_valid_event_name(good)) << good;
  for (const char* bad : {"", "has space", "quote\"", "semi;colon", "dot.ted", "\xd8\xaa"})
    EXPECT_FALSE(dorvi::runtime::is_valid_event_name(bad)) << bad;
}

TEST(EventListeners, PageListenersAreKeptPerWebViewAndEvent) {
  EventListeners listeners;
  listeners.listen_page("main", "progress", 1);
  listeners.listen_page("main", "progress", 2);
  listeners.listen_page("main", "progress", 2);
  listeners.listen_page("main", "other", 3);
  EXPECT_EQ(listeners.page_listeners("main", "progress"), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(listeners.webviews_listening("other"), std::vector<std::string>{"main"});
  listeners.unlisten_page("main", "progress", 1);
  EXPECT_EQ(listeners.page_listeners("main", "progress"), (std::vector<std::int64_t>{2}));
  listeners.forget_page("main");
  EXPECT_TRUE(listeners.page_listeners("main", "progress").empty());
  EXPECT_TRUE(listeners.webviews_listening("other").empty());
}

// Spliced in as an object literal, {"__proto__": ...} would set the
// listener's payload's prototype; as JSON text it stays a key.
TEST(EventDelivery, PayloadTravelsAsJsonText) {
  Json payload = Json::parse(R"({"__proto__":{"polluted":true},"text":"a\u2028b"})");
  EXPECT_EQ(dorvi::runtime::event_delivery_script("dorvi://update-progress", {1, 7}, payload),
            "window.__DORVI_IPC__&&window.__DORVI_IPC__.deliverEvent(\"dorvi://update-progress\",[1,7],"
            "\"{\\\"__proto__\\\":{\\\"polluted\\\":true},\\\"text\\\":\\\"a\u2028b\\\"}\")");
}

TEST(EventListeners, NativeListenersGetTheirEventOnly) {
  EventListeners listeners;
  std::vector<Json> seen;
  auto id = listeners.listen_native("progress", [&](const Json& payload) { seen.push_back(payload); });
  listeners.listen_native("other", [&](const Json&) { ADD_FAILURE() << "wrong event delivered"; });
  listeners.emit_native("progress", Json{{"received", 3}});
  listeners.unlisten_native(id);
  listeners.emit_native("progress", Json{{"received", 4}});
  EXPECT_EQ(seen, std::vector<Json>{(Json{{"received", 3}})});
}

}  // namespace
