// Start-up time as a user sees it: runs a program and measures, from the
// moment it is started, until the X server maps its first top-level window
// whose title contains TITLE, and until the program first draws into that
// window.  The observer is outside the program, so every program is measured
// the same way, whatever it does inside.
//
//   bench_window_mapped TITLE PROGRAM [ARGS...]
//
// Prints "mapped_seconds: X", "drawn_seconds: Y" and the start on the
// monotonic clock ("started_monotonic: Z"), then ends the program
// (SIGTERM, then SIGKILL after a few seconds); exit code 0.  Exit code 1 when
// the program ended, or 60 s passed, before both were seen.
//
// The window is seen by its MapNotify on the root window, so this needs an X
// server without a window manager (a window manager maps its frame, not the
// program's window, which then is no child of the root).  Drawing is seen
// through the DAMAGE extension, on every top-level window from its creation
// on.  The root is watched before the program starts: nothing can be missed.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string WindowTitle(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t netWmName) {
  for (xcb_atom_t property : {netWmName, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
    if (property == XCB_ATOM_NONE)
      continue;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (reply && xcb_get_property_value_length(reply.get()) > 0)
      return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                         static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  }
  return {};
}

void EndChild(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child)
      return;
    usleep(50 * 1000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];

  int screenNumber = 0;
  xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "bench_window_mapped: no X server\n");
    return 2;
  }
  const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
  if (!damage || !damage->present) {
    std::fprintf(stderr, "bench_window_mapped: the X server has no DAMAGE extension\n");
    return 2;
  }
  // The extension answers only clients that have told it their version.
  std::free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1),
                                           nullptr));
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber; ++i)
    xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME");
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  // The selection is in force once the server has answered something sent
  // after it.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

  const Clock::time_point started = Clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    close(xcb_get_file_descriptor(connection));
    execvp(argv[2], argv + 2);
    std::perror("exec");
    _exit(127);
  }

  xcb_window_t window = XCB_WINDOW_NONE; // the program's window, once mapped
  Clock::time_point mapped{};
  const Clock::time_point deadline = started + std::chrono::seconds(60);
  pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
  while (Clock::now() < deadline) {
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
      const Clock::time_point seen = Clock::now();
      const uint8_t type = event->response_type & 0x7F;
      if (type == XCB_CREATE_NOTIFY) {
        const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
        if (!created->override_redirect)
          xcb_damage_create(connection, xcb_generate_id(connection), created->window,
                            XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(connection);
      } else if (type == XCB_MAP_NOTIFY && window == XCB_WINDOW_NONE) {
        const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
        if (!map->override_redirect &&
            WindowTitle(connection, map->window, netWmName).find(title) != std::string::npos) {
          window = map->window;
          mapped = seen;
        }
      } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY && window != XCB_WINDOW_NONE) {
        const auto *drawn = reinterpret_cast<xcb_damage_notify_event_t *>(event);
        if (drawn->drawable == window) {
          std::free(event);
          // The start on the system's monotonic clock, to line up with
          // the program's own traces when looking for where time goes.
          std::printf("mapped_seconds: %.4f\ndrawn_seconds: %.4f\nstarted_monotonic: %.4f\n",
                      Seconds(mapped - started), Seconds(seen - started),
                      Seconds(started.time_since_epoch()));
          std::fflush(stdout);
          EndChild(child);
          xcb_disconnect(connection);
          return 0;
        }
      }
      std::free(event);
    }
    if (xcb_connection_has_error(connection))
      break;
    if (waitpid(child, nullptr, WNOHANG) == child) {
      std::fprintf(stderr, "bench_window_mapped: the program ended before its window was drawn\n");
      xcb_disconnect(connection);
      return 1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Short waits: the program's end is noticed by polling.
    poll(&watched, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 50)));
  }
  std::fprintf(stderr, "bench_window_mapped: no window titled \"%s\" was mapped and drawn\n",
               title.c_str());
  EndChild(child);
  xcb_disconnect(connection);
  return 1;
}
