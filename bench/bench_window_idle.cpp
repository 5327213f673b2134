// Timer wake-ups of the main window: while idle (nothing that measures the
// level may tick then), while F7 measures the recording device, and while
// recording.  Runs the real window (offscreen) with the real engine against
// a sound server, on its own temporary folder.
//
//   bench_window_idle [seconds]   default 5 s per phase
//
// Prints "key: value" lines for run-benchmarks.sh:
//   idle_timer_events_per_second        every QTimer tick of the program
//   idle_level_timer_active             1 if TimerPegel runs while idle
//   measure_level_ticks_per_second      TimerPegel while F7 measures
//   measure_seconds                     from F7 until TimerPegel stopped
//   recording_timer_events_per_second   every QTimer tick while recording
//   recording_socket_events_per_second  socket-notifier wake-ups while recording
//                                       (the recording thread's, on a change)
//   after_level_timer_active            1 if TimerPegel still runs after all

#include "app/Form1_TW.h"
#include "util/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Counts the timer events the whole program receives, and apart from them
// the socket notifiers' (the recording thread wakes the window through one).
class TimerEventCounter : public QObject {
public:
  long events = 0;
  long socketEvents = 0;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Timer)
      ++events;
    else if (event->type() == QEvent::SockAct)
      ++socketEvents;
    return QObject::eventFilter(watched, event);
  }
};

// Runs the event loop for `seconds` without a timer of its own.
void RunFor(double seconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000.0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;

  // A box would wait for a key no one presses: say it and go on.
  tw::util::SetMessageHandler([](const tw::util::MessageRequest &request) {
    std::fprintf(stderr, "bench_window_idle: message: %s\n", qPrintable(request.text));
    return tw::util::MsgResult::Ok;
  });
  QTemporaryDir folder;
  if (!folder.isValid())
    return 1;
  tw::app::TForm1_TW form(nullptr, tw::app::TTempPaths::InFolder(folder.path() + u'/'));
  if (!form.StartupOk())
    return 1;
  form.show();
  RunFor(1.0); // the first show opens the devices

  auto *levelTimer = form.findChild<QTimer *>(QStringLiteral("TimerPegel"));
  auto *level = form.findChild<QAction *>(QStringLiteral("MM_S_Pegel"));
  auto *record = form.findChild<QAction *>(QStringLiteral("MM_S_Record"));
  if (!levelTimer || !level || !record)
    return 1;
  long levelTicks = 0;
  QObject::connect(levelTimer, &QTimer::timeout, [&] { ++levelTicks; });
  TimerEventCounter counter;
  app.installEventFilter(&counter);

  counter.events = 0;
  RunFor(seconds);
  std::printf("idle_timer_events_per_second: %.2f\n", counter.events / seconds);
  std::printf("idle_level_timer_active: %d\n", levelTimer->isActive() ? 1 : 0);

  levelTicks = 0;
  QElapsedTimer measuring;
  measuring.start();
  level->trigger();
  while (levelTimer->isActive() && measuring.elapsed() < 20000)
    RunFor(0.05);
  const double measured = measuring.elapsed() / 1000.0;
  std::printf("measure_seconds: %.2f\n", measured);
  std::printf("measure_level_ticks_per_second: %.2f\n", levelTicks / measured);

  record->trigger();
  if (form.AudioState() != tw::app::TAudioState::arsRecording) {
    std::fprintf(stderr, "bench_window_idle: the recording did not start\n");
    return 1;
  }
  counter.events = counter.socketEvents = 0;
  RunFor(seconds);
  std::printf("recording_timer_events_per_second: %.2f\n", counter.events / seconds);
  std::printf("recording_socket_events_per_second: %.2f\n", counter.socketEvents / seconds);
  record->trigger();
  RunFor(0.5);
  std::printf("after_level_timer_active: %d\n", levelTimer->isActive() ? 1 : 0);
  form.close();
  return 0;
}
