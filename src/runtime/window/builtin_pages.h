// The pages the window shows in place of one that could not be shown: the
// shell's own content, in English or Persian, loading nothing remote.
#pragma once

#include <string>

#include "runtime/window/load_failure.h"

namespace dorvi::runtime {

enum class PageLanguage { english, persian };

// The first of the user's languages (most wanted first, as
// g_get_language_names() gives them) that the pages are written in;
// English when none is.
PageLanguage page_language(const char* const* language_names);

enum class BuiltinPageKind {
  unreachable,     // the load failed; `reason` says how
  not_secure,      // the certificate did not verify
  engine_stopped,  // the web process kept ending
};

struct BuiltinPage {
  BuiltinPageKind kind = BuiltinPageKind::unreachable;
  LoadFailure reason = LoadFailure::network;
  std::string host;       // shown to the user; may be empty
  std::string retry_url;  // what the Retry button opens
};

// A complete HTML document. Its one script opens `retry_url`; its content
// security policy lets it load nothing at all.
std::string render_builtin_page(const BuiltinPage& page, PageLanguage language);

}  // namespace dorvi::runtime
