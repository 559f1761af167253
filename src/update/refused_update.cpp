/*
 * Logs a refusal with folder and reason passed through loggable, then returns the reason itself
 * unchanged.
 */
#include "update/refused_update.h"

#include <glib.h>

#include "runtime/log_text.h"

namespace dorvi::update {

runtime::Error refused_update(std::string reason, const std::filesystem::path& folder) {
  std::string where = folder.empty() ? "" : " in " + runtime::loggable(folder.native());
  g_warning("refused an update%s: %s", where.c_str(), runtime::loggable(reason, 1000).c_str());
  // Moved last, since the log line still reads it.
  return runtime::Error{std::move(reason)};
}

}  // namespace dorvi::update
