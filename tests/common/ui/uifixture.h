#pragma once
// Common set-up of the interface pieces' tests: the UI font exists, the
// dialog state is clear, and the language is put back after each test.

#include <gtest/gtest.h>

#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "tests/testsupport/uitest.h"

class CommonUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateUiFont();
    m_language = g_language;
    g_dialogOpen = 0;
    g_closeBoxLocked = 0;
    g_hideCloseButton = 0;
  }
  void TearDown() override {
    g_language = m_language;
    g_hideCloseButton = 0;
  }

 private:
  int m_language = 0;
};

// True when the pixel is clearly of that colour family.
inline bool IsBluish(QColor c) { return c.blue() > c.red() + 60 && c.blue() > 120; }
inline bool IsReddish(QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }
