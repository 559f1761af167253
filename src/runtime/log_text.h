// How the shell's log names what a page controls: cut short, with no
// control characters (a page must not write lines of its own into the log),
// and an address by its host or origin only, never its path or query,
// which may carry a token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvi::runtime {

// At most `limit` bytes of `text`, cut at a character boundary and marked
// with "…" when cut; control characters and bytes that are not UTF-8 are
// shown as "?".
std::string loggable(std::string_view text, std::size_t limit = 200);

// "scheme://host[:port]" of an absolute address, without its user name,
// password, path, query or fragment; "(no address)" for an empty one and
// "(not an address)" for what does not parse.
std::string loggable_origin(std::string_view url);

// The host of an absolute address; "(no host)" when it has none.
std::string loggable_host(std::string_view url);

}  // namespace dorvi::runtime
