/*
 * Builds the dialogs that turn one program into an array of copies. The chooser takes a source
 * name from a list, and the main dialog collects counts and distances as text and hands them to
 * the generator unparsed. The two dialogs share the chosen name through a process-wide string,
 * which the main dialog reads back once the chooser has closed. The generator reports progress and
 * finished files through callbacks set in the constructor. This dialog checks a distance when its
 * edit is left, not when the array is generated.
 */
#include "screens/dlgarray.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <cstring>

#include "common/texthelpers.h"
#include "control/globals.h"
#include "files/writenames.h"
#include "params/passwords.h"
#include "platform/ui/gdi.h"
#include "screens/screenutil.h"

std::string g_arraySourceName;

namespace {

using screenutil::Ctrl;
using screenutil::Text;

constexpr int kSourceEdit = 1250, kChooseButton = 1251, kGenerateButton = 32919, kProgressBar = 1460;
constexpr int kCountXEdit = 1241, kCountYEdit = 1243, kDistanceXEdit = 1245, kDistanceYEdit = 1247;
constexpr int kSketchFrame = 1248, kChooserList = 1455;

}  // namespace

// ---- the source chooser ----

CMultFile::CMultFile(const ArrayFiles& files, QWidget* parent) : CDlgCom(224, parent), m_files(files) {
  // Wide enough for the three columns side by side.
  resize(DlgUnits(0, 0, 442, 190).size() + QSize(0, kCaptionHeight));
  m_list = Ctrl(new QTableWidget(this), kChooserList);
  m_list->setGeometry(DlgUnits(7, 7, 428, 150));
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  screenutil::OkCancelButtons(this, 442, 166, g_language == 2 ? &g_uiFont : nullptr);
  connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { OnOK(); });
}

bool CMultFile::OnInitDialog() {
  setWindowTitle(Text(40503));
  if (g_language == 2) m_list->setFont(g_uiFont);
  if (m_files.fillProgramList) m_files.fillProgramList(m_list);
  return true;
}

void CMultFile::OnOK() {
  // selectedRows counts a row only when all its columns are selected, and it promises no order,
  // hence the search for the smallest index. With nothing selected first stays -1 and the name
  // becomes empty.
  int first = -1;
  for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
    if (first < 0 || index.row() < first) first = index.row();
  const QTableWidgetItem* name = first >= 0 ? m_list->item(first, 0) : nullptr;
  g_arraySourceName = name ? name->text().toStdString() : std::string();
  EndDialog(IDOK);
}

// ---- the sketch ----

void CArraySketch::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter dc(this);
  dc.setRenderHint(QPainter::Antialiasing, false);
  dc.setPen(QPen(Qt::red, 1));
  // Workpieces 60 pixels across stand 100 pixels apart, so the green lines run from centre to
  // centre: (40, 40) to (140, 40) and to (40, 140). The sketch thus shows the distances as
  // pitches, not as gaps between copies.
  for (int y : {10, 110})
    for (int x : {10, 110, 210}) {
      dc.drawRect(QRect(QPoint(x, y), QPoint(x + 60, y + 60)));
      dc.drawEllipse(QRect(QPoint(x, y), QPoint(x + 60, y + 60)));
    }
  dc.setPen(QPen(Qt::green, 1));
  dc.drawLine(40, 40, 140, 40);
  dc.drawLine(40, 40, 40, 140);
  dc.setPen(Qt::black);
  dc.drawText(QRect(QPoint(80, 20), QPoint(100, 38)), Qt::AlignCenter, QStringLiteral("R"));
  dc.drawText(QRect(QPoint(20, 80), QPoint(38, 100)), Qt::AlignCenter, QStringLiteral("C"));
}

// ---- the array dialog ----

CDlgArrayProcess::CDlgArrayProcess(ArrayFiles files, QWidget* parent)
    : CDlgCom(173, parent), m_files(std::move(files)) {
  resize(DlgUnits(0, 0, 311, 209).size() + QSize(0, kCaptionHeight));
  auto label = [this](int id, QRect r, bool wrap = false) {
    auto* l = Ctrl(new QLabel(this), id);
    l->setGeometry(r);
    l->setWordWrap(wrap);
    return l;
  };
  label(1249, DlgUnits(7, 5, 297, 11));
  auto* source = Ctrl(new QLineEdit(this), kSourceEdit);
  source->setGeometry(DlgUnits(7, 18, 220, 13));
  source->setReadOnly(true);  // the chooser's name is the one generated from
  auto* choose = Ctrl(new QPushButton(this), kChooseButton);
  choose->setGeometry(DlgUnits(231, 17, 73, 15));
  choose->setAutoDefault(false);
  connect(choose, &QPushButton::clicked, this, [this] { OnChooseSource(); });

  auto* sketch = Ctrl(new CArraySketch(this), kSketchFrame);
  sketch->setFrameShape(QFrame::Box);
  sketch->setGeometry(DlgUnits(7, 37, 191, 114));

  const struct {
    int label, edit;
  } fields[] = {{1240, kCountXEdit}, {1242, kCountYEdit}, {1244, kDistanceXEdit}, {1246, kDistanceYEdit}};
  // Each field takes 28 units, with its edit 12 below its label: the labels stand at 38, 66, 94
  // and 122.
  int y = 38;
  for (const auto& f : fields) {
    label(f.label, DlgUnits(203, y, 101, 11));
    auto* e = Ctrl(new QLineEdit(this), f.edit);
    e->setGeometry(DlgUnits(203, y + 12, 66, 13));
    if (f.edit == kCountXEdit || f.edit == kCountYEdit) {
      // The pattern also admits empty text, so a blank count can reach the generator.
      e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    } else {
      // A distance has no validator; the filter notices the edit being left and queues
      // CheckDistance.
      e->installEventFilter(this);
    }
    y += 28;
  }
  label(1252, DlgUnits(7, 153, 297, 11));
  label(1257, DlgUnits(7, 164, 297, 25), true);
  m_progress = Ctrl(new QProgressBar(this), kProgressBar);
  m_progress->setGeometry(DlgUnits(7, 194, 190, 10));
  m_progress->setRange(0, 100);
  m_progress->setTextVisible(false);
  auto* generate = Ctrl(new QPushButton(this), kGenerateButton);
  generate->setGeometry(DlgUnits(203, 191, 101, 15));
  generate->setAutoDefault(false);
  connect(generate, &QPushButton::clicked, this, [this] { OnGenerate(); });

  // A negative value hides the bar, while 0 shows it at its start.
  m_generator.onProgress = [this](int value) {
    m_progress->setVisible(value >= 0);
    if (value >= 0) {
      m_progress->setValue(value);
      m_progress->repaint();  // the generation holds the UI thread
    }
  };
  // The generator receives the claim as an untyped owner: the claim on the name lasts as long as
  // some copy of the pointer does. Null means that the name could not be claimed.
  m_generator.holdOutput = [](const std::string& cePath) -> std::shared_ptr<void> {
    auto claim = std::make_shared<CWriteNames::Claim>(cePath);
    return claim->Held() ? claim : nullptr;
  };
  m_generator.onFileAdded = [this](const std::string& name) {
    if (m_files.addFileToList) m_files.addFileToList(name);
  };
}

QLineEdit* CDlgArrayProcess::Edit(int id) const { return plat::GetDlgItemAs<QLineEdit>(this, id); }

bool CDlgArrayProcess::OnInitDialog() {
  setWindowTitle(Text(40503));
  Edit(kCountXEdit)->setText(QStringLiteral("1"));
  Edit(kCountYEdit)->setText(QStringLiteral("1"));
  Edit(kDistanceXEdit)->setText(QStringLiteral("50"));
  Edit(kDistanceYEdit)->setText(QStringLiteral("50"));
  const std::pair<int, int> texts[] = {{1249, 40753}, {kChooseButton, 40754}, {1240, 40749},
                                       {1242, 40750}, {1244, 40751},          {1246, 40752},
                                       {1252, 40755}, {1257, 40758},          {kGenerateButton, 40805}};
  for (auto [id, text] : texts) {
    plat::SetDlgItemText(this, id, Text(text));
    if (g_language == 2) plat::GetDlgItem(this, id)->setFont(g_uiFont);
  }
  // The bar stays hidden until the generator reports a value of 0 or more.
  m_progress->hide();
  m_progress->setValue(1);
  return true;
}

void CDlgArrayProcess::OnChooseSource() {
  // The chooser writes the global name only in its OnOK. After Cancel the edit therefore shows the
  // earlier choice again, and after OK without a selection it goes blank.
  CMultFile chooser(m_files, this);
  chooser.DoModal();
  Edit(kSourceEdit)->setText(QString::fromStdString(g_arraySourceName));
}

void CDlgArrayProcess::OnGenerate() {
  EngPassword password{};
  // Copies as many bytes as EngPassword holds, so g_filePassword must be at least that long. It is
  // fetched anew for each generation and so follows a changed password.
  std::memcpy(password.data(), g_filePassword, password.size());
  m_generator.SetPassword(password);
  ArrayRequest request;
  request.sourceName = Edit(kSourceEdit)->text().toStdString();
  request.countX = Edit(kCountXEdit)->text().toStdString();
  request.countY = Edit(kCountYEdit)->text().toStdString();
  request.spacingX = Edit(kDistanceXEdit)->text().toStdString();
  request.spacingY = Edit(kDistanceYEdit)->text().toStdString();
  m_generator.Generate(request);
  // Hides the bar however the generation ended, even if no negative value was reported.
  m_progress->hide();
}

void CDlgArrayProcess::CheckDistance(int editId) {
  QLineEdit* e = Edit(editId);
  // The check arrives through the event queue, so the dialog may be hidden by now. The flag stops
  // a second check from putting up another notice while the first is still open.
  if (!e || !isVisible() || m_checkingDistance) return;
  if (IsSignedDecimalText(e->text().toStdString())) return;
  m_checkingDistance = true;
  screenutil::Notice(this, 40270);
  m_checkingDistance = false;
  // Back to the edit once the dialog is the active window again.
  activateWindow();
  // Queued so that the focus moves after the activation just requested has had its turn. The edit
  // is looked up again by id then, and its text is selected for retyping.
  QMetaObject::invokeMethod(
      this,
      [this, editId] {
        if (QLineEdit* edit = Edit(editId)) {
          edit->setFocus(Qt::OtherFocusReason);
          edit->selectAll();
        }
      },
      Qt::QueuedConnection);
}

bool CDlgArrayProcess::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusOut) {
    auto* w = qobject_cast<QLineEdit*>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    // Left for another control of this dialog (not for a message box or
    // another window): checked once the focus has moved.
    if (w && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // The id is taken now and the widget looked up when the check runs, so no pointer to the
      // edit waits in the queue.
      const int id = plat::GetDlgCtrlID(w);
      QMetaObject::invokeMethod(
          this, [this, id] { CheckDistance(id); }, Qt::QueuedConnection);
    }
  }
  // The event is passed on in each case, so the edit still handles its own loss of focus.
  return CDlgCom::eventFilter(watched, e);
}
