/*
 * Keeps page listeners as sets of ids by web view and event, and native listeners as callbacks
 * under ids of their own. The two kinds are reached separately: emit_native calls the callbacks
 * directly, while page delivery needs the ids from page_listeners turned into a script by
 * event_delivery_script.
 */
#include "runtime/calls/events.h"

#include <algorithm>

namespace dorvi::runtime {

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
    // Ranges are compared by hand, so the locale plays no part and the bytes of non-ASCII UTF-8
    // characters are refused.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::string event_delivery_script(const std::string& event, const std::vector<std::int64_t>& ids, const Json& payload) {
  // Invalid UTF-8 in a string reaches the page as U+FFFD.
  auto text = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  // The payload is dumped twice: {"a":1} becomes the string literal "{\"a\":1}". The leading &&
  // test makes the script do nothing in a page without the API object.
  return "window.__DORVI_IPC__&&window.__DORVI_IPC__.deliverEvent(" + text(Json(event)) + "," + text(Json(ids)) +
         "," + text(Json(text(payload))) + ")";
}

void EventListeners::listen_page(const std::string& webview, const std::string& event, std::int64_t id) {
  page_[webview][event].insert(id);
}

void EventListeners::unlisten_page(const std::string& webview, const std::string& event, std::int64_t id) {
  auto view = page_.find(webview);
  if (view == page_.end()) return;
  auto ids = view->second.find(event);
  if (ids == view->second.end()) return;
  ids->second.erase(id);
  // webviews_listening checks only that the event has an entry, so an empty id set left here would
  // still count as a listener.
  if (ids->second.empty()) view->second.erase(ids);
}

void EventListeners::forget_page(const std::string& webview) { page_.erase(webview); }

std::vector<std::int64_t> EventListeners::page_listeners(const std::string& webview, const std::string& event) const {
  auto view = page_.find(webview);
  if (view == page_.end()) return {};
  auto ids = view->second.find(event);
  if (ids == view->second.end()) return {};
  return {ids->second.begin(), ids->second.end()};
}

std::vector<std::string> EventListeners::webviews_listening(const std::string& event) const {
  std::vector<std::string> views;
  for (const auto& [webview, events] : page_)
    if (events.contains(event)) views.push_back(webview);
  return views;
}

std::uint64_t EventListeners::listen_native(const std::string& event, NativeListener listener) {
  native_[next_native_] = {event, std::move(listener)};
  return next_native_++;
}

void EventListeners::unlisten_native(std::uint64_t id) { native_.erase(id); }

void EventListeners::emit_native(const std::string& event, const Json& payload) const {
  // A copy, so that a listener may add or remove listeners as it runs.
  std::vector<NativeListener> targets;
  for (const auto& [id, native] : native_)
    if (native.event == event) targets.push_back(native.listener);
  // A listener removed by an earlier one during this emit is still called, and one added during it
  // waits for the next emit.
  for (const auto& listener : targets) listener(payload);
}

}  // namespace dorvi::runtime
