/*
 * Takes one posted message through parsing, the secret check, the access checks and routing, with
 * an answer on each path. A message that does not parse is answered through reply directly. After
 * that a Responder owns reply, and its destructor answers if a route claims the call but drops it.
 */
#include "runtime/calls/call_delivery.h"

#include "runtime/calls/call_message.h"

namespace dorvi::runtime {
namespace {

// Compares without an early exit, so timing says nothing of the secret.
bool same_secret(std::string_view given, std::string_view expected) {
  // Bits are only ever added to difference, so unequal lengths fail even when the shorter text is
  // a prefix of the longer.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size() && i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  // With no secret configured, every call is refused, one with an empty secret included.
  return difference == 0 && !expected.empty();
}

Error not_allowed(const std::string& command) { return Error{"Command " + command + " not allowed by ACL"}; }

void tell_refused(const DeliveryContext& context, std::string_view command, std::string_view page_url,
                  CallRefusal why) {
  if (context.on_refused) context.on_refused(command, page_url, why);
}

}  // namespace

void deliver_call(const DeliveryContext& context, std::string_view message, Responder::Sink reply) {
  auto parsed = parse_call_message(message);
  if (!parsed) {
    reply(Error{parsed.error()});
    return;
  }
  CallMessage& call_message = parsed.value();
  const std::string& command = call_message.command;
  Responder responder(command, std::move(reply));
  if (!same_secret(call_message.secret, context.secret)) {
    tell_refused(context, command, context.current_url, CallRefusal::past_the_api);
    responder.respond(not_allowed(command));
    return;
  }
  // The document's URL is tried first, so when both fail on_refused is told of that one, and only
  // once.
  for (std::string_view url : {std::string_view(call_message.document_url), context.current_url}) {
    if (!admits(context.policy, command, {context.window_label, context.webview_label, url})) {
      tell_refused(context, command, url, CallRefusal::not_granted);
      responder.respond(not_allowed(command));
      return;
    }
  }

  // The labels and URL are copied because the context holds only views, while a Call owns its
  // strings.
  Call call{command,
            std::move(call_message.payload),
            std::string(context.window_label),
            std::string(context.webview_label),
            std::string(context.current_url),
            std::move(responder)};
  // `command` still refers to the parsed message, from which only the payload was moved. If the
  // route had answered and yet returned false, this second answer would not be sent.
  if (!context.route(call)) call.responder.respond(Error{"Command " + command + " not found"});
}

}  // namespace dorvi::runtime
