// The text the global command API posts for each call.
#pragma once

#include <string>
#include <string_view>

#include "runtime/calls/call.h"

namespace dorvi::runtime {

struct CallMessage {
  std::string secret;
  std::string document_url;  // the calling document, as it was when it started
  std::string command;
  Payload payload;
};

// A JSON object {secret, url, command} with either "args" (an object) or
// "bytes" (base64). Anything else is refused with a reason. After a line
// feed may follow the text of long string arguments, which "lifted" lists
// as [key, length] pairs in order, lengths in UTF-16 code units as the page
// counts them.
Result<CallMessage> parse_call_message(std::string_view text);

// What the page's promise settles with: {"value": ...} or {"error": "..."}.
std::string encode_reply(const CommandResult& result);

}  // namespace dorvi::runtime
