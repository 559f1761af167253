#include "runtime/window/launch_text.h"

#include <glib.h>
#include <glib/gi18n.h>

#include "runtime/glib_ptr.h"
#include "runtime/window/shown_text.h"

namespace dorvi::runtime {

std::string text_excerpt(std::string_view text, std::size_t max_chars) {
  // No character takes more than four bytes, so the rest is never looked
  // at. What is not UTF-8 (a NUL too) shows as U+FFFD.
  if (text.empty()) return {};
  std::string_view head = text.substr(0, max_chars * 4 + 4);
  std::string shown = take_string(g_utf8_make_valid(head.data(), static_cast<gssize>(head.size())));
  bool cut = head.size() < text.size();
  if (static_cast<std::size_t>(g_utf8_strlen(shown.c_str(), -1)) > max_chars) {
    shown.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(shown.c_str(), static_cast<glong>(max_chars)) -
                                          shown.c_str()));
    cut = true;
  }
  return cut ? shown + "…" : shown;
}

std::string launch_failed_text(std::string_view address, std::string_view reason) {
  return formatted(_("Could not open %1$s: %2$s"), isolated(text_excerpt(address)).c_str(),
                   isolated(text_excerpt(reason)).c_str());
}

}  // namespace dorvi::runtime
