#pragma once
// The skinned base of every composer window: a frameless dialog that paints its own
// title strip, frame and white background, drags by its title and closes by the hot
// spot at the strip's right end.
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <string>

#include "input_drop.h"

class QCheckBox;
class QCursor;
class QLineEdit;
class QPainter;
class CBorderTextEdit;

// Dialog results, numbered as the class library numbers them.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

namespace skin {

// The skin's shared colour: button frame, check box, edit frames, group box frame.
constexpr uint32_t kSkinRgb = 0x8CAAE6;  // RGB(140,170,230)

// Dialog units of the 9-point template font to pixels (1.5 pixels per unit both ways,
// rounded half away from zero).
int Dlu(int units);
QRect DluRect(int x, int y, int w, int h);

// The 12-pixel dialog font.
QFont DialogFont();

// Title strip geometry.
constexpr int kTitleWidth = 618;
constexpr int kTitleHeight = 28;
// Hit test of a left click at client (x, y) in a window w pixels wide.
enum TitleHit { kHitNone = 0, kHitDrag = 1, kHitClose = 2 };
int TitleHitTest(int x, int y, int w);

// The window outline: the rectangle less three pixels' worth at each top corner.
QRegion WindowRegion(int w, int h);

// The title strip bitmap (618 x 28) and the hand cursor, read from the composer's folder;
// drawn in code when the file is missing.
const QImage& TitleBitmap();
QCursor HandCursor();

// The window a parentless dialog centres over (the editor, once it runs).
void SetMainWindow(QWidget* w);
QWidget* MainWindow();

}  // namespace skin

class CSkinDialog;

// The data exchange between a dialog's controls and its fields. On a failed check the
// framework's standard prompt is shown, the focus goes to the control, and every later
// exchange of the same pass is skipped.
class DataExchange {
 public:
  DataExchange(CSkinDialog* dlg, bool saveAndValidate) : m_pDlg(dlg), m_bSaveAndValidate(saveAndValidate) {}
  bool Failed() const { return m_bFailed; }
  bool Saving() const { return m_bSaveAndValidate; }

  void Text(QLineEdit* ctl, uint32_t& value);  // unsigned whole number
  void Text(QLineEdit* ctl, int32_t& value);   // signed whole number
  void Check(QCheckBox* ctl, int32_t& value);  // 0 unchecked, 1 checked, 2 undecided
  // Multi-line text as GBK bytes with CR LF line ends.
  void Text(CBorderTextEdit* ctl, std::string& value);
  // At most maxBytes GBK bytes: on load the control is limited, on save a longer text fails.
  void MaxChars(CBorderTextEdit* ctl, const std::string& value, int maxBytes);

  void Fail(QWidget* ctl, const QString& prompt);

 private:
  CSkinDialog* m_pDlg;
  bool m_bSaveAndValidate;
  bool m_bFailed = false;
};

class CSkinDialog : public QDialog, public ui::OwnCloseControl {
  Q_OBJECT
 public:
  // sizeDlu: the template's size in dialog units.
  CSkinDialog(int templateId, QSize sizeDlu, QWidget* parent = nullptr);
  ~CSkinDialog() override;

  int TemplateId() const { return m_nTemplateId; }
  // Runs the dialog modally: kIdOk, kIdCancel, or what EndDialog was given.
  int DoModal();
  void EndDialog(int result);
  // Controls -> fields (true) or fields -> controls (false); false when a check failed.
  bool UpdateData(bool saveAndValidate = true);

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

  // Reached by the title strip's close spot, Escape and the Cancel button.
  virtual void OnCancel();
  // The title strip's close spot: during a wait a press there asks to close the window.
  bool IsCloseSpot(const QPoint& pos) const override;

  // Where a point of a child (or of the dialog) shows on the screen, from where the window
  // system placed the window: the pointer events' screen and window positions tell it. Qt's
  // own idea can be wrong under a window manager until the window is first moved.
  QPoint ScreenPos(const QWidget* child, const QPoint& local) const;
  // Exchanges and validates, then ends with kIdOk.
  virtual void OnOK();

 protected:
  // Runs once before the window is first shown; derived dialogs call it first and then
  // set their caption.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  // Derived dialogs draw their own content here, after the chrome.
  virtual void PaintClient(QPainter& dc);

  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void PrepareTitle();
  void CentreOverOwner();
  // Takes in where the window system shows the window, from a pointer event to it.
  void NoteOrigin(const QPoint& origin);
  class OriginWatch;

  int m_nTemplateId;
  int m_nTitleBitmapId = 136;
  bool m_bFirstPaint = true;
  bool m_bInitDone = false;
  QString m_strCaption;
  QRect m_rcClient;
  QImage m_titleImage;  // the title bitmap with the caption drawn into it
  bool m_bDragging = false;
  bool m_bCloseCursor = false;
  QPoint m_dragOffset;
  QPoint m_ptOrigin;  // the window's top left on the screen, from the last pointer event
  bool m_bOriginKnown = false;
  OriginWatch* m_pOriginWatch = nullptr;
};
