// Test entry for the tests of the windows' workflows without a window: one
// QCoreApplication (the event loops of their waits and processes), trace
// pauses off. These programs link no Qt Widgets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::setenv("ZEV_PAUSA_TRAZA_MS", "0", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
