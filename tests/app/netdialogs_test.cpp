// The network settings dialog, reached from the menu: its fields, the
// settings' round trip through "mac_netdata.ini" and the registry store,
// refused values, connect and disconnect, and its pictures in every language.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "common/ui/afxmsgbox.h"
#include "files/dlgnetmanage.h"
#include "platform/system/registry.h"
#include "tests/app/netframefixture.h"

namespace {

// Drives the dialog through key and mouse events on its control ids, then checks what came out of
// it: the settings file, the registry store, the recorded confirmations and the link globals.
// FromMenu is the usual way in. It needs Start to have created the frame, and its callback runs
// while the menu command is still in progress. Two tests build CDlgNetManage themselves and do
// without the frame. The settings file, the registry and the globals carry state from one opening
// to the next within a test, so the order of the openings matters.
class NetSettings : public NetFrame {
 protected:
  static QLineEdit* Edit(QWidget* dlg, int id) { return plat::GetDlgItemAs<QLineEdit>(dlg, id); }
  // Sends real key events instead of calling setText, so whatever the field does with keys takes
  // part. A read-only field ignores the keys, and an empty `text` just leaves the field cleared.
  static void Type(QWidget* dlg, int id, const QString& text) {
    QLineEdit* e = Edit(dlg, id);
    e->clear();
    QTest::keyClicks(e, text);
  }
  static void Click(QWidget* dlg, int id) {
    QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(dlg, id), Qt::LeftButton);
  }
  // reject is a slot of QDialog, not of QWidget, so it is called by name through the meta object.
  static void Close(QWidget* dlg) { QMetaObject::invokeMethod(dlg, "reject"); }
  // Opens the dialog from the menu and runs `whileOpen` on it.
  void FromMenu(const std::function<void(QWidget*)>& whileOpen) {
    bool shown = false;
    // Registered before the command runs: `shown` is checked as soon as RunMenuCommand returns, so
    // the dialog has to be handled inside that call.
    OnNextModal([&](QWidget* w) {
      shown = true;
      ASSERT_TRUE(dynamic_cast<CDlgNetManage*>(w));
      whileOpen(w);
      // `whileOpen` may already have closed the dialog, for example with a save or the close box.
      if (w->isVisible()) Close(w);
    });
    frame->RunMenuCommand(32941);
    EXPECT_TRUE(shown);
    // The condition is never true, so this handles pending events until the limit runs out.
    ProcessEventsUntil([] { return false; }, 5);
  }
  static NetSettingsFile Stored() {
    NetSettingsFile f;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(ReadNetSettingsFile(GetNetDataPath(), &f));
    return f;
  }
  // The raw bytes show any change to the file, including one that the parsed fields would not
  // reveal.
  static std::vector<uint8_t> StoredBytes() {
    std::vector<uint8_t> b;
    plat::ReadWholeFile(GetNetDataPath(), &b);
    return b;
  }
  void FillGood(QWidget* dlg) {
    Type(dlg, 1587, "Router-7");
    Type(dlg, 1591, "192.168.1.5");
    Type(dlg, 1588, "6000");
    Type(dlg, 1589, "500");
    // Manual addressing has to be chosen before the three address fields are typed: under
    // automatic addressing they are read-only and would drop the keys.
    Click(dlg, 1630);
    Type(dlg, 1634, "192.168.1.20");
    Type(dlg, 1635, "255.255.255.0");
    Type(dlg, 1636, "192.168.1.1");
  }
};

TEST_F(NetSettings, SettingsRoundTripThroughTheFileAndTheRegistry) {
  Start();
  FromMenu([&](QWidget* dlg) {
    EXPECT_EQ(dlg->windowTitle(), Text(41033));
    EXPECT_EQ(plat::GetDlgItemText(dlg, 1595), Text(41034));
    EXPECT_EQ(Edit(dlg, 1588)->text(), "5000") << "without a file";
    EXPECT_EQ(Edit(dlg, 1589)->text(), "1000");
    EXPECT_TRUE(Edit(dlg, 1596)->isReadOnly());
    // The focus may arrive only after further events, so it is waited for before the field is
    // compared.
    ProcessEventsUntil([&] { return dlg->focusWidget() != nullptr; }, 1000);
    EXPECT_EQ(dlg->focusWidget(), Edit(dlg, 1587)) << "the cursor starts in the first field one can type in";
    FillGood(dlg);
    ExpectNothingClipped(dlg);
    SaveScreenWith(dlg, "net_settings");
    Click(dlg, 1590);
  });
  NetSettingsFile f = Stored();
  EXPECT_EQ(plat::GetFileSize(GetNetDataPath()), 416);
  EXPECT_EQ(f.machineName, "Router-7");
  EXPECT_EQ(f.serverAddress, "192.168.1.5");
  EXPECT_EQ(f.dataPort, 6000u);
  EXPECT_EQ(f.syncPeriodMs, 500u);
  EXPECT_EQ(f.addressMode, 0u);
  EXPECT_EQ(f.ownAddress, "192.168.1.20");
  EXPECT_EQ(f.subnetMask, "255.255.255.0");
  EXPECT_EQ(f.gateway, "192.168.1.1");
  auto& reg = plat::Registry::Instance();
  EXPECT_EQ(reg.GetString(kTcpIpKey, "IpAddress"), "192.168.1.20");
  EXPECT_EQ(reg.GetString(kTcpIpKey, "Subnetmask"), "255.255.255.0");
  EXPECT_EQ(reg.GetString(kTcpIpKey, "DefaultGateway"), "192.168.1.1");
  EXPECT_EQ(reg.GetNumber(kTcpIpKey, "EnableDHCP"), 0u);
  EXPECT_EQ(reg.GetString(kIdentKey, "Name"), "Router-7");
  // The fixture records the number and answers no, so the frame stays up and the dialog can be
  // opened again below. The settings are stored despite that answer.
  EXPECT_EQ(confirmations, std::vector<int>{40}) << "the restart request, asked first";
  EXPECT_EQ(g_netDataPort, 6000u);

  // What the dialog shows comes from the file.
  g_netDataPort = 1;
  g_netHostIp = "10.0.0.1";
  FromMenu([&](QWidget* dlg) {
    EXPECT_EQ(Edit(dlg, 1587)->text(), "Router-7");
    EXPECT_EQ(Edit(dlg, 1591)->text(), "192.168.1.5");
    EXPECT_EQ(Edit(dlg, 1588)->text(), "6000");
    EXPECT_EQ(Edit(dlg, 1589)->text(), "500");
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(dlg, 1630)->isChecked());
    EXPECT_EQ(Edit(dlg, 1634)->text(), "192.168.1.20");
    EXPECT_FALSE(Edit(dlg, 1634)->isReadOnly());
  });
}

TEST_F(NetSettings, AutomaticAddressingShowsBlanksAndStoresThem) {
  NetSettingsFile f;
  f.serverAddress = "192.168.1.5";
  f.dataPort = 5000;
  f.syncPeriodMs = 1000;
  f.addressMode = 1;
  // An address left in the file beside automatic mode: the dialog must show a blank in its place.
  f.ownAddress = "192.168.1.20";
  ASSERT_TRUE(WriteNetSettingsFile(GetNetDataPath(), f));
  Start();
  FromMenu([&](QWidget* dlg) {
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(dlg, 1629)->isChecked());
    for (int id : {1634, 1635, 1636}) {
      // The blank is one space, not an empty string, and the same space is what the save puts into
      // the registry.
      EXPECT_EQ(Edit(dlg, id)->text(), " ") << id;
      EXPECT_TRUE(Edit(dlg, id)->isReadOnly()) << id;
    }
    Click(dlg, 1590);
  });
  EXPECT_EQ(plat::Registry::Instance().GetString(kTcpIpKey, "IpAddress"), " ");
  EXPECT_EQ(plat::Registry::Instance().GetNumber(kTcpIpKey, "EnableDHCP"), 1u);
  EXPECT_EQ(Stored().addressMode, 1u);
}

// A refused value is named in the status line; what is stored is not lost.
TEST_F(NetSettings, BadValuesGetAMessageAndLoseNothing) {
  Start();
  FromMenu([&](QWidget* dlg) {
    FillGood(dlg);
    Click(dlg, 1590);
  });
  // The baseline of a valid save. Each case starts from these bytes, and they are written back at
  // its end.
  const std::vector<uint8_t> good = StoredBytes();
  ASSERT_EQ(good.size(), 416u);
  const struct {
    int field;
    const char* text;
    int message;
    bool restSaved;  // the other settings are stored, the bad one keeps its value
    int field2 = 0;  // a second field typed wrong at once, and its message
    const char* text2 = nullptr;
    int message2 = 0;
  } cases[] = {
      {1588, "7x00", 42622, true},
      {1588, "70000", 42622, true},
      {1588, "", 42622, true},
      {1588, "0", 42622, true},
      {1589, "1s", 42623, true},
      {1591, "192.168.1", 42624, false},
      {1591, "host.example", 42624, false},
      {1634, "300.1.1.1", 42625, false},
      {1636, "192.168.1", 42625, false},
      {1588, "7x00", 42622, true, 1589, "1s", 42623},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
    const QString before = StatusLine();
    FromMenu([&](QWidget* dlg) {
      Type(dlg, 1587, "Router-8");
      Type(dlg, c.field, c.text);
      if (c.field2) Type(dlg, c.field2, c.text2);
      // Each refusal is told in a box over the dialog, one after the other.
      const size_t expected = c.message2 ? 2 : 1;
      std::vector<QString> boxes;
      // A std::function, so that the lambda can call itself by name. With two boxes expected, the
      // first one finds one text collected and arms the handler again before it is accepted, so
      // the second box is caught too. The last box arms nothing.
      std::function<void()> answer = [&] {
        OnNextModal([&](QWidget* box) {
          boxes.push_back(
              plat::GetDlgItemText(box, kMsgBoxTextId).remove(QLatin1Char('\n')));  // lines broken to fit
          SaveScreen(box, "net_settings_refused");
          if (boxes.size() < expected) answer();
          QMetaObject::invokeMethod(box, "accept");
        });
      };
      answer();
      Click(dlg, 1590);
      ProcessEventsUntil([&] { return boxes.size() == expected; }, 3000);
      ASSERT_EQ(boxes.size(), expected);
      // Only the part of the message before its first '%' is compared, since the box shows the
      // text with the placeholder filled in.
      EXPECT_TRUE(boxes[0].contains(Text(c.message).section('%', 0, 0))) << boxes[0].toStdString();
      if (c.message2) EXPECT_TRUE(boxes[1].contains(Text(c.message2).section('%', 0, 0))) << boxes[1].toStdString();
      EXPECT_EQ(StatusLine(), before) << "nothing behind the dialog";
      if (!c.restSaved) {
        EXPECT_EQ(Edit(dlg, c.field)->text(), c.text) << "kept for correction";
      }
    });
    NetSettingsFile f = Stored();
    EXPECT_EQ(f.dataPort, 6000u);
    EXPECT_EQ(f.syncPeriodMs, 500u);
    if (c.restSaved) {
      EXPECT_EQ(f.machineName, "Router-8");
    } else {
      // Equal bytes also mean that the name is still Router-7, although Router-8 was typed along
      // with the bad address.
      EXPECT_EQ(StoredBytes(), good);
    }
    // Without this the name Router-8 from a partly saved case would remain, and the byte
    // comparison of the later address cases would fail.
    ASSERT_TRUE(plat::WriteFileAtomic(GetNetDataPath(), good));
  }
}

TEST_F(NetSettings, AFailedRegistryWriteKeepsTheStoredSettings) {
  NetSettingsFile f;
  f.machineName = "Old";
  f.serverAddress = "192.168.1.5";
  f.dataPort = 5000;
  f.syncPeriodMs = 1000;
  ASSERT_TRUE(WriteNetSettingsFile(GetNetDataPath(), f));
  const std::vector<uint8_t> before = StoredBytes();
  // A store whose folder does not exist, so that writing it fails. It is declared before the
  // dialog and therefore outlives it.
  plat::Registry broken(root.dir() + "/no such folder/registry.txt");
  // Hides the fixture's `host`, the test server, inside this test. Here it is the set of callbacks
  // the dialog is given in place of the frame.
  NetManageHost host;
  bool restart = false;
  host.idle = [] { return true; };
  host.requestRestart = [&] { restart = true; };
  host.registry = &broken;
  CDlgNetManage dlg(nullptr, host);
  RunModal<CDlgNetManage>(dlg, [&](CDlgNetManage& d) {
    Type(&d, 1587, "New");
    Click(&d, 1590);
    Close(&d);
  });
  // The name "New" must not reach the file when the registry refuses it, and no restart may be
  // requested for settings that were not stored.
  EXPECT_EQ(StoredBytes(), before);
  EXPECT_FALSE(restart);
}

TEST_F(NetSettings, ConnectSavesAndLogsInDisconnectCloses) {
  Start();
  FromMenu([&](QWidget* dlg) {
    Type(dlg, 1591, "127.0.0.1");
    Type(dlg, 1588, QString::number(host.port()));
    Type(dlg, 1587, "Router-9");
    // Save is not clicked in this test, so the name found in the file at the end was stored by
    // connecting.
    Click(dlg, 1593);
    ASSERT_TRUE(host.Accept());
    auto info = host.Next();
    ASSERT_TRUE(info);
    EXPECT_STREQ(reinterpret_cast<const char*>(info->body.data() + 12), "Router-9");
    ASSERT_TRUE(host.Send(NET_TYPE_LOGIN_ACK, 0, {}, 12));
    ASSERT_TRUE(Eventually([] { return g_netLoggedIn == 1; }));
    // The timer message is dispatched by hand, so the dialog refreshes its status line and machine
    // number now and the test need not wait for a real tick. 12 is the number the host sent with
    // its acknowledgement.
    dynamic_cast<CDlgNetManage*>(dlg)->Msg().Dispatch(WM_TIMER, 1, 0);
    EXPECT_EQ(plat::GetDlgItemText(dlg, 1595), Text(41038));
    EXPECT_EQ(Edit(dlg, 1596)->text(), "12");
    Click(dlg, 1594);
    EXPECT_EQ(g_netClientOn, 0);
    EXPECT_TRUE(host.SeesClose());
    dynamic_cast<CDlgNetManage*>(dlg)->Msg().Dispatch(WM_TIMER, 1, 0);
    EXPECT_EQ(plat::GetDlgItemText(dlg, 1595), Text(41040));
  });
  EXPECT_TRUE(confirmations.empty()) << "connect asks for no restart";
  EXPECT_EQ(Stored().machineName, "Router-9");
}

// The close box is the way out that asks for no restart: the typed texts
// are dropped, the stored settings and the link stay as they are. The rest
// of the title bar neither drags nor closes the dialog.
TEST_F(NetSettings, TheCloseBoxClosesWithTheSettingsAndTheLinkUnchanged) {
  Start();
  FromMenu([&](QWidget* dlg) {
    FillGood(dlg);
    Click(dlg, 1590);
  });
  // The save above asked for a restart. Clearing the list lets the check at the end speak for the
  // second opening alone.
  confirmations.clear();
  auto& reg = plat::Registry::Instance();
  const std::optional<std::string> ip = reg.GetString(kTcpIpKey, "IpAddress");
  FromMenu([&](QWidget* w) {
    auto* dlg = dynamic_cast<CDlgNetManage*>(w);
    Type(dlg, 1591, "127.0.0.1");
    Type(dlg, 1588, QString::number(host.port()));
    Click(dlg, 1593);
    ASSERT_TRUE(host.Accept());
    ASSERT_TRUE(host.Next());
    ASSERT_TRUE(host.Send(NET_TYPE_LOGIN_ACK, 0, {}, 7));
    ASSERT_TRUE(Eventually([] { return g_netLoggedIn == 1; }));
    const std::vector<uint8_t> linked = StoredBytes();  // connecting saved the address
    // Typed after the snapshot of the file, so a close that saved would show up as changed bytes.
    Type(dlg, 1587, "Typed-Not-Kept");
    Type(dlg, 1634, "10.1.1.1");
    // The close box is placed when the title bar is first painted, which
    // waits for the window to be shown on a busy machine.
    ASSERT_TRUE(Eventually([&] {
      // repaint paints at once where update would only queue it. An empty rectangle means the box
      // has not been placed yet.
      dlg->repaint();
      return !dlg->CloseBoxRect().isEmpty();
    }));
    const QPoint at = dlg->pos();
    // A point near the left end of the title bar, away from the close box.
    QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(40, 12));
    ProcessEventsUntil([] { return false; }, 5);
    EXPECT_TRUE(dlg->isVisible()) << "the title bar elsewhere does nothing";
    EXPECT_EQ(dlg->pos(), at);
    SaveScreen(dlg, "net_settings_close_box");
    QTest::mouseClick(dlg, Qt::LeftButton, {}, dlg->CloseBoxRect().center());
    ProcessEventsUntil([&] { return !dlg->isVisible(); }, 1000);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(StoredBytes(), linked);
  });
  EXPECT_TRUE(confirmations.empty()) << "no restart asked for";
  EXPECT_EQ(Stored().machineName, "Router-7");
  EXPECT_EQ(Stored().ownAddress, "192.168.1.20");
  EXPECT_EQ(reg.GetString(kTcpIpKey, "IpAddress"), ip);
  EXPECT_EQ(reg.GetString(kIdentKey, "Name"), "Router-7");
  // The client is still connected when the test ends; the fixture's TearDown closes it.
  EXPECT_EQ(g_netClientOn, 1) << "the link stays";
  EXPECT_EQ(g_netLoggedIn, 1);
}

TEST_F(NetSettings, EveryLanguageFitsTheDialog) {
  for (int language = 0; language < 5; ++language) {
    SCOPED_TRACE(language);
    // Set before the dialog is built, so that it is created with this language's texts.
    g_language = language;
    CDlgNetManage dlg(nullptr, NetManageHost{});
    RunModal<CDlgNetManage>(dlg, [&](CDlgNetManage& d) {
      // Centred on the 1024 by 768 screen, because ExpectNothingClipped also requires the whole
      // dialog to lie within that area.
      d.move((1024 - d.width()) / 2, (768 - d.height()) / 2);
      ExpectNothingClipped(&d);
      SaveScreen(&d, QStringLiteral("net_settings_lang%1").arg(language));
      Close(&d);
    });
  }
}

}  // namespace
