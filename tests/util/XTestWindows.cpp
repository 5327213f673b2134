/*
 * Test helpers for a private X server: spawning programs with their output discarded, ending
 * processes with escalation, and querying or changing windows over short-lived xcb connections.
 * TTestWindow starts the fake editor with --title. Hide sends it SIGUSR1, WaitForHandle finds its
 * managed window by caption and stores the handle, and the destructor ends the process, then waits
 * until the window is gone from both the server and _NET_CLIENT_LIST. Each query opens its own
 * Connection to the display named by DISPLAY and closes it on return.
 */
#include "XTestWindows.h"

#include "TestSupport.h"

#include <QFile>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace tw::test {

namespace {

// ICCCM's IconicState, used both when reading WM_STATE and when requesting WM_CHANGE_STATE.
constexpr uint32_t kIconicState = 3;

struct Connection {
  // root is set only when the connection succeeded; otherwise it stays XCB_NONE.
  Connection() {
    conn = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(conn))
      root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
  }
  ~Connection() { xcb_disconnect(conn); }
  // only_if_exists is 0, so the atom is created if needed. A failed request gives XCB_ATOM_NONE,
  // and the reply is released with free.
  xcb_atom_t Atom(const char *name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  xcb_connection_t *conn = nullptr;
  xcb_window_t root = XCB_NONE;
};

} // namespace

// stdin reads /dev/null and stdout and stderr write to it. posix_spawn does no PATH search, so
// program must be a path. The QByteArrays in strings keep the argv pointers valid until the spawn.
// Failure returns -1.
pid_t SpawnQuiet(const QString &program, const QStringList &arguments) {
  std::vector<QByteArray> strings{QFile::encodeName(program)};
  for (const QString &argument : arguments)
    strings.push_back(argument.toLocal8Bit());
  std::vector<char *> argv;
  for (QByteArray &s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

namespace {

// Gone, or a zombie waiting for a parent that may never reap it (a
// detached process belongs to whatever reaps orphans here).
bool ProcessGone(pid_t pid) {
  // waitpid reaps the process when it is our child. kill(pid, 0) failing, or an unreadable stat
  // file, also counts as gone. Otherwise the state letter after ") " is checked for Z.
  if (::waitpid(pid, nullptr, WNOHANG) == pid || ::kill(pid, 0) != 0)
    return true;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return true;
  const QByteArray text = stat.readAll();
  const int end = text.lastIndexOf(')');
  return end >= 0 && text.mid(end + 2, 1) == "Z";
}

} // namespace

// SIGTERM first, then up to 5 s for it to go; after that SIGKILL and a blocking waitpid.
void EndProcess(pid_t pid) {
  if (pid <= 0)
    return;
  ::kill(pid, SIGTERM);
  const bool gone = WaitUntil([pid] { return ProcessGone(pid); }, std::chrono::seconds(5));
  if (!gone) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

TTestWindow::TTestWindow(const QString &title) : title_(title) {
  // If the spawn fails, pid_ is -1, and Hide and EndProcess then do nothing.
  pid_ = SpawnQuiet(QStringLiteral(TW_FAKE_EDITOR), {QStringLiteral("--title"), title});
}

void TTestWindow::Hide() const {
  if (pid_ > 0)
    ::kill(pid_, SIGUSR1);
}

TTestWindow::~TTestWindow() {
  EndProcess(pid_);
  // handle_ is set only by WaitForHandle. Waiting here means the window has left the server and
  // the client list before the destructor returns.
  if (handle_ != 0)
    WaitUntilWindowGone(handle_);
}

bool WaitUntilWindowGone(util::TWindowHandle window) {
  // A window counts as gone only when the server no longer knows it and _NET_CLIENT_LIST lacks it.
  // A missing list counts as gone. At most 4096 32-bit entries are read.
  return WaitUntil([window] {
    const Connection x;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> exists(
        xcb_get_window_attributes_reply(x.conn, xcb_get_window_attributes(x.conn, window), nullptr),
        &std::free);
    if (exists)
      return false;
    const xcb_atom_t clientList = x.Atom("_NET_CLIENT_LIST");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> list(
        xcb_get_property_reply(
            x.conn, xcb_get_property(x.conn, 0, x.root, clientList, XCB_ATOM_WINDOW, 0, 4096),
            nullptr),
        &std::free);
    if (!list)
      return true;
    const auto *ids = static_cast<const uint32_t *>(xcb_get_property_value(list.get()));
    // The value length is in bytes; the 32-bit ids are 4 bytes each.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    return std::find(ids, ids + count, window) == ids + count;
  });
}

// Each non-empty line splits on tabs into the pid and then the arguments the fake editor logged.
// An unreadable log gives no entries.
std::vector<QStringList> FakeEditorStarts(const std::filesystem::path &log) {
  std::vector<QStringList> starts;
  QFile file(QString::fromStdString(log.string()));
  if (!file.open(QIODevice::ReadOnly))
    return starts;
  for (const QByteArray &line : file.readAll().split('\n')) {
    if (!line.isEmpty())
      starts.push_back(QString::fromUtf8(line).split(u'\t'));
  }
  return starts;
}

// A window matches only if its caption equals title_ and it is viewable, so a withdrawn window is
// not returned. On timeout the result is 0 and handle_ is unchanged.
util::TWindowHandle TTestWindow::WaitForHandle() const {
  util::TWindowHandle handle = 0;
  WaitUntil([&] {
    for (const util::TTopLevelWindow &window :
         util::ListTopLevelWindows(util::TWindowScope::Managed)) {
      if (window.Caption == title_ && IsViewable(window.Handle)) {
        handle = window.Handle;
        handle_ = handle;
        return true;
      }
    }
    return false;
  });
  return handle;
}

bool IsIconic(util::TWindowHandle window) {
  const Connection x;
  const xcb_atom_t wmState = x.Atom("WM_STATE");
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x.conn, xcb_get_property(x.conn, 0, window, wmState, wmState, 0, 2),
                             nullptr),
      &std::free);
  // WM_STATE's first 32-bit word is the state. A missing property, another format or a short value
  // counts as not iconic.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return false;
  return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get())) == kIconicState;
}

bool IsViewable(util::TWindowHandle window) {
  const Connection x;
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
      xcb_get_window_attributes_reply(x.conn, xcb_get_window_attributes(x.conn, window), nullptr),
      &std::free);
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// ICCCM asks clients to send WM_CHANGE_STATE to the root window with these substructure masks, so
// the window manager receives it.
void Iconify(util::TWindowHandle window) {
  const Connection x;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = x.Atom("WM_CHANGE_STATE");
  event.data.data32[0] = kIconicState;
  // Checked, so the request has been carried out before the connection
  // closes: the server may drop what a closing client sent last.
  free(xcb_request_check(x.conn, xcb_send_event_checked(x.conn, 0, x.root,
                                                        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                                        reinterpret_cast<const char *>(&event))));
}

} // namespace tw::test
