#pragma once
// The hidden relay between the engine's threads and the main window.  Engine
// callbacks post (message, wParam = channel, lParam = generation) from any
// thread; the relay hands each message, on the user-interface thread, to the
// main window unless it is closing.

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <functional>

namespace tw::app {

inline constexpr uint32_t WM_APP = 0x8000;
inline constexpr uint32_t WM_PLAY_END = WM_APP + 1;
inline constexpr uint32_t WM_RECORD_WRITE_ERROR = WM_APP + 2;
inline constexpr uint32_t WM_RECORD_DEVICE_FAIL = WM_APP + 3;
inline constexpr uint32_t WM_PLAY_DEVICE_FAIL = WM_APP + 4;
// The encoder of a stopped recording has ended (wParam = the encoder, lParam
// = the recording's generation): with its MP3 file complete, or not.
inline constexpr uint32_t WM_ENCODE_COMPLETE = WM_APP + 5;
inline constexpr uint32_t WM_ENCODE_INCOMPLETE = WM_APP + 6;
inline constexpr uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr uintptr_t DBT_DEVNODES_CHANGED = 7;

class RelayEvent : public QEvent {
public:
  static QEvent::Type EventType();
  RelayEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
      : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}
  uint32_t Msg;
  uintptr_t WParam;
  intptr_t LParam;
};

class RelayWindow : public QObject {
  Q_OBJECT
public:
  using Target = std::function<bool(uint32_t, uintptr_t, intptr_t)>;
  explicit RelayWindow(Target target, std::function<bool()> isClosing);

  // Thread-safe: queues the message for the user-interface thread.
  void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  // Synchronous hand-over (the user-interface thread only).
  bool Send(uint32_t msg, uintptr_t wParam, intptr_t lParam);

protected:
  bool event(QEvent *event) override;

private:
  Target FTarget;
  std::function<bool()> FIsClosing;
};

} // namespace tw::app
