#include "files/dlgnetfilerecv.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "platform/ui/controls.h"

CDlgNetFileRecv::CDlgNetFileRecv(QWidget* parent, const NetFileHeader& header, NetFileRecvHost host)
    : CDialog(parent), m_header(header), m_host(std::move(host)) {
  setWindowTitle(QStringLiteral("文件接收"));
  resize(DlgUnits(0, 0, 291, 95).size() + QSize(0, kCaptionHeight));
  m_text = new QLabel(this);
  plat::SetDlgCtrlID(m_text, 1585);
  m_text->setGeometry(DlgUnits(14, 12, 263, 14));
  m_progress = new QProgressBar(this);
  plat::SetDlgCtrlID(m_progress, 1584);
  m_progress->setGeometry(DlgUnits(14, 32, 263, 14));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_cancel = new QPushButton(QStringLiteral("取消"), this);
  plat::SetDlgCtrlID(m_cancel, IDCANCEL);
  m_cancel->setGeometry(DlgUnits(116, 64, 60, 18));
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CDlgNetFileRecv::~CDlgNetFileRecv() {
  // What the worker still asks of this window is dropped from here on, so
  // that waiting for it cannot block on a call queued to this thread.
  Msg().Close();
  // The worker ends on its own once it has closed the dialog; an abandon
  // request makes sure it does not wait out a step. A worker that has ended
  // its reception is left alone: the host may already have offered the next
  // file, which an abandon mark would cancel.
  if (m_worker.joinable()) {
    if (m_reception && !m_reception->Finished()) m_reception->Cancel();
    m_worker.join();
  }
  m_reception.reset();
}

bool CDlgNetFileRecv::OnInitDialog() {
  const plat::MsgTargetRef self = GetSafeHwnd();
  IStatusFrame* status = m_host.status;
  NetRecvHooks hooks;
  hooks.progress = [self, this](int percent) { self.Post([this, percent] { m_progress->setValue(percent); }); };
  hooks.text = [self, this](const std::string& text) {
    self.Post([this, t = QString::fromStdString(text)] { m_text->setText(t); });
  };
  hooks.status = [status](int id) {
    if (status) ShowStatusMessage(QString::fromStdString(LangStr(id)), id == kStrNetRecvTimeout ? 0 : 1, 0, status);
  };
  hooks.added = [self, added = m_host.added](const std::string& name) {
    if (added) self.Post([added, name] { added(name); });
  };
  hooks.close = [self, this] { self.Post([this] { EndDialog(IDCANCEL); }); };
  // Asked on the UI thread, where the frame keeps what is loaded and edited;
  // a check that cannot run (the dialog is going) counts as in use.
  hooks.inUse = [self, inUse = m_host.inUse](const std::string& cePath) {
    if (!inUse) return false;
    bool used = true;
    self.Call([&] { used = inUse(cePath); });
    return used;
  };
  NetTiming& timing = m_host.timing ? *m_host.timing : RealNetTiming();
  const std::string folder = m_host.folder.empty() ? GetProcessFileDir() : m_host.folder;
  m_reception = std::make_unique<NetFileReception>(m_header, std::move(hooks), timing, folder);
  if (!m_reception->Begin()) {
    // A name that cannot be a program file is not received: no reply.
    self.PostMessage(WM_CLOSE);
    return true;
  }
  m_worker = std::thread([this] { m_reception->Run(); });
  return true;
}

void CDlgNetFileRecv::OnCancel() {
  if (m_worker.joinable())
    m_reception->Cancel();
  else
    EndDialog(IDCANCEL);
}
