// Every screen and dialog of the main frame in each of the five languages,
// opened as the operator opens them: each text fits its control (the
// controls' fonts made smaller where a language's text is longer than the
// control) and none is smaller than the panel's smallest readable text,
// and a picture of each is saved as texts_<screen>_<language>.

#include <QCheckBox>
#include <cstring>
#include <QTest>

#include "app/framecommands.h"
#include "app/pageswitch.h"
#include "app/frameparamhost.h"
#include "control/hotkeytable.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "files/dlgfind.h"
#include "files/dlgprogramedit.h"
#include "files/dlgnetfilerecv.h"
#include "files/dlgrename.h"
#include "files/dlgsoftupdate.h"
#include "files/netrecv.h"
#include "params/passwords.h"
#include "params/ui/dlgparameter.h"
#include "params/ui/dlgparaminput.h"
#include "params/ui/dlgpassword.h"
#include "params/ui/paramwindowhost.h"
#include "screens/autoinfobar.h"
#include "screens/dlgcycles.h"
#include "screens/dlgfinetune.h"
#include "screens/dlgtoolselect.h"
#include "screens/helpscreens.h"
#include "screens/menubar.h"
#include "screens/maintoolbar.h"
#include "tests/app/runfixture.h"
#include "tests/testsupport/keptlanguage.h"
#include "tests/testsupport/runstatenumbers.h"
#include "tests/testsupport/textfit.h"

namespace {

const char* const kLanguageNames[5] = {"zh_CN", "en", "vi", "zh_TW", "ru"};

// The reception's pauses skipped, its waits real (a cancel ends them).
class QuickNetTiming final : public NetTiming {
 public:
  void Pause(uint32_t) override {}
  bool Wait(plat::Event& event, uint32_t ms) override { return event.Wait(ms); }
};

class ScreenTexts : public QuickPasswordFrame {
 protected:
  // The frame started in `language`, as a restart in that language finds it.
  void StartIn(int language) {
    ASSERT_NO_FATAL_FAILURE(KeepLanguageInDriver(language));
    Start();
    ASSERT_EQ(g_language, language);
    frame->m_endProcessForRestart = [] {};
    frame->activateWindow();
    answer = false;
  }
  std::string Name(const std::string& screen) const { return screen + "_" + kLanguageNames[g_language]; }
  void Check(QWidget* w, const std::string& screen) {
    const std::string name = Name(screen);
    ExpectTextsFit(w, name);
    SaveScreen(w, QString::fromStdString("texts_" + name));
  }
  // The modal dialog that `open` shows, checked and closed.
  void Modal(const std::string& screen, const std::function<void()>& open) {
    bool seen = false;
    OnNextModal([&](QWidget* w) {
      seen = true;
      Check(w, screen);
      QMetaObject::invokeMethod(w, "reject");
    });
    open();
    ProcessEventsUntil([&] { return seen; }, 6000);
    EXPECT_TRUE(seen) << Name(screen);
  }
  // The entry at `pos` of menu page `page`, run as Enter on it runs it.
  void RunEntry(int page, int pos) {
    CDlgMenuBar* menu = frame->m_wndMenuBar;
    menu->OpenMenuPage(page);
    menu->MenuWindow()->SetCurrent(pos);
    menu->MenuWindow()->OnEnter();
  }
  // A modeless dialog of the program left open by an action, closed.
  QWidget* OpenModeless() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CDlgCom*>(w); d && d->isVisible() && d != QApplication::activeModalWidget())
        return d;
    return nullptr;
  }
};

TEST_F(ScreenTexts, EveryScreenAndDialogFitsInEveryLanguage) {
  plat::CreateDirectories("\\USB Storage");
  // A system image and a folder for the upgrade's list.
  plat::CreateDirectories("\\USB Storage\\images");
  ASSERT_TRUE(plat::WriteFileAtomic("\\USB Storage\\VK410_V2.BIN", std::string_view("image")));
  for (int language = 0; language < 5; ++language) {
    SCOPED_TRACE(kLanguageNames[language]);
    ASSERT_NO_FATAL_FAILURE(StartIn(language));

    // The main screen with each mode page and each window page.
    for (int mode = 0; mode < 4; ++mode) {
      SelectModePage(mode, frame.get());
      Check(frame.get(), "main_mode" + std::to_string(mode));
    }
    // The manual page's mode group, in the jog mode it starts in, is titled
    // by that mode, a word none of its buttons reads.
    {
      SelectModePage(1, frame.get());
      const QString title = plat::GetDlgItem(frame->m_dlgManual, 1071)->property("title").toString();
      EXPECT_EQ(title, Text(40421));
      for (int id = 1072; id <= 1082; ++id)
        EXPECT_NE(plat::GetDlgItemAs<QAbstractButton>(frame->m_dlgManual, id)->text().remove('&'), title) << id;
    }
    SelectModePage(0, frame.get());
    frame->m_trackView.m_bSimDisplay = 1;  // the view's simulation mark
    Check(frame->m_dlgView, "view_simulation");
    frame->m_trackView.m_bSimDisplay = 0;
    for (int page = 1; page < 5; ++page) {
      SelectWindowPage(page, frame.get());
      Check(frame.get(), "main_window" + std::to_string(page));
    }
    SelectWindowPage(0, frame.get());
    // The status fields with each text they show.
    CMainToolBar* bar = frame->m_wndMainToolBar;
    for (int id : {40420, 40421, 40422, 40423}) {
      ShowJogModeText(Text(id), frame.get());
      ExpectTextsFit(bar, Name("mode_text_" + std::to_string(id)));
    }
    for (int id : {40013, 40267, 40268, 40269}) {
      ShowMachineStateText(Text(id), frame.get());
      ExpectTextsFit(bar, Name("state_text_" + std::to_string(id)));
    }
    ShowJogModeText(Text(40013), frame.get());
    ShowMachineStateText(Text(40013), frame.get());
    Check(bar, "tool_bar_tool_setting");

    // The dialogs of the menu.
    const struct {
      const char* name;
      int page, pos, state;
    } entries[] = {
        {"run_range", 0, 6, 3},
        {"mirror", 0, 8, 3},
        {"array", 0, 9, 3},
        {"statistics", 0, 10, 3},
        {"fine_tune", 0, 11, 1},
        {"homing", 1, 1, 3},
        {"offsets", 1, 7, 3},
        {"g54_g59", 1, 8, 3},
        {"fixed_tool", 1, 10, 3},
        {"multi_z", 1, 17, 3},
        {"factory_password", 2, 1, 3},
        {"backup", 2, 2, 3},
        {"restore", 2, 4, 3},
        {"restore_usb", 2, 5, 3},
        {"password", 2, 7, 3},
        {"version", 5, 1, 3},
        {"logo", 5, 5, 3},
        {"quick_keys", 5, 7, 3},
        {"file_password", 5, 8, 3},
        {"network", 5, 10, 3},
    };
    for (const auto& e : entries) {
      frame->m_runCtl.SetRunState(StateNo(e.state));
      frame->m_runCtl.ShowRunState(StateNo(e.state), true);
      if (e.page == 1 && e.pos == 17) frame->m_dwEnableTools |= 0x10;  // a multi-tool machine
      Modal(e.name, [&] { RunEntry(e.page, e.pos); });
      frame->m_runCtl.SetRunState(RunState::Idle);
      frame->m_runCtl.ShowRunState(RunState::Idle, true);
    }
    // The parameter window with its two value dialogs: a value typed in,
    // and a yes/no choice.
    Modal("parameters", [&] { RunEntry(2, 0); });
    {
      bool seen = false;
      OnNextModal([&](QWidget* w) {
        seen = true;
        auto* window = dynamic_cast<CDlgParameter*>(w);
        ASSERT_NE(window, nullptr);
        int yesNoRow = -1;
        for (int r = 0; r < static_cast<int>(window->Rows().size()) && yesNoRow < 0; ++r)
          if (window->CellText(r, 2) == Text(kYesTextId) || window->CellText(r, 2) == Text(kNoTextId)) yesNoRow = r;
        // Vietnamese shows yes/no values as 1 and 0, typed in.
        if (g_language != 2) EXPECT_GE(yesNoRow, 0) << "a yes/no parameter on the first page";
        const QString yesNoNumber = yesNoRow >= 0 ? window->CellText(yesNoRow, 0) : QString();
        for (const QString& number : {QStringLiteral("N12005"), yesNoNumber}) {
          if (number.isEmpty()) continue;
          window->FindParam(number);
          bool opened = false;
          OnNextModal([&](QWidget* input) {
            opened = true;
            const bool yesNo = number == yesNoNumber;
            EXPECT_EQ(dynamic_cast<CDlgMYesNo*>(input) != nullptr, yesNo);
            Check(input, yesNo ? "param_yes_no" : "param_input");
            QMetaObject::invokeMethod(input, "reject");
          });
          QTest::keyClick(window->List(), Qt::Key_Return);
          ProcessEventsUntil([&] { return opened; }, 6000);
          EXPECT_TRUE(opened) << number.toStdString();
        }
        QMetaObject::invokeMethod(w, "reject");
      });
      RunEntry(2, 0);
      ProcessEventsUntil([&] { return seen; }, 6000);
      EXPECT_TRUE(seen) << Name("parameters");
    }

    // The modeless ones: the machining cycles (each page), limit release.
    RunEntry(0, 7);
    if (auto* cycles = dynamic_cast<CDlgAdvProcess*>(OpenModeless())) {
      for (int tab = 0; tab < cycles->Tabs()->GetItemCount(); ++tab) {
        ClickTab(cycles->Tabs(), tab);
        Check(cycles, "cycles_" + std::to_string(tab));
      }
      cycles->close();
    } else {
      ADD_FAILURE() << "no cycle dialog";
    }
    RunEntry(1, 12);
    if (QWidget* release = OpenModeless()) {
      Check(release, "limit_release");
      CDlgLimitRelease::CloseCurrent();
    } else {
      ADD_FAILURE() << "no limit release";
    }

    // The information bar's buttons.
    CAutoInfoBar* info = frame->m_wndAutoInfoBar;
    frame->m_params.SetInt(12014, 1);  // cycles on
    const struct {
      const char* name;
      int id;
    } buttons[] = {{"feed_speed", 1014}, {"spindle_speed", 1022}, {"cycle_count", 32926}, {"cycle_interval", 32928}};
    for (const auto& b : buttons) {
      auto* button = plat::GetDlgItemAs<QAbstractButton>(info, b.id);
      button->setEnabled(true);
      Modal(b.name, [&] { button->click(); });
    }
    Modal("origin_keys", [&] { frame->OnPanelKey(kPanelClearCoords); });
    // Dialogs opened from pages and questions.
    Modal("custom_step", [&] { plat::GetDlgItemAs<QAbstractButton>(frame->m_dlgManual, 1083)->click(); });
    Modal("tool_choice", [&] { frame->OnSelectEngTools(); });
    Modal("message", [&] {
      g_messageDlgNo = 40;
      CDlgMessage m(frame.get());
      m.DoModal();
    });
    Modal("rename", [&] {
      CDlgRenameFile d(frame.get());
      d.DoModal();
    });
    Modal("view_properties", [&] { frame->m_dlgView->OnProperties(); });
    Modal("long_message", [&] {
      CAfxMsgBox box(Text(40881), frame.get());
      box.DoModal();
    });
    Modal("usb_file_property", [&] {
      CUsbFilePorperty d("\\USB Storage", "part.nc", frame.get());
      d.DoModal();
    });
    Modal("change_password", [&] {
      FrameParamHost host(*frame);
      CDlgChangePassword d(host, frame.get());
      d.DoModal();
    });
    Modal("brief_manual", [&] {
      CDlgBriefManual d(frame.get());
      d.DoModal();
    });
    Modal("multi_tool_z", [&] {
      CDlgMulitToolZ d(frame.get());
      d.DoModal();
    });
    // The software upgrade's image list and its progress popup, in each
    // of the texts it shows.
    Modal("software_update", [&] { frame->OnUpdateSoftware(); });
    g_upgradeMode = 1;
    for (int progress : {0, 60, 100, kUpgradeFailed}) {
      g_upgradeProgress = progress;
      bool seen = false;
      CDlgUpgradeProgress d(frame.get());
      OnNextModal([&](QWidget* w) {
        seen = true;
        ProcessEventsUntil([] { return false; }, 30);  // its timer has set the text
        Check(w, "upgrade_progress_" + std::to_string(progress));
        d.EndDialog(IDOK);
        ProcessEventsUntil([w] { return !w->isVisible(); }, 2000);
      });
      d.DoModal();
      EXPECT_TRUE(seen) << progress;
    }
    g_upgradeProgress = 0;
    // A program file the host sends, cancelled while it waits for data.
    {
      QuickNetTiming timing;
      NetFileRecvHost host;
      host.timing = &timing;
      NetFileHeader header;
      header.marker = 1;
      std::memcpy(header.name, "sent.nc", 8);
      header.size = 1000;
      // Cancel asks the reception to end; its worker then closes the dialog.
      bool seen = false;
      OnNextModal([&](QWidget* w) {
        seen = true;
        Check(w, "network_receive");
        QMetaObject::invokeMethod(w, "reject");
        ProcessEventsUntil([w] { return !w->isVisible(); }, 5000);
      });
      CDlgNetFileRecv d(frame.get(), header, host);
      d.DoModal();
      EXPECT_TRUE(seen);
    }
    // The editor's find and replace boxes.
    SelectWindowPage(2, frame.get());
    for (bool replace : {false, true}) {
      CProgramEdit* edit = frame->m_dlgProgramEdit->Edit();
      replace ? edit->OnReplace() : edit->OnFind();
      QWidget* box = replace ? static_cast<QWidget*>(edit->ReplaceDialog()) : edit->FindDialog();
      Check(box, replace ? "replace" : "find");
      // Chinese boxes are titled in Chinese, the others in English like
      // their texts.
      if (g_language != 0) {
        EXPECT_EQ(box->windowTitle(), replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
        if (replace) EXPECT_EQ(plat::GetDlgItemText(box, 1624), QStringLiteral("Replace with"));
      }
      box->hide();
    }
    SelectWindowPage(0, frame.get());

    frame.reset();
    DrvClose();
  }
}

}  // namespace
