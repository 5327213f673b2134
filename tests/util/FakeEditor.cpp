// A stand-in for a graphical text editor, and a plain titled window, for
// the window search tests under a private X server.
//
//   tw_fake_editor --title TEXT
//       shows a window titled TEXT without giving it the focus; SIGUSR1
//       hides it (withdraws it), as a program does that goes into the
//       notification area
//   tw_fake_editor FILE...        (started as an editor, e.g. as "gedit")
//       appends one line to $TW_FAKE_EDITOR_LOG: its process id, then each
//       argument, separated by tabs; shows a window titled as gedit titles
//       it: "<name> (<folder>) - gedit"
//
// It runs until it is killed or its X server goes.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<bool> hideRequested{false};

void RequestHide(int) { hideRequested = true; }

void LogStart(const QStringList &arguments) {
  const QString log = QString::fromLocal8Bit(qgetenv("TW_FAKE_EDITOR_LOG"));
  if (log.isEmpty())
    return;
  QFile file(log);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    return;
  QStringList fields{QString::number(::getpid())};
  fields += arguments;
  file.write((fields.join(u'\t') + u'\n').toUtf8());
}

QString GeditTitle(const QString &path) {
  const QFileInfo info(path);
  QString folder = info.absolutePath();
  const QString home = QDir::homePath();
  if (folder == home || folder.startsWith(home + u'/'))
    folder = u'~' + folder.mid(home.size());
  return QStringLiteral("%1 (%2) - gedit").arg(info.fileName(), folder);
}

} // namespace

int main(int argc, char **argv) {
  // The arguments as given, before the toolkit looks at them.
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  // Before any window exists: a test may ask to hide it as soon as it shows.
  std::signal(SIGUSR1, RequestHide);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);

  QWidget window;
  QString title;
  if (arguments.value(0) == QStringLiteral("--title")) {
    title = arguments.value(1);
    // Plain windows do not take the focus when they appear: a late answer
    // to the window manager's first focus hand-over would otherwise take it
    // from a window a test has activated meanwhile.
    window.setAttribute(Qt::WA_ShowWithoutActivating);
  } else {
    LogStart(arguments);
    title = GeditTitle(arguments.value(0));
  }
  window.setWindowTitle(title);
  window.resize(320, 200);
  window.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &window, [&window] {
    if (hideRequested.exchange(false))
      window.hide();
  });
  poll.start(10);
  return app.exec();
}
