// GoogleTest with a QApplication (offscreen in the tests' environment).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Offscreen, the window gets a screen as large as a common monitor, so
  // that it has its start size of 1200 x 900 and room to shrink, as on a
  // desktop.
  // TW_TEST_SCREEN names another screen of this folder (offscreen-WxH.json)
  // for the tests that run on the common screen sizes.
  const QByteArray sourceDir = qgetenv("TW_SOURCE_DIR");
  QByteArray screen = qgetenv("TW_TEST_SCREEN");
  if (screen.isEmpty())
    screen = "offscreen-screen.json";
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !sourceDir.isEmpty())
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + sourceDir + "/tests/app/" + screen);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
