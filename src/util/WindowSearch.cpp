// Window search and activation over X11 (xcb).  Each call opens its own
// short connection, so nothing here depends on the toolkit's platform: it
// works the same for the program running on xcb, offscreen or Wayland, as
// long as an X server is reachable through DISPLAY.

#include "util/WindowSearch.h"

#include <xcb/xcb.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_set>

namespace tw::util {

namespace {

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

enum AtomId {
  NetClientListStacking,
  NetClientList,
  NetActiveWindow,
  NetWmName,
  NetSupported,
  NetSupportingWmCheck,
  NetWmState,
  NetWmStateHidden,
  WmState,
  Utf8String,
  AtomCount
};

constexpr const char *kAtomNames[AtomCount] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_NAME",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "WM_STATE",
    "UTF8_STRING",
};

// ICCCM WM_STATE value of a minimised window.
constexpr uint32_t kWmStateIconic = 3;
// _NET_ACTIVE_WINDOW source indication of a pager: the request comes from
// the user's own action (a second start, a help key), so the window manager
// should not treat it as an application stealing the focus.
constexpr uint32_t kActivationSourcePager = 2;
// Property lengths are counted in 32-bit units.
constexpr uint32_t kCaptionMaxLongs = 16384; // 64 KiB of text
constexpr uint32_t kWindowListMaxLongs = 1u << 20;
// How long ForceForegroundWindow waits for the window manager to act.
constexpr std::chrono::milliseconds kActivationWait{1000};
constexpr std::chrono::milliseconds kActivationPoll{10};
// How deep below a root child a client window (one with WM_STATE) is looked
// for when a window manager without a client list has framed it.
constexpr int kFrameDepth = 2;

// One connection to the X server named by DISPLAY, with the atoms this file
// uses.  Ok() is false when there is no display.
class XDisplay {
public:
  XDisplay() {
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
      return;
    int screenNumber = 0;
    conn_ = xcb_connect(name.constData(), &screenNumber);
    if (xcb_connection_has_error(conn_))
      return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; it.rem && i < screenNumber; ++i)
      xcb_screen_next(&it);
    if (!it.rem)
      return;
    root_ = it.data->root;
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
      cookies[i] = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])),
                                   kAtomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
      XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookies[i], nullptr));
      atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
  }
  ~XDisplay() {
    if (!conn_)
      return;
    // One round trip first: a server may drop the last requests of a
    // client that hangs up right after sending them.
    if (!xcb_connection_has_error(conn_))
      std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
    xcb_disconnect(conn_);
  }
  XDisplay(const XDisplay &) = delete;
  XDisplay &operator=(const XDisplay &) = delete;

  bool Ok() const { return conn_ && !xcb_connection_has_error(conn_) && root_ != XCB_NONE; }
  xcb_connection_t *Conn() const { return conn_; }
  xcb_window_t Root() const { return root_; }
  xcb_atom_t Atom(AtomId id) const { return atoms_[id]; }

private:
  xcb_connection_t *conn_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t atoms_[AtomCount] = {};
};

xcb_get_property_cookie_t RequestProperty(const XDisplay &x, xcb_window_t window,
                                          xcb_atom_t property, xcb_atom_t type, uint32_t maxLongs) {
  return xcb_get_property(x.Conn(), 0, window, property, type, 0, maxLongs);
}

XcbReply<xcb_get_property_reply_t> TakeProperty(const XDisplay &x,
                                                xcb_get_property_cookie_t cookie) {
  return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(x.Conn(), cookie, nullptr));
}

// The 32-bit values of a property of type `type`; empty when it is missing.
std::vector<uint32_t> Longs(const xcb_get_property_reply_t *reply, xcb_atom_t type) {
  if (!reply || reply->type != type || reply->format != 32)
    return {};
  const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  return std::vector<uint32_t>(data, data + count);
}

std::vector<uint32_t> LongProperty(const XDisplay &x, xcb_window_t window, xcb_atom_t property,
                                   xcb_atom_t type, uint32_t maxLongs = 64) {
  if (property == XCB_ATOM_NONE)
    return {};
  const auto reply = TakeProperty(x, RequestProperty(x, window, property, type, maxLongs));
  return Longs(reply.get(), type);
}

bool PropertyExists(const XDisplay &x, xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_ATOM_NONE)
    return false;
  const auto reply =
      TakeProperty(x, RequestProperty(x, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0));
  return reply && reply->type != XCB_ATOM_NONE;
}

// A caption as text: UTF8_STRING as UTF-8, STRING as Latin-1 (as ICCCM
// defines it), anything else (COMPOUND_TEXT) as the locale's encoding,
// which is right for the ASCII part that captions mostly consist of.
QString CaptionText(const XDisplay &x, const xcb_get_property_reply_t *reply) {
  if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE)
    return {};
  const char *data = static_cast<const char *>(xcb_get_property_value(reply));
  int length = xcb_get_property_value_length(reply);
  // Some clients store a terminating zero with the text.
  if (const void *zero = std::memchr(data, 0, static_cast<size_t>(length)))
    length = static_cast<int>(static_cast<const char *>(zero) - data);
  if (reply->type == x.Atom(Utf8String))
    return QString::fromUtf8(data, length);
  if (reply->type == XCB_ATOM_STRING)
    return QString::fromLatin1(data, length);
  return QString::fromLocal8Bit(data, length);
}

// Captions of `windows`, asked all at once: _NET_WM_NAME, else WM_NAME.
std::vector<QString> Captions(const XDisplay &x, const std::vector<xcb_window_t> &windows) {
  std::vector<xcb_get_property_cookie_t> netNames, names;
  netNames.reserve(windows.size());
  names.reserve(windows.size());
  for (xcb_window_t w : windows) {
    netNames.push_back(
        RequestProperty(x, w, x.Atom(NetWmName), x.Atom(Utf8String), kCaptionMaxLongs));
    names.push_back(
        RequestProperty(x, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kCaptionMaxLongs));
  }
  std::vector<QString> captions(windows.size());
  for (size_t i = 0; i < windows.size(); ++i) {
    const auto netName = TakeProperty(x, netNames[i]);
    const auto name = TakeProperty(x, names[i]);
    captions[i] = CaptionText(x, netName.get());
    if (captions[i].isEmpty())
      captions[i] = CaptionText(x, name.get());
  }
  return captions;
}

// The children of `window`, the topmost first.
std::vector<xcb_window_t> ChildrenTopFirst(const XDisplay &x, xcb_window_t window) {
  XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(x.Conn(), xcb_query_tree(x.Conn(), window), nullptr));
  if (!tree)
    return {};
  const xcb_window_t *children = xcb_query_tree_children(tree.get());
  std::vector<xcb_window_t> result(children, children + xcb_query_tree_children_length(tree.get()));
  std::reverse(result.begin(), result.end()); // the server lists bottom to top
  return result;
}

struct WindowAttributes {
  bool exists = false;
  bool viewable = false;
  bool overrideRedirect = false;
};

std::vector<WindowAttributes> Attributes(const XDisplay &x,
                                         const std::vector<xcb_window_t> &windows) {
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t w : windows)
    cookies.push_back(xcb_get_window_attributes(x.Conn(), w));
  std::vector<WindowAttributes> result(windows.size());
  for (size_t i = 0; i < windows.size(); ++i) {
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(x.Conn(), cookies[i], nullptr));
    if (!reply)
      continue;
    result[i].exists = true;
    result[i].viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    result[i].overrideRedirect = reply->override_redirect != 0;
  }
  return result;
}

// The client window in or below `window` (the one a window manager marks
// with WM_STATE), looked for `depth` levels down; XCB_NONE if there is none.
xcb_window_t ClientWindowBelow(const XDisplay &x, xcb_window_t window, int depth) {
  if (PropertyExists(x, window, x.Atom(WmState)))
    return window;
  if (depth == 0)
    return XCB_NONE;
  for (xcb_window_t child : ChildrenTopFirst(x, window)) {
    const xcb_window_t client = ClientWindowBelow(x, child, depth - 1);
    if (client != XCB_NONE)
      return client;
  }
  return XCB_NONE;
}

// The window manager's own list of client windows, topmost first; `found`
// tells whether the window manager keeps such a list at all.
std::vector<xcb_window_t> ManagedClients(const XDisplay &x, bool &found) {
  for (AtomId list : {NetClientListStacking, NetClientList}) {
    if (x.Atom(list) == XCB_ATOM_NONE)
      continue;
    const auto reply = TakeProperty(
        x, RequestProperty(x, x.Root(), x.Atom(list), XCB_ATOM_WINDOW, kWindowListMaxLongs));
    if (!reply || reply->type != XCB_ATOM_WINDOW)
      continue;
    found = true;
    std::vector<uint32_t> windows = Longs(reply.get(), XCB_ATOM_WINDOW);
    // The stacking list runs bottom to top; the plain list in the order
    // the windows were mapped, the newest last.  Either way the window the
    // user saw last comes first.
    std::reverse(windows.begin(), windows.end());
    return windows;
  }
  found = false;
  return {};
}

std::vector<xcb_window_t> TopLevelWindows(const XDisplay &x, TWindowScope scope) {
  bool haveClientList = false;
  std::vector<xcb_window_t> result = ManagedClients(x, haveClientList);
  const std::vector<xcb_window_t> rootChildren = ChildrenTopFirst(x, x.Root());
  const std::vector<WindowAttributes> attributes = Attributes(x, rootChildren);
  std::unordered_set<xcb_window_t> listed(result.begin(), result.end());
  const auto add = [&](xcb_window_t w) {
    if (w != XCB_NONE && listed.insert(w).second)
      result.push_back(w);
  };
  for (size_t i = 0; i < rootChildren.size(); ++i) {
    const WindowAttributes &a = attributes[i];
    if (!a.exists || a.overrideRedirect)
      continue; // menus, tooltips and the like
    if (!haveClientList && a.viewable) {
      // A window manager without a client list frames its clients; without
      // any window manager the root's children are the clients themselves.
      const xcb_window_t client = ClientWindowBelow(x, rootChildren[i], kFrameDepth);
      add(client != XCB_NONE ? client : rootChildren[i]);
    } else if (!a.viewable && scope == TWindowScope::WithHidden) {
      // A withdrawn window sits directly below the root, unframed.
      add(rootChildren[i]);
    }
  }
  return result;
}

// The top-level window holding `window` (itself, or the ancestor whose
// parent is the root).
xcb_window_t TopLevelOf(const XDisplay &x, xcb_window_t window) {
  for (int guard = 0; guard < 64 && window != XCB_NONE && window != x.Root(); ++guard) {
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.Conn(), xcb_query_tree(x.Conn(), window), nullptr));
    if (!tree)
      return XCB_NONE;
    if (tree->parent == x.Root())
      return window;
    window = tree->parent;
  }
  return XCB_NONE;
}

// True when a running window manager announces _NET_ACTIVE_WINDOW.  A stale
// check window left by a window manager that has gone does not count.
bool ManagerHandlesActivation(const XDisplay &x) {
  const std::vector<uint32_t> check =
      LongProperty(x, x.Root(), x.Atom(NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
  if (check.empty() || check[0] == XCB_NONE)
    return false;
  const std::vector<uint32_t> self =
      LongProperty(x, check[0], x.Atom(NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
  if (self.empty() || self[0] != check[0])
    return false;
  const std::vector<uint32_t> supported =
      LongProperty(x, x.Root(), x.Atom(NetSupported), XCB_ATOM_ATOM, 4096);
  return std::find(supported.begin(), supported.end(), x.Atom(NetActiveWindow)) != supported.end();
}

TWindowHandle Active(const XDisplay &x, bool managerActivates) {
  if (managerActivates) {
    const std::vector<uint32_t> active =
        LongProperty(x, x.Root(), x.Atom(NetActiveWindow), XCB_ATOM_WINDOW, 1);
    return active.empty() ? 0 : active[0];
  }
  XcbReply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(x.Conn(), xcb_get_input_focus(x.Conn()), nullptr));
  if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
      focus->focus == x.Root())
    return 0;
  return TopLevelOf(x, focus->focus);
}

bool IsMinimised(const XDisplay &x, xcb_window_t window) {
  const std::vector<uint32_t> wmState =
      LongProperty(x, window, x.Atom(WmState), x.Atom(WmState), 2);
  if (!wmState.empty() && wmState[0] == kWmStateIconic)
    return true;
  const std::vector<uint32_t> netState = LongProperty(x, window, x.Atom(NetWmState), XCB_ATOM_ATOM);
  return std::find(netState.begin(), netState.end(), x.Atom(NetWmStateHidden)) != netState.end();
}

// The X server's current time.  Focus changes carry it, so that a
// program answering an older focus hand-over late cannot take the focus
// back from the window activated here (the server ignores focus requests
// older than the last change).  Read from the PropertyNotify of a change
// to a small window of our own.
xcb_timestamp_t ServerTime(const XDisplay &x) {
  xcb_connection_t *c = x.Conn();
  const xcb_window_t probe = xcb_generate_id(c);
  const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE}; // override-redirect, events
  xcb_create_window(c, 0, probe, x.Root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                      nullptr);
  xcb_flush(c);
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  // The server always sends the notification; only a broken connection
  // ends the wait without it.
  while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
    const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                       reinterpret_cast<xcb_property_notify_event_t *>(event)->window == probe;
    if (found)
      time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
    std::free(event);
    if (found)
      break;
  }
  xcb_destroy_window(c, probe);
  return time;
}

void RequestActivation(const XDisplay &x, xcb_window_t window, xcb_timestamp_t time,
                       TWindowHandle currentlyActive) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = x.Atom(NetActiveWindow);
  event.data.data32[0] = kActivationSourcePager;
  event.data.data32[1] = time;
  event.data.data32[2] = currentlyActive;
  xcb_send_event(x.Conn(), 0, x.Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char *>(&event));
}

void Raise(const XDisplay &x, xcb_window_t window) {
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(x.Conn(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

} // namespace

bool CaptionEndsWithText(const QString &ACaption, const QString &AText) {
  if (AText.isEmpty() || ACaption.size() < AText.size())
    return false;
  return ACaption.indexOf(AText) == ACaption.size() - AText.size();
}

std::vector<TTopLevelWindow> ListTopLevelWindows(TWindowScope scope) {
  const XDisplay x;
  if (!x.Ok())
    return {};
  const std::vector<xcb_window_t> windows = TopLevelWindows(x, scope);
  const std::vector<QString> captions = Captions(x, windows);
  std::vector<TTopLevelWindow> result;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (!captions[i].isEmpty())
      result.push_back({windows[i], captions[i]});
  }
  return result;
}

TWindowHandle FindTopLevelWindow(const std::function<bool(const QString &caption)> &matches,
                                 TWindowScope scope) {
  for (const TTopLevelWindow &window : ListTopLevelWindows(scope)) {
    if (matches(window.Caption))
      return window.Handle;
  }
  return 0;
}

TWindowHandle FindWindowByCaption(const QString &AText) {
  if (AText.isEmpty())
    return 0;
  return FindTopLevelWindow(
      [&AText](const QString &caption) { return CaptionEndsWithText(caption, AText); },
      TWindowScope::WithHidden);
}

TWindowHandle ActiveWindow() {
  const XDisplay x;
  if (!x.Ok())
    return 0;
  return Active(x, ManagerHandlesActivation(x));
}

bool ForceForegroundWindow(TWindowHandle AHandle) {
  if (AHandle == 0)
    return false;
  const XDisplay x;
  if (!x.Ok())
    return false;
  const std::vector<WindowAttributes> attributes = Attributes(x, {AHandle});
  if (!attributes[0].exists)
    return false;
  const bool managerActivates = ManagerHandlesActivation(x);
  const bool minimised = IsMinimised(x, AHandle);
  const TWindowHandle active = Active(x, managerActivates);
  // A window counts as active only while it is shown: a window manager may
  // leave a window that was just hidden named as active.
  const auto isActiveAndShown = [&] {
    return Active(x, managerActivates) == AHandle && Attributes(x, {AHandle})[0].viewable;
  };
  if (!minimised && active == AHandle && attributes[0].viewable)
    return true;
  if (minimised) {
    // The client's own way back from the icon (ICCCM): a map request,
    // which the window manager turns into a restore.  A hidden (withdrawn)
    // window is left hidden: only its program may show it again.
    xcb_map_window(x.Conn(), AHandle);
  }
  const xcb_timestamp_t time = ServerTime(x);
  if (managerActivates)
    RequestActivation(x, AHandle, time, active);
  Raise(x, AHandle);
  xcb_flush(x.Conn());

  const auto deadline = std::chrono::steady_clock::now() + kActivationWait;
  for (;;) {
    if (!managerActivates && Attributes(x, {AHandle})[0].viewable) {
      // Without a window manager nobody else hands out the focus.  Errors of
      // these unchecked requests (a window that went away) are dropped.
      xcb_set_input_focus(x.Conn(), XCB_INPUT_FOCUS_POINTER_ROOT, AHandle, time);
      xcb_flush(x.Conn());
    }
    if (isActiveAndShown())
      return true;
    if (xcb_connection_has_error(x.Conn()) || std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(kActivationPoll);
  }
}

} // namespace tw::util
