/*
 * Turns UTF-8 texts into QStrings for the message box and the status line, which ignores a null
 * frame.
 */
#include "common/ui/uisinkqt.h"

#include "common/ui/afxmsgbox.h"
#include "common/ui/statusline.h"

void CUiSinkQt::ShowStatusMessage(const std::string& text, int kind, int level) {
  ::ShowStatusMessage(QString::fromStdString(text), kind, level, m_frame.load());
}

void CUiSinkQt::MessageBox(const std::string& text) { ShowMsgBox(QString::fromStdString(text)); }
