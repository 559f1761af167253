/*
 * Reads named arguments from a call's payload and words the errors for bad ones. The readers all
 * rest on lookup, which tells apart an error for a byte body, a null pointer for an absent
 * argument and a pointer to the value; each reader then adds its type check and decides whether
 * absence is an error. Pointers and views handed out point into the payload, so it must not be
 * changed while they are in use.
 */
#include "runtime/calls/call_args.h"

#include <cmath>

namespace dorvi::runtime {
namespace {

Error invalid(const Call& call, std::string_view key, const std::string& reason) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + reason};
}

// Strings, arrays and objects are named by kind only, so their contents stay out of the error
// text; booleans and numbers are shown with their value.
std::string described(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "the number " + value.dump();
    default: return "an unknown value";
  }
}

// With 5 as `label` for window.title, the text reads: invalid args `label` for command
// `window.title`: expected a string, found the number 5.
Error mismatch(const Call& call, std::string_view key, const char* expected, const Json& found) {
  return invalid(call, key, std::string("expected ") + expected + ", found " + described(found));
}

// The argument's value; nothing when it is absent or null. A byte body has
// no named values at all.
Result<const Json*> lookup(const Call& call, std::string_view key) {
  if (std::holds_alternative<Bytes>(call.payload))
    return invalid(call, key,
                   "command " + call.command + " expected a value for key " + std::string(key) +
                       " but the IPC call used a bytes payload");
  const Json& args = std::get<Json>(call.payload);
  // A JSON payload that is not an object counts as having no arguments, so a required key is
  // reported missing and an optional one is simply empty.
  if (!args.is_object()) return static_cast<const Json*>(nullptr);
  auto found = args.find(std::string(key));
  if (found == args.end() || found->is_null()) return static_cast<const Json*>(nullptr);
  return &*found;
}

}  // namespace

Result<std::string_view> required_string_view(const Call& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return Error{value.error()};
  // The tests differ: !value above is a failed lookup, !*value a null pointer for an absent
  // argument.
  if (!*value) return invalid(call, key, "command " + call.command + " missing required key " + std::string(key));
  if (!(*value)->is_string()) return mismatch(call, key, "a string", **value);
  // get_ref reaches the string stored in the payload. get<std::string>() would return a temporary
  // and leave the view dangling.
  return std::string_view((*value)->get_ref<const std::string&>());
}

Result<std::string> required_string(const Call& call, std::string_view key) {
  auto value = required_string_view(call, key);
  if (!value) return Error{value.error()};
  return std::string(*value);
}

Result<std::optional<std::string>> optional_string(const Call& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return Error{value.error()};
  if (!*value) return std::optional<std::string>();
  if (!(*value)->is_string()) return mismatch(call, key, "a string", **value);
  return std::optional<std::string>((*value)->get<std::string>());
}

Result<std::optional<float>> optional_float(const Call& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return Error{value.error()};
  if (!*value) return std::optional<float>();
  if (!(*value)->is_number()) return mismatch(call, key, "a number", **value);
  // Integers are accepted too, and the value is rounded to float precision: 16777217 becomes
  // 16777216.
  return std::optional<float>(static_cast<float>((*value)->get<double>()));
}

Result<std::optional<std::uint64_t>> optional_unsigned(const Call& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return Error{value.error()};
  if (!*value) return std::optional<std::uint64_t>();
  if ((*value)->is_number_unsigned()) return std::optional<std::uint64_t>((*value)->get<std::uint64_t>());
  // The JSON library stores parsed non-negative integers as unsigned, but a value built in code
  // may be signed, so 7 is accepted in either form. -1 and 2.0 are both refused.
  if ((*value)->is_number_integer() && (*value)->get<std::int64_t>() >= 0)
    return std::optional<std::uint64_t>((*value)->get<std::uint64_t>());
  return mismatch(call, key, "a non-negative integer", **value);
}

Result<Json> optional_value(const Call& call, std::string_view key) {
  auto value = lookup(call, key);
  if (!value) return Error{value.error()};
  // Hands back a copy without a type check, so a byte body is the only thing that fails.
  return *value ? **value : Json();
}

}  // namespace dorvi::runtime
