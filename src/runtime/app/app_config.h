// The built-in configuration record: who the application is, what the
// runtime sets up for it and which pages it serves from its own store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/calls/access_policy.h"
#include "runtime/app/asset_table.h"
#include "runtime/window/window_settings.h"

namespace dorvi::runtime {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  bool operator==(const SemanticVersion&) const = default;
};

struct Identity {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string identifier;
  std::vector<std::string> authors;
  std::string description;
  std::string short_name;
};

struct ApplicationSection {
  std::vector<WindowSettings> windows;
  bool with_global_api = false;
  bool identifier_as_toolkit_id = false;
  bool foreign_private_api = false;
  std::optional<std::string> tray_icon;
};

struct SecuritySection {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::vector<std::pair<std::string, std::string>> response_headers;
  bool freeze_prototype = false;
  std::string call_pattern;
  std::vector<std::string> capabilities;
  std::vector<std::string> asset_protocol_scope;
};

struct BuildSection {
  std::string frontend_dist;
  std::optional<std::string> dev_url;
};

// Decoded RGBA pixels, 8 bits a channel, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;
};

struct AppConfig {
  Identity identity;
  ApplicationSection app;
  SecuritySection security;
  BuildSection build;
  std::vector<std::string> bundle_icons;
  std::map<std::string, std::string> plugins;
  Icon default_window_icon;
  AssetTable assets;
  // Injected into every page before its own scripts; present when the
  // global command API is switched on.
  std::vector<std::string_view> page_api_scripts;
  AccessControl access;
};

}  // namespace dorvi::runtime
