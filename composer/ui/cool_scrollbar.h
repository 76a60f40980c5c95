#pragma once
// A scroll bar that offers itself and each of its parts to a custom-draw handler first,
// as the scroll-bar kit does; a part the handler does not take is drawn by the style.
#include <QImage>
#include <QScrollBar>

#include <functional>

#include "skin_controls.h"

class CCoolScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  static constexpr int kCustomDraw = -4095;
  static constexpr int kPrePaint = 1, kItemPrePaint = 0x10001;
  // Kit item codes.
  enum Item { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumb = 5 };

  CCoolScrollBar(Qt::Orientation orientation, int controlId, QWidget* parent = nullptr);
  int ControlId() const { return m_nId; }
  // Receives (control id, code, record); 4 skips the default drawing, 0 keeps it.
  std::function<int(int, int, const skin::ScrollBarDraw&)> customDraw;

  // The part under a point (kit item code), -1 for none.
  int ItemAt(const QPoint& pt) const;
  // The kit's bar size: 9 pixels across.
  QSize sizeHint() const override;
  static constexpr int kBarSize = 9;

  // The kit's styles: 0 normal, 1 flat (parts the handler leaves are drawn without bevels).
  enum Style { kNormal = 0, kFlat = 1 };
  void SetStyle(int style);
  int BarStyle() const { return m_nStyle; }
  // The thumb is never shorter than this, however long the text.
  void SetMinThumbSize(int pixels);
  int MinThumbSize() const { return m_nMinThumb; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void DrawFlatPart(QPainter& p, const QRect& r, int item, bool pressed) const;

  int m_nId;
  int m_nHot = -1;
  int m_nStyle = kNormal;
  int m_nMinThumb = 0;  // 0: the style's own
};

// The skin picture the editor's text pane draws from, laid out as ScrollSkinRect gives.
const QImage& ScrollSkinImage();
