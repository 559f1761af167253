#include "runtime/app/program_identity.h"

#include <gdk/gdk.h>
#include <glib.h>

namespace dorvi::runtime {

void set_program_name(const Identity& identity) {
  // The program name is the identifier too, so the Wayland app id and the
  // window class are the desktop id whether or not the toolkit application
  // has an id of its own.
  g_set_prgname(identity.identifier.c_str());
}

void set_program_class(const Identity& identity) { gdk_set_program_class(identity.product_name.c_str()); }

}  // namespace dorvi::runtime
