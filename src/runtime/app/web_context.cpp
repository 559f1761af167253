/*
 * Builds the engine context in a fixed order: the storage folders come first because the context
 * is created with its data manager, then cookies, sandbox and asset scheme are set on it.
 */
#include "runtime/app/web_context.h"

#include "runtime/app/asset_scheme.h"
#include "runtime/app/engine_sandbox.h"

namespace dorvi::runtime {

ObjectPtr<WebKitWebContext> create_web_context(const AppConfig& config,
                                               const std::optional<std::string>& sandbox_obstacle) {
  const char* id = config.identity.identifier.c_str();
  CharPtr data_dir(g_build_filename(g_get_user_data_dir(), id, nullptr));
  CharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id, nullptr));
  auto data_manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                                            "base-cache-directory", cache_dir.get(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));

  // WebKit keeps cookies in memory only until it is given a file for them.
  CharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context.get()), cookies.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // No view exists yet, so no web process can have started without the setting.
  confine_web_processes(context.get(), sandbox_obstacle);
  register_asset_scheme(context.get(), config.assets, config.security);
  return context;
}

}  // namespace dorvi::runtime
