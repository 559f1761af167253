// Who listens to which application event: page listeners of each web view
// and native listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/json.h"

namespace dorvi::runtime {

// Event names are letters, digits and "-", "/", ":", "_" ("app://ready").
bool is_valid_event_name(std::string_view name);

// The script that hands `payload` to the page's listeners `ids`. The
// payload travels as JSON text inside a string, parsed in the page: spliced
// in as an object literal, a "__proto__" key would set the prototype
// instead of arriving as a key.
std::string event_delivery_script(const std::string& event, const std::vector<std::int64_t>& ids, const Json& payload);

class EventListeners {
 public:
  using NativeListener = std::function<void(const Json& payload)>;

  void listen_page(const std::string& webview, const std::string& event, std::int64_t id);
  void unlisten_page(const std::string& webview, const std::string& event, std::int64_t id);
  // A new document replaced the old one and its listeners.
  void forget_page(const std::string& webview);
  std::vector<std::int64_t> page_listeners(const std::string& webview, const std::string& event) const;
  std::vector<std::string> webviews_listening(const std::string& event) const;

  std::uint64_t listen_native(const std::string& event, NativeListener listener);
  void unlisten_native(std::uint64_t id);
  void emit_native(const std::string& event, const Json& payload) const;

 private:
  std::map<std::string, std::map<std::string, std::set<std::int64_t>>> page_;  // webview -> event -> ids
  struct Native {
    std::string event;
    NativeListener listener;
  };
  std::map<std::uint64_t, Native> native_;
  std::uint64_t next_native_ = 1;
};

}  // namespace dorvi::runtime
