// Argument decoding of the six commands from whatever arguments a page
// sends. The input is parsed as JSON; when it is not JSON it stands for a
// byte body. Each decoder must either fail with the page's error format or
// return exactly what the JSON holds, by the type rules of its kind.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "runtime/calls/call_args.h"

namespace {

using dorvi::runtime::Bytes;
using dorvi::runtime::Call;
using dorvi::runtime::Json;
using dorvi::runtime::Responder;

enum class Kind { required_string, required_string_view, optional_string, optional_float, optional_unsigned, optional_value };

struct Argument {
  const char* command;
  const char* key;
  Kind kind;
};

// The keys the shell's commands read, each with the command and decoder
// that reads it (src/main.cpp).
constexpr Argument arguments[] = {
    {"tts_speak", "text", Kind::required_string},
    {"tts_speak", "lang", Kind::optional_string},
    {"tts_speak", "rate", Kind::optional_float},
    {"dorvi_update_begin", "filename", Kind::required_string},
    {"dorvi_update_begin", "total", Kind::optional_unsigned},
    {"dorvi_update_chunk", "data", Kind::required_string_view},
    {"dorvi_update_chunk", "data", Kind::required_string},
};

// The argument as the page gave it: nothing when the arguments are not an
// object or the key is missing or null. Found by walking the members, not by
// the object's own lookup.
const Json* given(const Json& args, std::string_view key) {
  if (args.type() != Json::value_t::object) return nullptr;
  const Json* found = nullptr;
  for (const auto& member : args.items())
    if (member.key() == key) found = &member.value();
  if (found && found->type() == Json::value_t::null) return nullptr;
  return found;
}

bool has_prefix(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// A float as near to `exact` as rounding allows; infinite only past the
// float range.
bool is_float_of(float decoded, double exact) {
  if (std::isnan(decoded)) return false;
  if (std::isinf(decoded)) return std::fabs(exact) >= FLT_MAX && std::signbit(decoded) == std::signbit(exact);
  const double error = std::fabs(static_cast<double>(decoded) - exact);
  return error <= std::fmax(std::ldexp(std::fabs(exact), -24), std::ldexp(1.0, -150));
}

void check(const Call& call, const Argument& argument, bool is_bytes) {
  const std::string prefix =
      std::string("invalid args `") + argument.key + "` for command `" + argument.command + "`: ";
  const Json* value = is_bytes ? nullptr : given(std::get<Json>(call.payload), argument.key);
  const auto type = value ? value->type() : Json::value_t::null;

  auto expect_error = [&](const auto& result) {
    FUZZ_CHECK(!result.ok());
    FUZZ_CHECK(has_prefix(result.error(), prefix));
  };

  switch (argument.kind) {
    case Kind::required_string: {
      auto result = dorvi::runtime::required_string(call, argument.key);
      if (is_bytes || type != Json::value_t::string) {
        expect_error(result);
      } else {
        FUZZ_CHECK(result.ok() && result.value() == value->get_ref<const std::string&>());
      }
      break;
    }
    case Kind::required_string_view: {
      auto result = dorvi::runtime::required_string_view(call, argument.key);
      if (is_bytes || type != Json::value_t::string) {
        expect_error(result);
      } else {
        FUZZ_CHECK(result.ok() && result.value() == value->get_ref<const std::string&>());
      }
      break;
    }
    case Kind::optional_string: {
      auto result = dorvi::runtime::optional_string(call, argument.key);
      if (is_bytes || (value && type != Json::value_t::string)) {
        expect_error(result);
      } else if (!value) {
        FUZZ_CHECK(result.ok() && !result.value().has_value());
      } else {
        FUZZ_CHECK(result.ok() && result.value() == value->get_ref<const std::string&>());
      }
      break;
    }
    case Kind::optional_float: {
      auto result = dorvi::runtime::optional_float(call, argument.key);
      double exact = 0;
      bool number = true;
      if (type == Json::value_t::number_unsigned)
        exact = static_cast<double>(value->get_ref<const Json::number_unsigned_t&>());
      else if (type == Json::value_t::number_integer)
        exact = static_cast<double>(value->get_ref<const Json::number_integer_t&>());
      else if (type == Json::value_t::number_float)
        exact = value->get_ref<const Json::number_float_t&>();
      else
        number = false;
      if (is_bytes || (value && !number)) {
        expect_error(result);
      } else if (!value) {
        FUZZ_CHECK(result.ok() && !result.value().has_value());
      } else {
        FUZZ_CHECK(result.ok() && result.value().has_value());
        FUZZ_CHECK(is_float_of(*result.value(), exact));
      }
      break;
    }
    case Kind::optional_unsigned: {
      auto result = dorvi::runtime::optional_unsigned(call, argument.key);
      std::optional<std::uint64_t> exact;
      if (type == Json::value_t::number_unsigned) exact = value->get_ref<const Json::number_unsigned_t&>();
      if (type == Json::value_t::number_integer && value->get_ref<const Json::number_integer_t&>() >= 0)
        exact = static_cast<std::uint64_t>(value->get_ref<const Json::number_integer_t&>());
      if (is_bytes || (value && !exact)) {
        expect_error(result);
      } else if (!value) {
        FUZZ_CHECK(result.ok() && !result.value().has_value());
      } else {
        FUZZ_CHECK(result.ok() && result.value() == exact);
      }
      break;
    }
    case Kind::optional_value: {
      auto result = dorvi::runtime::optional_value(call, argument.key);
      if (is_bytes) {
        expect_error(result);
      } else if (!value) {
        FUZZ_CHECK(result.ok() && result.value().is_null());
      } else {
        FUZZ_CHECK(result.ok() && result.value() == *value);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json parsed = Json::parse(text, nullptr, false);
  const bool is_bytes = parsed.is_discarded();
  dorvi::runtime::Payload payload;
  if (is_bytes)
    payload = Bytes(data, data + size);
  else
    payload = std::move(parsed);

  for (const Argument& argument : arguments) {
    Call call{argument.command, payload, "main", "main", "https://panel.dorvi.io/", Responder(argument.command, nullptr)};
    check(call, argument, is_bytes);
    // Every key through the generic decoder too: the event commands use it.
    check(call, {argument.command, argument.key, Kind::optional_value}, is_bytes);
  }
  return 0;
}
