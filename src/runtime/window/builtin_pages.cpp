/*
 * Builds a complete HTML page, as one string, for when the wanted page cannot be shown. content_of
 * picks the title and sentences by the page's kind and reason, sentence escapes them and puts in
 * the host, and render_builtin_page adds language, direction, style and a retry button. The title
 * stays plain text until it is written out, while the lines are already HTML.
 */
#include "runtime/window/builtin_pages.h"

#include <string_view>

namespace dorvi::runtime {
namespace {

// Both quote marks are covered, so the result fits quoted attributes as well as element text. Text
// that is already escaped gets escaped again: "&lt;" becomes "&amp;lt;" and shows as it was
// written.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// `pattern` with "%s" replaced by the escaped host, itself escaped.
std::string sentence(std::string_view pattern, std::string_view host) {
  std::string out;
  static constexpr std::string_view marker = "%s";
  // Only the first marker is replaced. Without one, the position is npos, the substr below takes
  // the whole pattern, and the host goes unused.
  auto at = pattern.find(marker);
  append_escaped(out, pattern.substr(0, at));
  if (at == std::string_view::npos) return out;
  // The bdi element isolates the host's direction, so a left-to-right name does not disturb the
  // order of a right-to-left sentence around it.
  out += "<bdi>";
  append_escaped(out, host);
  out += "</bdi>";
  append_escaped(out, pattern.substr(at + marker.size()));
  return out;
}

const std::string& reason_text(const BuiltinPageTexts& t, LoadFailure reason) {
  switch (reason) {
    case LoadFailure::name_not_resolved: return t.name_not_resolved;
    case LoadFailure::refused: return t.refused;
    case LoadFailure::reset: return t.reset;
    case LoadFailure::timed_out: return t.timed_out;
    case LoadFailure::unreachable: return t.unreachable;
    // These have no sentence of their own and share the general one after the switch.
    case LoadFailure::network:
    case LoadFailure::not_secure: break;
  }
  return t.network;
}

struct Content {
  // Refers to the texts given to content_of rather than copying, so they must outlive this value.
  const std::string& title;
  std::string lines;  // escaped HTML paragraphs
};

std::string paragraph(std::string html) { return "<p>" + html + "</p>"; }

Content content_of(const BuiltinPage& page, const BuiltinPageTexts& t) {
  bool has_host = !page.host.empty();
  switch (page.kind) {
    case BuiltinPageKind::not_secure:
      return {t.not_secure_title,
              paragraph(sentence(has_host ? t.not_secure : t.not_secure_bare, page.host)) +
                  paragraph(sentence(t.no_retry, ""))};
    case BuiltinPageKind::engine_stopped: {
      // Null when the reason holds another type; the page then tells of a crash.
      const auto* end = std::get_if<EngineEnd>(&page.reason);
      bool over_memory = end && *end == EngineEnd::over_memory_limit;
      return {t.engine_stopped_title, paragraph(sentence(over_memory ? t.engine_over_memory : t.engine_crashed, ""))};
    }
    case BuiltinPageKind::unreachable: break;
  }
  // Null when the reason is no LoadFailure; with a host known, the general network sentence then
  // stands in.
  const auto* failure = std::get_if<LoadFailure>(&page.reason);
  // Every reason names the host; without one, the plain sentence says enough.
  const std::string& reason = has_host ? reason_text(t, failure ? *failure : LoadFailure::network) : t.network_bare;
  return {t.unreachable_title, paragraph(sentence(reason, page.host)) + paragraph(sentence(t.retrying, ""))};
}

// Right-to-left scripts (Arabic, Persian, Hebrew) look best in fonts of their own.
constexpr std::string_view left_to_right_fonts = "system-ui, 'Cantarell', 'DejaVu Sans', sans-serif";
constexpr std::string_view right_to_left_fonts = "'Vazirmatn', 'Noto Sans Arabic', 'DejaVu Sans', sans-serif";

// The font family is left out because it depends on the direction; render_builtin_page writes it
// in a body rule of its own just before this.
constexpr std::string_view style =
    "html{height:100%}"
    "body{margin:0;min-height:100%;display:flex;align-items:center;justify-content:center;"
    "background:#f4f5f7;color:#1d2330;font-size:16px;line-height:1.6}"
    "main{max-width:34em;padding:2.5em;margin:1em;background:#fff;border-radius:12px;"
    "box-shadow:0 1px 3px rgba(0,0,0,.12)}"
    "h1{font-size:1.5em;margin:0 0 .8em}"
    "p{margin:0 0 .8em;color:#3b4252}"
    "button{margin-top:1em;font:inherit;padding:.5em 1.6em;border:0;border-radius:8px;"
    "background:#2f6fdf;color:#fff;cursor:pointer}"
    "button:focus-visible{outline:3px solid #9cc0ff;outline-offset:2px}"
    "@media (prefers-color-scheme:dark){body{background:#1b1d22;color:#e6e8ee}"
    "main{background:#262930}p{color:#c5cad6}}";

}  // namespace

std::string render_builtin_page(const BuiltinPage& page, const BuiltinPageTexts& t, PageDirection direction) {
  bool right_to_left = direction == PageDirection::right_to_left;
  Content content = content_of(page, t);
  std::string html;
  html += "<!doctype html>\n<html lang=\"";
  append_escaped(html, t.language);
  html += "\" dir=\"";
  html += right_to_left ? "rtl" : "ltr";
  html += "\"><head><meta charset=\"utf-8\">";
  // Nothing to fetch, connect to or submit; only the inline style and script.
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'none'\">";
  html += "<title>";
  append_escaped(html, content.title);
  html += "</title><style>body{font-family:";
  html += right_to_left ? right_to_left_fonts : left_to_right_fonts;
  html += "}";
  html += style;
  html += "</style></head><body><main><h1>";
  append_escaped(html, content.title);
  html += "</h1>";
  // Not escaped again, or the paragraph and bdi tags in it would show as text.
  html += content.lines;
  // The address travels as an escaped attribute and the script reads it back through dataset.
  // Written into the script itself it would need JavaScript escaping, which append_escaped does
  // not do.
  html += "<button id=\"retry\" type=\"button\" autofocus data-target=\"";
  append_escaped(html, page.retry_url);
  html += "\">";
  append_escaped(html, t.retry);
  html += "</button></main><script>"
          "const retry=document.getElementById(\"retry\");"
          "retry.addEventListener(\"click\",()=>{location.href=retry.dataset.target;});"
          "</script></body></html>\n";
  return html;
}

}  // namespace dorvi::runtime
