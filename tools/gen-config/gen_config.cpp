// Build-time generator of the shell's built-in configuration.
//
// Reads config/app.json, the front-end folder and the 32 x 32 window icon and
// writes one C++ source that defines dorvi::builtin_config(). Nothing it
// writes is committed; any problem fails the build with the file and reason.
//
//   dorvi-gen-config --config FILE --icon PNG --out CPP [--frontend DIR]

#include <gdk-pixbuf/gdk-pixbuf.h>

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
    else throw std::runtime_error("unknown option " + flag);
  }
  if (argc % 2 == 0 || options.config.empty() || options.icon.empty() || options.out.empty())
    throw std::runtime_error("usage: dorvi-gen-config --config FILE --icon PNG --out CPP [--frontend DIR]");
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
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(png.c_str(), &error);
  if (!loaded) {
    std::string reason = error ? error->message : "cannot be decoded";
    g_clear_error(&error);
    throw Failure(png, reason);
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  int width = gdk_pixbuf_get_width(rgba);
  int height = gdk_pixbuf_get_height(rgba);
  std::string pixels;
  if (width == 32 && height == 32 && gdk_pixbuf_get_bits_per_sample(rgba) == 8) {
    const guchar* data = gdk_pixbuf_read_pixels(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    for (int row = 0; row < height; ++row)
      pixels.append(reinterpret_cast<const char*>(data + row * stride), width * 4);
  }
  g_object_unref(rgba);
  if (pixels.size() != 32 * 32 * 4) throw Failure(png, "the window icon must be a 32 x 32 image");
  return pixels;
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
        << "namespace dorvi {\n\n"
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
