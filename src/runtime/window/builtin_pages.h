// The pages the window shows in place of one that could not be shown: the
// shell's own content, in the words the program gives, loading nothing
// remote.
#pragma once

#include <string>
#include <variant>

#include "runtime/window/load_failure.h"

namespace dorvi::runtime {

// What the pages say, in the user's language: the program's words. "%s"
// stands for the host name; the reasons without a host are the `*_bare` ones.
struct BuiltinPageTexts {
  std::string language;  // the pages' language tag, "en"
  std::string unreachable_title;
  std::string not_secure_title;
  std::string engine_stopped_title;
  std::string name_not_resolved;
  std::string refused;
  std::string reset;
  std::string timed_out;
  std::string unreachable;
  std::string network;
  std::string network_bare;
  std::string retrying;
  std::string not_secure;
  std::string not_secure_bare;
  std::string no_retry;
  std::string engine_crashed;
  std::string engine_over_memory;
  std::string retry;
};

enum class PageDirection { left_to_right, right_to_left };

enum class BuiltinPageKind {
  unreachable,     // the load failed; `reason` says how
  not_secure,      // the certificate did not verify
  engine_stopped,  // the web process kept ending
};

// How the web process ended: on its own (a crash, or a kill from outside,
// as the system's out-of-memory killer sends), or stopped by the engine for
// using more memory than it allows.
enum class EngineEnd { crashed, over_memory_limit };

struct BuiltinPage {
  BuiltinPageKind kind = BuiltinPageKind::unreachable;
  // Why the page could not be shown: how the load failed, or, for an engine
  // that stopped, how its web process ended.
  std::variant<LoadFailure, EngineEnd> reason = LoadFailure::network;
  std::string host;       // shown to the user; may be empty
  std::string retry_url;  // what the Retry button opens
};

// A complete HTML document. Its one script opens `retry_url`; its content
// security policy lets it load nothing at all.
std::string render_builtin_page(const BuiltinPage& page, const BuiltinPageTexts& texts, PageDirection direction);

}  // namespace dorvi::runtime
