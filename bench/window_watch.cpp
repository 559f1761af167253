// Watches an X display, from outside the program under test, for the first
// top-level window a program maps and the first drawing into it. Prints
// "ready" once it listens, then "map MS" and "paint MS" (wall clock, epoch
// milliseconds), each as it happens, and ends after the paint.
//
//   dorvi-bench-window-watch
//
// A window counts once it has a WM_CLASS (a program's own top-level, not the
// window manager's frame around it); its drawing is seen through the DAMAGE
// extension, which reports any rendering into it (core, RENDER, SHM, GL).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <ctime>
#include <set>

namespace {

double now_ms() {
  timespec at{};
  clock_gettime(CLOCK_REALTIME, &at);
  return static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
}

bool is_program_window(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.override_redirect) return false;
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return true;
}

// A window that is gone before we look at it is no error of ours.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  int damage_event = 0;
  int damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "the display has no DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  std::set<Window> watched;
  Window mapped = None;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    double at = now_ms();
    if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
      // Each new top-level: its own map and its drawing, whatever frame the
      // window manager puts it in later.
      Window window = event.xcreatewindow.window;
      XSelectInput(display, window, StructureNotifyMask);
      XDamageCreate(display, window, XDamageReportNonEmpty);
      watched.insert(window);
    } else if (event.type == MapNotify && mapped == None && watched.contains(event.xmap.window) &&
               is_program_window(display, event.xmap.window)) {
      mapped = event.xmap.window;
      std::printf("map %.3f\n", at);
      std::fflush(stdout);
    } else if (event.type == damage_event + XDamageNotify) {
      auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      XDamageSubtract(display, damage->damage, None, None);
      if (mapped != None && damage->drawable == mapped) {
        std::printf("paint %.3f\n", at);
        std::fflush(stdout);
        break;
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}
