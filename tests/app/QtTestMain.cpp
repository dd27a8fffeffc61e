#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

// One QApplication for the whole test program. Without a platform named in
// the environment it is the offscreen one, so that listing and running the
// cases needs no display.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
