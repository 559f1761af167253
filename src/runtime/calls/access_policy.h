// Which pages, in which windows, may call which commands.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/calls/url_pattern.h"

namespace dorvi::runtime {

// Pages served from the shell's own asset origin.
struct LocalOrigin {};

using OriginRule = std::variant<LocalOrigin, UrlPattern>;

struct Grant {
  std::vector<std::string> windows;   // label patterns ("*" is a wildcard)
  std::vector<std::string> webviews;  // label patterns
  OriginRule origin;
};

struct AccessPolicy {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
};

// An allow and a deny permission for each command of a group, and the
// group's default set; carried as they were written in the configuration.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionManifest {
  std::string group;  // empty for the application's own commands
  std::vector<Permission> permissions;
  std::vector<std::string> default_set;
};

struct AccessControl {
  std::vector<PermissionManifest> manifests;
  AccessPolicy policy;
};

// Where a call comes from. A page on the asset origin is local.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_url;
};

bool is_local_page(std::string_view url);

// Whether `url` is a page of the origin that `rule` names.
bool origin_admits(const OriginRule& rule, std::string_view url);

// The origins that some grant of the policy admits in the window labelled
// `window_label`, each once: the pages that belong in that window.
std::vector<OriginRule> origins_granted_in(const AccessPolicy& policy, std::string_view window_label);

// A call passes when a grant of the command admits the caller and no deny
// entry does. A command the policy does not name has no grants.
bool admits(const AccessPolicy& policy, std::string_view command, const Caller& caller);

}  // namespace dorvi::runtime
