#include "runtime/app/program_identity.h"

#include <gdk/gdk.h>
#include <glib.h>

namespace dorvi::runtime {

void set_program_name(const Identity& identity) {
  // The toolkit application has no id of its own (one would tie it to the
  // session bus), so GTK takes the Wayland app id from the program name.
  g_set_prgname(identity.identifier.c_str());
}

void set_program_class(const Identity& identity) { gdk_set_program_class(identity.product_name.c_str()); }

}  // namespace dorvi::runtime
