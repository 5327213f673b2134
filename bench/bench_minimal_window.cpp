// The yardstick for the program's start-up: the least a Qt 6 Widgets program
// does to show a window of the same size (an application object and one
// empty top-level widget).  bench_window_mapped times both the same way.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal Qt window"));
  window.resize(1200, 900);
  window.show();
  return QApplication::exec();
}
