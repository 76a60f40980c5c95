/*
 * Implements the skinned dialog base and its helpers: dialog-unit scaling, the title strip's hit
 * test, window outline and bitmap, and the data exchange that moves values between controls and
 * fields. On first show a dialog runs OnInitDialog, which loads fields into controls through
 * DoDataExchange, centres the window and masks its corners. OnOK exchanges the other way and
 * closes only when every check passes. Painting builds the captioned title image once, then draws
 * the frame and stretched strip on each paint. An event filter on the native window tracks where
 * the window system really placed the dialog, which centring and dragging rely on.
 */
#include "skin_dialog.h"

#include "window_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "app_paths.h"
#include "gbk.h"
#include "image_file.h"
#include "msgbox.h"
#include "skin_controls.h"
#include "window_font.h"

namespace skin {

// Rounds half away from zero by adding one before halving the magnitude: Dlu(5) = 16/2 = 8, Dlu(4)
// = 13/2 = 6, Dlu(-5) = -8.
int Dlu(int units) { return units >= 0 ? (units * 3 + 1) / 2 : -((-units * 3 + 1) / 2); }

QRect DluRect(int x, int y, int w, int h) { return QRect(Dlu(x), Dlu(y), Dlu(w), Dlu(h)); }

QFont DialogFont() {
  // 宋体 where the desktop has it; faces it lacks are never searched for.
  static const QStringList families = ui::WindowFontFamilies(
      {QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
  // The family list is resolved once on the first call; each call then builds a new font from it.
  QFont f;
  f.setFamilies(families);
  f.setPixelSize(12);
  return f;
}

// Rows 0 to kTitleHeight inclusive count as the strip. With w = 400, x up to 350 drags and x 374
// to 398 closes, while 351 to 373 does neither, so the two flags never come back together.
int TitleHitTest(int x, int y, int w) {
  int hit = kHitNone;
  if (y > kTitleHeight) return hit;
  if (x <= w - 50) hit |= kHitDrag;
  if (x >= w - 26 && x <= w - 2) hit |= kHitClose;
  return hit;
}

// Each top corner loses a 4x1, a 1x4 and a 2x2 block from its corner pixel, leaving a small
// stepped cut. The right corner's blocks are mirrored to x = w - width, and the bottom corners
// stay square.
QRegion WindowRegion(int w, int h) {
  QRegion r(0, 0, w, h);
  const QRect corner[3] = {QRect(0, 0, 4, 1), QRect(0, 0, 1, 4), QRect(0, 0, 2, 2)};
  for (const QRect& c : corner) {
    r -= QRegion(c);
    r -= QRegion(QRect(w - c.width(), 0, c.width(), c.height()));
  }
  return r;
}

namespace {

// Stands in for a missing or wrongly sized title file. t runs from 0 to 100 down the 28 rows,
// taking the colour from (120,170,250) at the top to (20,60,190) at the bottom. paintEvent copies
// bitmap columns 566..615 to the window's last 50 pixels, so the red square at 592..610 lands at
// w-24..w-6, inside the close spot.
QImage DrawnTitle() {
  QImage img(kTitleWidth, kTitleHeight, QImage::Format_RGB32);
  QPainter p(&img);
  for (int y = 0; y < kTitleHeight; ++y) {
    int t = y * 100 / (kTitleHeight - 1);
    p.fillRect(0, y, kTitleWidth, 1, QColor(120 - t, 170 - t * 11 / 10, 250 - t * 6 / 10));
  }
  p.fillRect(592, 4, 19, 19, QColor(220, 50, 40));
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(596, 8, 606, 18);
  p.drawLine(606, 8, 596, 18);
  return img;
}

// One pointer is shared by SetMainWindow and MainWindow. It starts null, so until it is set,
// parentless dialogs centre on the screen.
QWidget*& MainWindowRef() {
  static QWidget* w = nullptr;
  return w;
}

}  // namespace

const QImage& TitleBitmap() {
  // Loaded once. A file of any size other than 618 x 28 is ignored in favour of the drawn strip.
  // The RGB32 conversion gives the file's image the same format as the drawn one before
  // PrepareTitle paints on copies of it.
  static const QImage img = [] {
    const QImage f = ui::ReadImageFile(QString::fromStdString(AppFile("skin_title.bmp")));
    if (f.width() == kTitleWidth && f.height() == kTitleHeight) return f.convertToFormat(QImage::Format_RGB32);
    return DrawnTitle();
  }();
  return img;
}

QCursor HandCursor() {
  // Kept for the program's life, never destroyed after the application object.
  static const QCursor* cursor = [] {
    const QPixmap pm = ui::ReadPixmapFile(QString::fromStdString(AppFile("hand.png")));
    // The hot spot is at (6,1) of the pixmap; without the file, the standard pointing hand is
    // used.
    return pm.isNull() ? new QCursor(Qt::PointingHandCursor) : new QCursor(pm, 6, 1);
  }();
  return *cursor;
}

void SetMainWindow(QWidget* w) { MainWindowRef() = w; }
QWidget* MainWindow() { return MainWindowRef(); }

}  // namespace skin

// ---- data exchange ----

namespace {

// Accepts surrounding blanks, a sign only when isSigned, and at least one ASCII digit. The running
// value is checked after each digit against 4294967295, so the 64-bit total never overflows:
// "4294967296" fails, and in unsigned mode "+5" and "-1" fail on the sign. On failure out is left
// as it was.
bool ParseWhole(const QString& s, bool isSigned, int64_t* out) {
  QString t = s.trimmed();
  if (t.isEmpty()) return false;
  int i = 0;
  bool neg = false;
  if (isSigned && (t[0] == '-' || t[0] == '+')) {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i].unicode() - '0');
    if (v > 0xFFFFFFFFLL) return false;
  }
  *out = neg ? -v : v;
  return true;
}

// Line ends come back as LF for the edit control. Only CR LF pairs are folded, so a lone CR stays
// in the text.
QString FromCrLf(const std::string& gbkText) {
  QString t = gbk::ToUnicode(gbkText);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

}  // namespace

// Setting the flag first makes every later call of this pass return at once. The warning box is
// modal over the dialog; focus then goes back to the control, and a line edit's whole text is
// selected for retyping.
void DataExchange::Fail(QWidget* ctl, const QString& prompt) {
  m_bFailed = true;
  QString title = ui::ApplicationTitle();
  ui::MessageBox(m_pDlg, prompt, title, ui::MsgButtons::Ok, ui::MsgIcon::Warning);
  if (ctl) ctl->setFocus();
  if (auto* le = qobject_cast<QLineEdit*>(ctl)) le->selectAll();
}

// On load the field is written in decimal. On save, a failed parse shows the prompt and leaves
// value unchanged, and ParseWhole's cap makes the cast lossless.
void DataExchange::Text(QLineEdit* ctl, uint32_t& value) {
  if (m_bFailed) return;
  if (!m_bSaveAndValidate) {
    ctl->setText(QString::number(value));
    return;
  }
  int64_t v = 0;
  if (!ParseWhole(ctl->text(), false, &v)) return Fail(ctl, QStringLiteral("请输入一个正整数。"));
  value = static_cast<uint32_t>(v);
}

// ParseWhole accepts magnitudes up to 4294967295, so the int32 range is checked here: "3000000000"
// parses but fails, while "-2147483648" passes.
void DataExchange::Text(QLineEdit* ctl, int32_t& value) {
  if (m_bFailed) return;
  if (!m_bSaveAndValidate) {
    ctl->setText(QString::number(value));
    return;
  }
  int64_t v = 0;
  if (!ParseWhole(ctl->text(), true, &v) || v < INT32_MIN || v > INT32_MAX)
    return Fail(ctl, QStringLiteral("请键入一个整数。"));
  value = static_cast<int32_t>(v);
}

// Any field value other than 0 or 1 loads as the undecided state and is saved back as 2, so a
// field of 5 round-trips to 2.
void DataExchange::Check(QCheckBox* ctl, int32_t& value) {
  if (m_bFailed) return;
  if (!m_bSaveAndValidate) {
    ctl->setCheckState(value == 1 ? Qt::Checked : value == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    return;
  }
  Qt::CheckState s = ctl->checkState();
  value = s == Qt::Checked ? 1 : s == Qt::Unchecked ? 0 : 2;
}

// Loading goes through SetText, so a stored text longer than the input limit still shows in full.
// Saving encodes the CR LF form to GBK; a character GBK cannot hold fails the pass and leaves
// value as it was.
void DataExchange::Text(CBorderTextEdit* ctl, std::string& value) {
  if (m_bFailed) return;
  if (!m_bSaveAndValidate) {
    ctl->SetText(FromCrLf(value));
    return;
  }
  std::string out;
  if (!gbk::FromUnicode(ctl->CrLfText(), &out))
    return Fail(ctl, QStringLiteral("文本中含有无法保存的字符，请修改后再确定。"));
  value = out;
}

// On save this checks value as it stands at this call. It therefore only sees the new text when
// called after the Text exchange of the same control and field in DoDataExchange.
void DataExchange::MaxChars(CBorderTextEdit* ctl, const std::string& value, int maxBytes) {
  if (m_bFailed) return;
  if (!m_bSaveAndValidate) {
    ctl->SetLimitBytes(maxBytes);
    return;
  }
  if (static_cast<int>(value.size()) > maxBytes)
    Fail(ctl, QStringLiteral("请输入不超过 %1 个字符。").arg(maxBytes));
}

// ---- dialog ----

CSkinDialog::CSkinDialog(int templateId, QSize sizeDlu, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_nTemplateId(templateId) {
  // White window, base and button colours give the client and its controls the skin's white
  // ground. The size is fixed from the template's dialog units. Mouse tracking lets mouseMoveEvent
  // see the pointer with no button held, which the close-spot cursor needs.
  setFont(skin::DialogFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Button, Qt::white);
  setPalette(pal);
  setFixedSize(skin::Dlu(sizeDlu.width()), skin::Dlu(sizeDlu.height()));
  setMouseTracking(true);
  setModal(true);
}

CSkinDialog::~CSkinDialog() = default;

// exec returns the code given to done through EndDialog, OnOK or OnCancel.
int CSkinDialog::DoModal() { return exec(); }

void CSkinDialog::EndDialog(int result) { QDialog::done(result); }

bool CSkinDialog::UpdateData(bool saveAndValidate) {
  // A fresh DataExchange is made per call, so a failure in one pass does not block the next.
  DataExchange dx(this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

// Ends without any exchange, so the fields keep the values they had.
void CSkinDialog::OnCancel() { EndDialog(kIdCancel); }

bool CSkinDialog::IsCloseSpot(const QPoint& pos) const {
  return (skin::TitleHitTest(pos.x(), pos.y(), width()) & skin::kHitClose) != 0;
}

void CSkinDialog::OnOK() {
  // A failed check has already shown its prompt and focused the control; the dialog then stays
  // open.
  if (!UpdateData(true)) return;
  EndDialog(kIdOk);
}

bool CSkinDialog::OnInitDialog() {
  // Controls are filled before the window shows. The mask is taken from the fixed size, so it
  // matches the window for its whole life.
  UpdateData(false);
  raise();
  activateWindow();
  CentreOverOwner();
  setMask(skin::WindowRegion(width(), height()));
  return true;
}

void CSkinDialog::DoDataExchange(DataExchange&) {}

void CSkinDialog::PaintClient(QPainter&) {}

void CSkinDialog::CentreOverOwner() {
  // The owner is the parent's top-level window, or else the registered main window, and a dialog
  // never centres over itself. Without a screen, a 1024 x 768 area is assumed.
  QWidget* owner = parentWidget() ? parentWidget()->window() : skin::MainWindow();
  if (owner == this) owner = nullptr;
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  QRect centre = owner && owner->isVisible() ? owner->frameGeometry() : area;
  // A skinned owner's place comes from its own tracked origin, since Qt's frame geometry may lag
  // behind the window system.
  if (const auto* skinned = qobject_cast<const CSkinDialog*>(owner); skinned && owner->isVisible())
    centre = QRect(skinned->ScreenPos(nullptr, QPoint(0, 0)), owner->size());
  // Centres over the chosen rectangle, then clamps into the available area. With area
  // (0,0,1920,1080), an owner at (100,100) sized 400 x 300 and a 200 x 150 dialog: x = 600/2 - 100
  // = 200 and y = 500/2 - 75 = 175. A dialog wider than the area ends at its left edge, because
  // max is applied last.
  int x = (centre.left() + centre.left() + centre.width()) / 2 - width() / 2;
  int y = (centre.top() + centre.top() + centre.height()) / 2 - height() / 2;
  x = std::max(area.left(), std::min(x, area.left() + area.width() - width()));
  y = std::max(area.top(), std::min(y, area.top() + area.height() - height()));
  move(x, y);
}

// Reads the window's place on the screen from every pointer event the window system sends
// it: the event's screen position less its window position.
class CSkinDialog::OriginWatch : public QObject {
 public:
  explicit OriginWatch(CSkinDialog* dlg) : QObject(dlg), dlg_(dlg) {}
  // Installed on the native window, so it sees events as the window system delivers them;
  // returning false passes every event on unchanged.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        const auto* m = static_cast<QMouseEvent*>(e);
        dlg_->NoteOrigin((m->globalPosition() - m->position()).toPoint());
        break;
      }
      case QEvent::Enter: {
        const auto* m = static_cast<QEnterEvent*>(e);
        dlg_->NoteOrigin((m->globalPosition() - m->position()).toPoint());
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  CSkinDialog* dlg_;
};

void CSkinDialog::NoteOrigin(const QPoint& origin) {
  // Every pointer event overwrites the origin, and ScreenPos uses it from the first one on.
  m_ptOrigin = origin;
  m_bOriginKnown = true;
  QWindow* w = windowHandle();
  // Qt's idea is behind the window system's: have the window system tell it again. Not
  // while our own drag moves the window: its events may still tell the place before a move.
  if (w && !m_bDragging && w->geometry().topLeft() != origin) w->setPosition(origin);
}

// Until a pointer event has arrived, Qt's mapping is used. After that, a child's point is mapped
// into the dialog and offset by the recorded origin, so the result follows the window system's
// placement.
QPoint CSkinDialog::ScreenPos(const QWidget* child, const QPoint& local) const {
  const QWidget* c = child ? child : this;
  if (!m_bOriginKnown) return c->mapToGlobal(local);
  return m_ptOrigin + (c == this ? local : c->mapTo(this, local));
}

// OnInitDialog runs once, before the base class shows the window. The filter is added afterwards,
// once windowHandle() is non-null, and only once; the dialog, as its parent, deletes it.
void CSkinDialog::showEvent(QShowEvent* e) {
  if (!m_bInitDone) {
    m_bInitDone = true;
    OnInitDialog();
  }
  QDialog::showEvent(e);
  if (!m_pOriginWatch && windowHandle()) {
    m_pOriginWatch = new OriginWatch(this);
    windowHandle()->installEventFilter(m_pOriginWatch);
  }
}

// Called from the first paint: the client rectangle is fixed at that moment, and the caption is
// drawn into a private copy of the shared bitmap in 14-pixel bold white. A later setWindowTitle is
// not shown, since this runs only once.
void CSkinDialog::PrepareTitle() {
  m_rcClient = rect();
  m_titleImage = skin::TitleBitmap().copy();
  QPainter p(&m_titleImage);
  QFont f = font();
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  m_strCaption = windowTitle();
  p.drawText(QRect(16, 8, m_titleImage.width() - 16, m_titleImage.height() - 8),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_strCaption);
  m_bFirstPaint = false;
}

void CSkinDialog::paintEvent(QPaintEvent*) {
  if (m_bFirstPaint) PrepareTitle();
  QPainter p(this);
  const int w = m_rcClient.width(), h = m_rcClient.height();
  const QColor pens[4] = {QColor(0, 24, 156), QColor(0, 48, 198), QColor(0, 52, 222), QColor(90, 130, 222)};
  p.setBrush(Qt::white);
  // Four nested outlines, darkest outside, start 5 pixels down. The white brush fills each one, so
  // the whole client below the strip is white before PaintClient runs.
  for (int i = 0; i < 4; ++i) {
    // The rectangle (i, 5 + i, w - i, h - i), right and bottom exclusive.
    p.setPen(pens[i]);
    p.drawRect(i, 5 + i, w - 2 * i - 1, h - 5 - 2 * i - 1);
  }
  const int bw = m_titleImage.width(), bh = m_titleImage.height();
  // Draws a three-slice strip: the left 250 columns as they are, the middle columns 250 up to bw -
  // 52 stretched to w - 300 pixels, and the 50 columns before the bitmap's last two at the right
  // end. For w = 600 the 316 middle columns shrink to 300. At w of 300 or less the middle is
  // dropped, and below 300 the right slice overlaps the left.
  p.drawImage(QRect(0, 0, 250, bh), m_titleImage, QRect(0, 0, 250, bh));
  if (w - 300 > 0) p.drawImage(QRect(250, 0, w - 300, bh), m_titleImage, QRect(250, 0, bw - 302, bh));
  p.drawImage(QRect(w - 50, 0, 50, bh), m_titleImage, QRect(bw - 52, 0, 50, bh));
  PaintClient(p);
}

void CSkinDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const QPoint pt = e->position().toPoint();
    const int hit = skin::TitleHitTest(pt.x(), pt.y(), width());
    if (hit & skin::kHitDrag) {
      // The window system moves the window from where Qt believes the pointer is; while
      // that belief is behind, the drag follows the pointer's own screen positions.
      QWindow* wh = windowHandle();
      // The pointer's screen position less its window position is where the window system has the
      // window. A system move is tried only when Qt agrees; otherwise, or if the system move is
      // refused, the manual drag keeps the press offset.
      const bool placed = wh && wh->geometry().topLeft() == (e->globalPosition() - e->position()).toPoint();
      if (!placed || !wh->startSystemMove()) {
        m_bDragging = true;
        m_dragOffset = pt;
      }
    }
    // The drag and close ranges do not overlap, so a press does one or the other.
    if (hit & skin::kHitClose) OnCancel();
  }
  QDialog::mousePressEvent(e);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  // Manual drag: pressed at (40,10) with the pointer at screen (540,310), the window moves to
  // (500,300). It moves only while the left button is held.
  if (m_bDragging && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - m_dragOffset);
  // The hand is taken back only where it was set, so a derived dialog's own cursor stays.
  if (skin::TitleHitTest(pt.x(), pt.y(), width()) & skin::kHitClose) {
    setCursor(skin::HandCursor());
    m_bCloseCursor = true;
  } else if (m_bCloseCursor) {
    unsetCursor();
    m_bCloseCursor = false;
  }
  QDialog::mouseMoveEvent(e);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* e) {
  // Ends the manual drag started in mousePressEvent.
  if (e->button() == Qt::LeftButton) m_bDragging = false;
  QDialog::mouseReleaseEvent(e);
}
