/*
 * Gathers the wording of the window's built-in pages into one struct, looking each text up with
 * gettext at the moment of the call. The result therefore depends on process-wide state: the
 * locale and the text domain that bind_catalogue in main.cpp sets before set_up asks for these
 * texts.
 */
#include "builtin_page_texts.h"

#include <glib/gi18n.h>

namespace dorvi {

// A text with no translation comes back as its English source, and the language tag then comes
// back as "en", so tag and wording agree; its context string is only a lookup key and is not
// shown. Translations must keep the single %s where the source has one, and the _bare variants
// have none. Designated initializers must follow the struct's declaration order.
runtime::BuiltinPageTexts builtin_page_texts() {
  return {
      /* TRANSLATORS: the language tag of this catalogue's language, as HTML's lang attribute takes it */
      .language = C_("language tag", "en"),
      .unreachable_title = _("The video editor cannot be reached"),
      .not_secure_title = _("The connection is not secure"),
      .engine_stopped_title = _("The video editor stopped"),
      /* TRANSLATORS: %s is the host name of the server */
      .name_not_resolved =
          _("The address %s could not be found. The computer may not be connected to the internet yet."),
      .refused = _("The server %s refused the connection. It may be down for a moment."),
      .reset = _("The connection to %s was interrupted."),
      .timed_out = _("The server %s took too long to answer."),
      .unreachable = _("The network cannot reach %s. Check the internet connection."),
      .network = _("The connection to %s failed."),
      .network_bare = _("The connection failed."),
      .retrying = _("It will try again by itself as soon as the network changes, and every little while until then."),
      .not_secure = _("The certificate of %s could not be verified, so the video editor was not opened."),
      .not_secure_bare = _("The certificate of the server could not be verified, so the video editor was not opened."),
      .no_retry = _("Someone may be trying to intercept the connection. It will not try again by itself."),
      .engine_crashed = _("The part of the program that shows the video editor ended several times in a row, "
                          "perhaps because the computer is low on memory. It was not started again."),
      .engine_over_memory = _("The part of the program that shows the video editor was stopped several times in a "
                              "row because it used more memory than it may. It was not started again."),
      .retry = _("Try again"),
  };
}

}  // namespace dorvi
