// Build-time generator of the shell's built-in configuration.
//
// Reads config/app.json, the front-end folder and the 32 x 32 window icon and
// writes one C++ source that defines dorvi::builtin_config(). Nothing it
// writes is committed; any problem fails the build with the file and reason.
//
// The access policy comes from the permission manifests and capabilities
// beside it, with the panel host and service domain filled in.
//
//   dorvi-gen-config --config FILE --icon PNG --out CPP --panel-host HOST
//                    --service-domain DOMAIN [--frontend DIR]

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "runtime/calls/url_pattern.h"
#include "runtime/glib_ptr.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Failure : std::runtime_error {
  Failure(const fs::path& file, const std::string& reason)
      : std::runtime_error(file.string() + ": " + reason) {}
};

struct Options {
  fs::path config;
  fs::path icon;
  fs::path out;
  std::optional<fs::path> frontend;
  std::string panel_host;
  std::string service_domain;
};

struct SemVer {
  std::string major, minor, patch, pre, build;
};

struct AssetFile {
  std::string key;
  std::string mime;
  std::string bytes;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    fs::path value = argv[i + 1];
    if (flag == "--config") options.config = value;
    else if (flag == "--icon") options.icon = value;
    else if (flag == "--out") options.out = value;
    else if (flag == "--frontend") options.frontend = value;
    else if (flag == "--panel-host") options.panel_host = value.string();
    else if (flag == "--service-domain") options.service_domain = value.string();
    else throw std::runtime_error("unknown option " + flag);
  }
  if (argc % 2 == 0 || options.config.empty() || options.icon.empty() || options.out.empty() ||
      options.panel_host.empty() || options.service_domain.empty())
    throw std::runtime_error(
        "usage: dorvi-gen-config --config FILE --icon PNG --out CPP --panel-host HOST --service-domain DOMAIN "
        "[--frontend DIR]");
  return options;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path, "cannot be read");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Octal escapes never swallow the digit that follows, unlike hex escapes.
std::string cxx_literal(const std::string& text) {
  std::string out = "std::string_view(\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\", " + std::to_string(text.size()) + ")";
}

std::string cxx_optional(const json& value) {
  if (value.is_null()) return "std::nullopt";
  return "std::string(" + cxx_literal(value.get<std::string>()) + ")";
}

std::string cxx_string_list(const json& list) {
  std::string out = "{";
  for (const auto& item : list) out += "std::string(" + cxx_literal(item.get<std::string>()) + "), ";
  return out + "}";
}

bool is_number(const std::string& part) {
  return !part.empty() && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }) &&
         (part.size() == 1 || part[0] != '0');
}

SemVer parse_version(const std::string& text, const fs::path& file) {
  SemVer v;
  std::string core = text;
  if (auto plus = core.find('+'); plus != std::string::npos) {
    v.build = core.substr(plus + 1);
    core.resize(plus);
  }
  if (auto dash = core.find('-'); dash != std::string::npos) {
    v.pre = core.substr(dash + 1);
    core.resize(dash);
  }
  auto first = core.find('.');
  auto second = first == std::string::npos ? first : core.find('.', first + 1);
  if (second == std::string::npos) throw Failure(file, "identity.version '" + text + "' is not MAJOR.MINOR.PATCH");
  v.major = core.substr(0, first);
  v.minor = core.substr(first + 1, second - first - 1);
  v.patch = core.substr(second + 1);
  if (!is_number(v.major) || !is_number(v.minor) || !is_number(v.patch))
    throw Failure(file, "identity.version '" + text + "' is not a semantic version");
  return v;
}

std::string mime_type_for(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},    {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},   {".ico", "image/x-icon"},   {".txt", "text/plain"},
      {".wasm", "application/wasm"}, {".woff2", "font/woff2"},
  };
  auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

std::vector<AssetFile> read_frontend(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw Failure(folder, "front-end folder does not exist");
  std::vector<AssetFile> assets;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    auto relative = fs::relative(entry.path(), folder).generic_string();
    assets.push_back({"/" + relative, mime_type_for(entry.path()), read_file(entry.path())});
  }
  std::ranges::sort(assets, {}, &AssetFile::key);
  if (assets.empty()) throw Failure(folder, "front-end folder holds no file");
  return assets;
}

std::string read_icon_rgba(const fs::path& png) {
  dorvi::runtime::ErrorPtr error;
  auto loaded = dorvi::runtime::adopt(gdk_pixbuf_new_from_file(png.c_str(), error.out()));
  if (!loaded) throw Failure(png, error ? error.message() : "cannot be decoded");
  auto rgba = dorvi::runtime::adopt(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  loaded.reset();
  int width = gdk_pixbuf_get_width(rgba.get());
  int height = gdk_pixbuf_get_height(rgba.get());
  std::string pixels;
  if (width == 32 && height == 32 && gdk_pixbuf_get_bits_per_sample(rgba.get()) == 8) {
    const guchar* data = gdk_pixbuf_read_pixels(rgba.get());
    int stride = gdk_pixbuf_get_rowstride(rgba.get());
    for (int row = 0; row < height; ++row)
      pixels.append(reinterpret_cast<const char*>(data + row * stride), width * 4);
  }
  if (pixels.size() != 32 * 32 * 4) throw Failure(png, "the window icon must be a 32 x 32 image");
  return pixels;
}

json read_json(const fs::path& path) {
  try {
    return json::parse(read_file(path));
  } catch (const json::exception& e) {
    throw Failure(path, e.what());
  }
}

std::vector<fs::path> json_files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  std::ranges::sort(files);
  return files;
}

std::string dashed(std::string name) {
  std::ranges::replace(name, '_', '-');
  return name;
}

struct PermissionSet {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Manifest {
  std::string group;
  std::vector<std::pair<std::string, PermissionSet>> permissions;  // in file order
  std::vector<std::string> default_set;
};

// A group "G" of the runtime names its permissions "core:G:allow-x"; the
// application's own commands are plain "allow-x".
Manifest read_manifest(const fs::path& file) {
  json data = read_json(file);
  try {
    Manifest manifest;
    manifest.group = data.at("group").get<std::string>();
    std::string prefix = manifest.group.empty() ? "" : "core:" + manifest.group + ":";
    std::string command_prefix = manifest.group.empty() ? "" : manifest.group + ".";
    auto commands = data.at("commands").get<std::vector<std::string>>();
    for (const auto& command : commands) {
      manifest.permissions.push_back({prefix + "allow-" + dashed(command), {{command_prefix + command}, {}}});
      manifest.permissions.push_back({prefix + "deny-" + dashed(command), {{}, {command_prefix + command}}});
    }
    for (const auto& command : data.at("default").get<std::vector<std::string>>()) {
      if (std::ranges::find(commands, command) == commands.end())
        throw Failure(file, "default set names unknown command '" + command + "'");
      manifest.default_set.push_back(prefix + "allow-" + dashed(command));
    }
    return manifest;
  } catch (const json::exception& e) {
    throw Failure(file, e.what());
  }
}

struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = false;
  std::vector<std::string> remote_patterns;
  PermissionSet granted;
};

std::string substitute(std::string text, const Options& options) {
  for (const auto& [name, value] : {std::pair{std::string("${DORVI_PANEL_HOST}"), options.panel_host},
                                    std::pair{std::string("${DORVI_SERVICE_DOMAIN}"), options.service_domain}})
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  return text;
}

Capability read_capability(const fs::path& file, const std::map<std::string, PermissionSet>& permissions,
                           const Options& options) {
  json data = read_json(file);
  try {
    Capability capability;
    capability.windows = data.value("windows", std::vector<std::string>{});
    capability.webviews = data.value("webviews", std::vector<std::string>{});
    capability.local = data.value("local", false);
    if (data.contains("remote"))
      for (const auto& url : data.at("remote").at("urls").get<std::vector<std::string>>()) {
        std::string pattern = substitute(url, options);
        auto compiled = dorvi::runtime::UrlPattern::compile(pattern);
        if (!compiled) throw Failure(file, compiled.error());
        capability.remote_patterns.push_back(pattern);
      }
    for (const auto& id : data.at("permissions").get<std::vector<std::string>>()) {
      auto found = permissions.find(id);
      if (found == permissions.end()) throw Failure(file, "unknown permission '" + id + "'");
      auto& granted = capability.granted;
      granted.allow.insert(granted.allow.end(), found->second.allow.begin(), found->second.allow.end());
      granted.deny.insert(granted.deny.end(), found->second.deny.begin(), found->second.deny.end());
    }
    return capability;
  } catch (const json::exception& e) {
    throw Failure(file, e.what());
  }
}

// Emits the manifests and the policy resolved from every capability: each
// command gets one grant per origin of each capability that allows it.
std::string generate_access_control(const fs::path& config_dir, const Options& options) {
  std::vector<Manifest> manifests;
  for (const auto& file : json_files_in(config_dir / "permissions" / "core")) manifests.push_back(read_manifest(file));
  for (const auto& file : json_files_in(config_dir / "permissions")) manifests.push_back(read_manifest(file));

  std::map<std::string, PermissionSet> permissions;
  PermissionSet core_default;
  for (const auto& manifest : manifests) {
    for (const auto& [id, set] : manifest.permissions) permissions[id] = set;
    PermissionSet defaults;
    for (const auto& id : manifest.default_set) defaults.allow.push_back(permissions.at(id).allow.front());
    if (!manifest.group.empty()) {
      permissions["core:" + manifest.group + ":default"] = defaults;
      core_default.allow.insert(core_default.allow.end(), defaults.allow.begin(), defaults.allow.end());
    } else {
      permissions["default"] = defaults;
    }
  }
  permissions["core:default"] = core_default;

  std::ostringstream out;
  out << "  auto& access = c.access;\n";
  for (const auto& manifest : manifests) {
    out << "  access.manifests.push_back({string(" << cxx_literal(manifest.group) << "), {\n";
    for (const auto& [id, set] : manifest.permissions)
      out << "      {string(" << cxx_literal(id) << "), " << cxx_string_list(set.allow) << ", "
          << cxx_string_list(set.deny) << "},\n";
    out << "    }, " << cxx_string_list(manifest.default_set) << "});\n";
  }

  auto capability_files = json_files_in(config_dir / "capabilities");
  if (capability_files.empty()) throw Failure(config_dir / "capabilities", "no capability is defined");
  for (std::size_t i = 0; i < capability_files.size(); ++i) {
    Capability capability = read_capability(capability_files[i], permissions, options);
    std::string grants = "grants_" + std::to_string(i);
    out << "  std::vector<runtime::Grant> " << grants << ";\n";
    std::vector<std::string> origins;
    if (capability.local) origins.push_back("runtime::LocalOrigin{}");
    for (const auto& pattern : capability.remote_patterns)
      origins.push_back("runtime::UrlPattern::compile(" + cxx_literal(pattern) + ").value()");
    for (const auto& origin : origins)
      out << "  " << grants << ".push_back({" << cxx_string_list(capability.windows) << ", "
          << cxx_string_list(capability.webviews) << ", " << origin << "});\n";
    for (const auto& command : capability.granted.allow)
      out << "  append_grants(access.policy.allowed[string(" << cxx_literal(command) << ")], " << grants << ");\n";
    for (const auto& command : capability.granted.deny)
      out << "  append_grants(access.policy.denied[string(" << cxx_literal(command) << ")], " << grants << ");\n";
  }
  return out.str();
}

std::string generate(const Options& options) {
  json config;
  try {
    config = json::parse(read_file(options.config));
  } catch (const json::exception& e) {
    throw Failure(options.config, e.what());
  }

  try {
    const json& identity = config.at("identity");
    const json& app = config.at("app");
    const json& security = config.at("security");
    const json& build = config.at("build");
    const json& bundle = config.at("bundle");

    auto version_text = identity.at("version").get<std::string>();
    SemVer version = parse_version(version_text, options.config);
    if (!app.at("windows").get<json::array_t>().empty())
      throw Failure(options.config, "app.windows: windows declared in the configuration are not supported");

    auto frontend_dist = build.at("frontendDist").get<std::string>();
    fs::path frontend = options.frontend.value_or(options.config.parent_path() / frontend_dist);
    auto assets = read_frontend(frontend);
    auto icon = read_icon_rgba(options.icon);

    std::ostringstream out;
    out << "// Generated by dorvi-gen-config from " << options.config.filename().string()
        << "; do not edit.\n"
        << "#include \"builtin_config.h\"\n\n"
        << "#include \"runtime/calls/global_api_script.h\"\n\n"
        << "namespace dorvi {\n\n"
        << "namespace {\n\n"
        << "void append_grants(std::vector<runtime::Grant>& to, const std::vector<runtime::Grant>& grants) {\n"
        << "  to.insert(to.end(), grants.begin(), grants.end());\n"
        << "}\n\n"
        << "}  // namespace\n\n"
        << "runtime::AppConfig builtin_config() {\n"
        << "  using std::string;\n"
        << "  runtime::AppConfig c;\n"
        << "  c.identity.product_name = string(" << cxx_literal(identity.at("productName").get<std::string>()) << ");\n"
        << "  c.identity.version = string(" << cxx_literal(version_text) << ");\n"
        << "  c.identity.semantic_version = {" << version.major << "u, " << version.minor << "u, "
        << version.patch << "u, string(" << cxx_literal(version.pre) << "), string(" << cxx_literal(version.build)
        << ")};\n"
        << "  c.identity.identifier = string(" << cxx_literal(identity.at("identifier").get<std::string>()) << ");\n"
        << "  c.identity.authors = " << cxx_string_list(identity.at("authors")) << ";\n"
        << "  c.identity.description = string(" << cxx_literal(identity.at("description").get<std::string>()) << ");\n"
        << "  c.identity.short_name = string(" << cxx_literal(identity.at("shortName").get<std::string>()) << ");\n"
        << "  c.app.with_global_api = " << (app.at("withGlobalApi").get<bool>() ? "true" : "false") << ";\n"
        << "  c.app.identifier_as_toolkit_id = "
        << (app.at("identifierAsToolkitId").get<bool>() ? "true" : "false") << ";\n"
        << "  c.app.foreign_private_api = " << (app.at("foreignPrivateApi").get<bool>() ? "true" : "false") << ";\n"
        << "  c.app.tray_icon = " << cxx_optional(app.at("trayIcon")) << ";\n"
        << (app.at("withGlobalApi").get<bool>() ? "  c.page_api_scripts.push_back(runtime::global_api_script);\n" : "")
        << "  c.security.content_security_policy = " << cxx_optional(security.at("csp")) << ";\n"
        << "  c.security.dev_content_security_policy = " << cxx_optional(security.at("devCsp")) << ";\n";
    for (const auto& [name, value] : security.at("headers").items())
      out << "  c.security.response_headers.emplace_back(string(" << cxx_literal(name) << "), string("
          << cxx_literal(value.get<std::string>()) << "));\n";
    out << "  c.security.freeze_prototype = " << (security.at("freezePrototype").get<bool>() ? "true" : "false")
        << ";\n"
        << "  c.security.call_pattern = string(" << cxx_literal(security.at("pattern").get<std::string>()) << ");\n"
        << "  c.security.capabilities = " << cxx_string_list(security.at("capabilities")) << ";\n"
        << "  c.security.asset_protocol_scope = " << cxx_string_list(security.at("assetProtocolScope")) << ";\n"
        << "  c.build.frontend_dist = string(" << cxx_literal(frontend_dist) << ");\n"
        << "  c.build.dev_url = " << cxx_optional(build.at("devUrl")) << ";\n"
        << "  c.bundle_icons = " << cxx_string_list(bundle.at("icon")) << ";\n";
    for (const auto& [name, value] : config.at("plugins").items())
      out << "  c.plugins.emplace(string(" << cxx_literal(name) << "), string(" << cxx_literal(value.dump())
          << "));\n";
    out << "  static constexpr std::string_view icon_rgba = " << cxx_literal(icon) << ";\n"
        << "  c.default_window_icon = {32, 32, {reinterpret_cast<const unsigned char*>(icon_rgba.data()), "
           "icon_rgba.size()}};\n"
        << "  c.assets = runtime::AssetTable({\n";
    for (const auto& asset : assets)
      out << "      {" << cxx_literal(asset.key) << ", " << cxx_literal(asset.mime) << ",\n       "
          << cxx_literal(asset.bytes) << "},\n";
    out << "  });\n"
        << generate_access_control(options.config.parent_path(), options)
        << "  return c;\n"
        << "}\n\n"
        << "}  // namespace dorvi\n";
    return out.str();
  } catch (const json::exception& e) {
    throw Failure(options.config, e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse_options(argc, argv);
    std::string source = generate(options);
    fs::path temporary = options.out;
    temporary += ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary);
      out << source;
      if (!out.flush()) throw Failure(temporary, "cannot be written");
    }
    fs::rename(temporary, options.out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dorvi-gen-config: %s\n", e.what());
    return 1;
  }
}
