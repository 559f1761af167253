// Binding a C++ function to a command name: the function's parameters say
// what it is given and how the call's arguments are read.
//
//   Context&                  the context the command is served in
//   Reply                     the call's answer, for a function that answers
//                             later; such a function returns nothing
//   std::string, std::string_view, std::optional<std::string>,
//   std::optional<float>, std::optional<std::uint64_t>, Json
//                             one named argument each, read with the names
//                             given with the function, in order
//
// A function without a Reply answers with what it returns. Arguments are
// read one at a time and the first that fails answers the call with its
// error; the function does not run then.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/calls/call.h"
#include "runtime/calls/call_args.h"

namespace dorvi::runtime {

// Answers a call from a later turn of the main loop.
using Reply = std::function<void(const CommandResult&)>;

template <class Context>
struct BoundCommand {
  std::string name;
  // Reads the call's arguments and runs the function; the call is answered
  // before it returns or through its reply later.
  std::function<void(Context&, Call&)> serve;
};

namespace binding {

template <class F>
struct signature : signature<decltype(&F::operator())> {};
template <class R, class... A>
struct signature<R (*)(A...)> {
  using result = R;
  using parameters = std::tuple<A...>;
};
template <class R, class... A>
struct signature<R (*)(A...) noexcept> : signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct signature<R (C::*)(A...) const> : signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct signature<R (C::*)(A...) const noexcept> : signature<R (*)(A...)> {};

template <class P>
using Bare = std::remove_cvref_t<P>;

template <class Context, class P>
constexpr bool is_context = std::is_same_v<P, Context&>;
template <class P>
constexpr bool is_reply = std::is_same_v<Bare<P>, Reply>;
template <class Context, class P>
constexpr bool is_argument = !is_context<Context, P> && !is_reply<P>;

inline Result<std::string> read(std::type_identity<std::string>, const Call& call, std::string_view key) {
  return required_string(call, key);
}
inline Result<std::string_view> read(std::type_identity<std::string_view>, const Call& call, std::string_view key) {
  return required_string_view(call, key);
}
inline Result<std::optional<std::string>> read(std::type_identity<std::optional<std::string>>, const Call& call,
                                               std::string_view key) {
  return optional_string(call, key);
}
inline Result<std::optional<float>> read(std::type_identity<std::optional<float>>, const Call& call,
                                         std::string_view key) {
  return optional_float(call, key);
}
inline Result<std::optional<std::uint64_t>> read(std::type_identity<std::optional<std::uint64_t>>, const Call& call,
                                                 std::string_view key) {
  return optional_unsigned(call, key);
}
inline Result<Json> read(std::type_identity<Json>, const Call& call, std::string_view key) {
  return optional_value(call, key);
}

template <class T>
concept readable = requires(const Call& call) { read(std::type_identity<T>{}, call, std::string_view()); };

// What a parameter holds between reading the arguments and the call.
template <class Context, class P>
using Held = std::conditional_t<is_context<Context, P>, Context*,
                                std::conditional_t<is_reply<P>, Reply, std::optional<Bare<P>>>>;

template <class Context, class P>
decltype(auto) pass(Held<Context, P>& held) {
  if constexpr (is_context<Context, P>) return static_cast<Context&>(*held);
  else if constexpr (is_reply<P>) return std::move(held);
  else return std::move(*held);
}

// For each parameter, the position of its name among the given names.
template <class Context, class... Ps>
constexpr std::array<std::size_t, sizeof...(Ps)> name_positions() {
  std::array<std::size_t, sizeof...(Ps)> positions{};
  std::size_t next = 0;
  std::size_t index = 0;
  ((positions[index++] = is_argument<Context, Ps> ? next++ : next), ...);
  return positions;
}

template <class Context, class Handler, std::size_t Names, class R, class... Ps, std::size_t... Is>
void serve(const Handler& handler, const std::array<std::string, Names>& names, Context& context, Call& call,
           std::tuple<Ps...>*, std::index_sequence<Is...>) {
  [[maybe_unused]] constexpr auto positions = name_positions<Context, Ps...>();
  [[maybe_unused]] std::tuple<Held<Context, Ps>...> held;
  std::optional<Error> failure;
  [[maybe_unused]] auto fill = [&]<std::size_t I>() {
    using P = std::tuple_element_t<I, std::tuple<Ps...>>;
    if constexpr (is_context<Context, P>) {
      std::get<I>(held) = &context;
    } else if constexpr (is_argument<Context, P>) {
      auto value = read(std::type_identity<Bare<P>>{}, call, names[positions[I]]);
      if (!value) {
        failure = Error{value.error()};
        return false;
      }
      std::get<I>(held) = std::move(*value);
    }
    return true;
  };
  if (!(fill.template operator()<Is>() && ...)) {
    call.responder.respond(*failure);
    return;
  }
  if constexpr ((is_reply<Ps> || ...)) {
    Reply reply = answer_later(std::move(call.responder));
    [[maybe_unused]] auto give = [&]<std::size_t I>() {
      if constexpr (is_reply<std::tuple_element_t<I, std::tuple<Ps...>>>) std::get<I>(held) = std::move(reply);
    };
    (give.template operator()<Is>(), ...);
    std::invoke(handler, pass<Context, Ps>(std::get<Is>(held))...);
  } else {
    call.responder.respond(CommandResult(std::invoke(handler, pass<Context, Ps>(std::get<Is>(held))...)));
  }
}

}  // namespace binding

// Binds `handler` to `name`; `names` are those of the arguments it reads,
// in the order of its parameters.
template <class Context, class Handler, class... Names>
BoundCommand<Context> bind_command(std::string name, Handler handler, Names... names) {
  using Signature = binding::signature<Handler>;
  using Parameters = typename Signature::parameters;
  using R = typename Signature::result;
  constexpr std::size_t parameter_count = std::tuple_size_v<Parameters>;
  constexpr auto counts = []<std::size_t... Is>(std::index_sequence<Is...>) {
    using namespace binding;
    struct Counts {
      std::size_t arguments, replies, views;
    };
    return Counts{
        (std::size_t(is_argument<Context, std::tuple_element_t<Is, Parameters>>) + ... + 0),
        (std::size_t(is_reply<std::tuple_element_t<Is, Parameters>>) + ... + 0),
        (std::size_t(std::is_same_v<Bare<std::tuple_element_t<Is, Parameters>>, std::string_view>) + ... + 0)};
  }(std::make_index_sequence<parameter_count>());
  static_assert(sizeof...(Names) == counts.arguments, "one name for each argument the handler reads");
  static_assert((std::is_convertible_v<Names, std::string_view> && ...), "argument names are strings");
  static_assert(counts.replies <= 1, "a handler takes at most one reply");
  static_assert(counts.replies == 0 || std::is_void_v<R>, "a handler that answers later returns nothing");
  static_assert(counts.replies == 0 || counts.views == 0,
                "a handler that answers later cannot keep a view into the call, which ends when it returns");
  static_assert(counts.replies == 1 || std::is_constructible_v<CommandResult, R>,
                "a handler that answers at once returns a command result");
  static_assert([]<std::size_t... Is>(std::index_sequence<Is...>) {
    using namespace binding;
    return ((!is_argument<Context, std::tuple_element_t<Is, Parameters>> ||
             readable<Bare<std::tuple_element_t<Is, Parameters>>>) && ...);
  }(std::make_index_sequence<parameter_count>()), "every argument is of a type that calls can carry");
  return BoundCommand<Context>{
      std::move(name),
      [handler = std::move(handler), names = std::array<std::string, sizeof...(Names)>{std::string(names)...}](
          Context& context, Call& call) {
        binding::serve<Context, Handler, sizeof...(Names), R>(handler, names, context, call,
                                                              static_cast<Parameters*>(nullptr),
                                                              std::make_index_sequence<parameter_count>());
      }};
}

// Serves the call with the command of its exact name; false, and the call
// left unanswered, when there is none.
template <class Context>
bool serve_from(const std::vector<BoundCommand<Context>>& table, Context& context, Call& call) {
  auto found = std::ranges::find(table, call.command, &BoundCommand<Context>::name);
  if (found == table.end()) return false;
  found->serve(context, call);
  return true;
}

}  // namespace dorvi::runtime
