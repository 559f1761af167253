#include "runtime/window/builtin_pages.h"

#include <cstring>
#include <string_view>

namespace dorvi::runtime {
namespace {

struct Texts {
  std::string_view lang;
  std::string_view dir;
  std::string_view font;
  std::string_view unreachable_title;
  std::string_view not_secure_title;
  std::string_view engine_stopped_title;
  // "{host}" stands for the host name; reasons without a host use `*_bare`.
  std::string_view name_not_resolved;
  std::string_view refused;
  std::string_view reset;
  std::string_view timed_out;
  std::string_view unreachable;
  std::string_view network;
  std::string_view network_bare;
  std::string_view retrying;
  std::string_view not_secure;
  std::string_view not_secure_bare;
  std::string_view no_retry;
  std::string_view engine_stopped;
  std::string_view retry;
};

constexpr Texts english{
    "en",
    "ltr",
    "system-ui, 'Cantarell', 'DejaVu Sans', sans-serif",
    "The video editor cannot be reached",
    "The connection is not secure",
    "The video editor stopped",
    "The address {host} could not be found. The computer may not be connected to the internet yet.",
    "The server {host} refused the connection. It may be down for a moment.",
    "The connection to {host} was interrupted.",
    "The server {host} took too long to answer.",
    "The network cannot reach {host}. Check the internet connection.",
    "The connection to {host} failed.",
    "The connection failed.",
    "It will try again by itself as soon as the network changes, and every little while until then.",
    "The certificate of {host} could not be verified, so the video editor was not opened.",
    "The certificate of the server could not be verified, so the video editor was not opened.",
    "Someone may be trying to intercept the connection. It will not try again by itself.",
    "The part of the program that shows the video editor ended several times in a row, perhaps because "
    "the computer is low on memory. It was not started again.",
    "Try again",
};

constexpr Texts persian{
    "fa",
    "rtl",
    "'Vazirmatn', 'Noto Sans Arabic', 'DejaVu Sans', sans-serif",
    "تدوینگر در دسترس نیست",
    "اتصال امن نیست",
    "تدوینگر متوقف شد",
    "نشانی {host} پیدا نشد. شاید رایانه هنوز به اینترنت وصل نشده باشد.",
    "سرور {host} اتصال را نپذیرفت. شاید برای لحظه‌ای از کار افتاده باشد.",
    "اتصال به {host} قطع شد.",
    "پاسخ سرور {host} بیش از اندازه طول کشید.",
    "شبکه به {host} راه ندارد. اتصال اینترنت را بررسی کنید.",
    "اتصال به {host} برقرار نشد.",
    "اتصال برقرار نشد.",
    "به محض تغییر شبکه، و تا آن زمان هر چند لحظه یک بار، خودش دوباره تلاش می‌کند.",
    "گواهی امنیتی {host} تأیید نشد، پس تدوینگر باز نشد.",
    "گواهی امنیتی سرور تأیید نشد، پس تدوینگر باز نشد.",
    "ممکن است کسی در حال شنود اتصال باشد. خودش دوباره تلاش نمی‌کند.",
    "بخشی از برنامه که تدوینگر را نمایش می‌دهد چند بار پشت سر هم بسته شد، شاید چون حافظهٔ رایانه کم است. "
    "دوباره راه‌اندازی نشد.",
    "تلاش دوباره",
};

bool names_language(const char* name, std::string_view language) {
  if (std::strncmp(name, language.data(), language.size()) != 0) return false;
  char next = name[language.size()];
  return next == '\0' || next == '_' || next == '.' || next == '@';
}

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

// `pattern` with "{host}" replaced by the escaped host, itself escaped.
std::string sentence(std::string_view pattern, std::string_view host) {
  std::string out;
  static constexpr std::string_view marker = "{host}";
  auto at = pattern.find(marker);
  append_escaped(out, pattern.substr(0, at));
  if (at == std::string_view::npos) return out;
  out += "<bdi>";
  append_escaped(out, host);
  out += "</bdi>";
  append_escaped(out, pattern.substr(at + marker.size()));
  return out;
}

std::string_view reason_text(const Texts& t, LoadFailure reason) {
  switch (reason) {
    case LoadFailure::name_not_resolved: return t.name_not_resolved;
    case LoadFailure::refused: return t.refused;
    case LoadFailure::reset: return t.reset;
    case LoadFailure::timed_out: return t.timed_out;
    case LoadFailure::unreachable: return t.unreachable;
    case LoadFailure::network:
    case LoadFailure::not_secure: break;
  }
  return t.network;
}

struct Content {
  std::string_view title;
  std::string lines;  // escaped HTML paragraphs
};

std::string paragraph(std::string html) { return "<p>" + html + "</p>"; }

Content content_of(const BuiltinPage& page, const Texts& t) {
  bool has_host = !page.host.empty();
  switch (page.kind) {
    case BuiltinPageKind::not_secure:
      return {t.not_secure_title,
              paragraph(sentence(has_host ? t.not_secure : t.not_secure_bare, page.host)) +
                  paragraph(sentence(t.no_retry, ""))};
    case BuiltinPageKind::engine_stopped:
      return {t.engine_stopped_title, paragraph(sentence(t.engine_stopped, ""))};
    case BuiltinPageKind::unreachable: break;
  }
  // Every reason names the host; without one, the plain sentence says enough.
  std::string_view reason = has_host ? reason_text(t, page.reason) : t.network_bare;
  return {t.unreachable_title, paragraph(sentence(reason, page.host)) + paragraph(sentence(t.retrying, ""))};
}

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

PageLanguage page_language(const char* const* language_names) {
  for (const char* const* name = language_names; name && *name; ++name) {
    if (names_language(*name, "fa")) return PageLanguage::persian;
    if (names_language(*name, "en")) return PageLanguage::english;
  }
  return PageLanguage::english;
}

std::string render_builtin_page(const BuiltinPage& page, PageLanguage language) {
  const Texts& t = language == PageLanguage::persian ? persian : english;
  Content content = content_of(page, t);
  std::string html;
  html += "<!doctype html>\n<html lang=\"";
  html += t.lang;
  html += "\" dir=\"";
  html += t.dir;
  html += "\"><head><meta charset=\"utf-8\">";
  // Nothing to fetch, connect to or submit; only the inline style and script.
  html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
          "style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'none'\">";
  html += "<title>";
  append_escaped(html, content.title);
  html += "</title><style>body{font-family:";
  html += t.font;
  html += "}";
  html += style;
  html += "</style></head><body><main><h1>";
  append_escaped(html, content.title);
  html += "</h1>";
  html += content.lines;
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
