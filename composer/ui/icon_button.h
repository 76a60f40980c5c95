#pragma once
// The composer's flat push button: a bitmap with a transparent colour, or a centred text,
// on a background that follows the button's state; a thin 3-D border while hovered or pressed.
#include <QImage>
#include <QPushButton>

#include <array>
#include <cstdint>

class CIconButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CIconButton(QWidget* parent = nullptr);
  CIconButton(const QString& text, QWidget* parent);

  // Colour slots (COLORREF, 0x00BBGGRR).
  enum Slot { kBkHover = 0, kFgHover = 1, kBkOut = 2, kFgOut = 3, kBkFocus = 4, kFgFocus = 5, kSlotCount = 6 };

  // Bitmap resources for image 0 (hovered or pressed) and image 1 (otherwise; 0 for none),
  // each with the colour that shows the background. 0 done (a missing resource leaves no
  // image), 1 a bitmap could not be read, 2 no mask could be made.
  int SetButtonBitmaps(int id0, uint32_t transparent0, int id1, uint32_t transparent1);
  // The same from images in memory (resources already loaded).
  int SetButtonImages(const QImage& image0, uint32_t transparent0, const QImage& image1, uint32_t transparent1);
  // 0, or 3 for a slot of 6 or more (nothing changes).
  int SetButtonColor(int slot, uint32_t colour, bool repaint = true);
  uint32_t ButtonColor(int slot) const { return m_colors[static_cast<size_t>(slot)]; }
  // A cursor resource, or 0 for none. 0, or 1 when it could not be loaded.
  int SetButtonCursor(int cursorId, bool repaint = true);
  bool HasButtonCursor() const { return m_bHasCursor; }
  int SetDrawBorder(bool draw, bool repaint = true);
  // The background becomes the parent's pixels under the button.
  void SetTransparent(bool repaint = true);

  bool Hovered() const { return m_bHover; }
  bool Transparent() const { return m_bTransparent; }
  bool DrawsBorder() const { return m_bDrawBorder; }
  // The drawable form of image i (transparent pixels cleared) and its mask (1 = background).
  const QImage& Image(int i) const { return m_images[static_cast<size_t>(i)].image; }
  const QImage& Mask(int i) const { return m_images[static_cast<size_t>(i)].mask; }

  // Makes the mask of an image: 1 where it has the transparent colour. The image's own
  // pixels there are set to black.
  static bool MakeMask(QImage* image, uint32_t transparent, QImage* mask);

 protected:
  virtual int DrawBackground(QPainter& dc, const QRect& r);
  virtual int DrawBorder(QPainter& dc, const QRect& r);

  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  struct Img {
    QImage image;  // ARGB: transparent pixels have alpha 0
    QImage mask;
    uint32_t transparent = 0;
  };
  void ClearImages();
  void EndHover();

  bool m_bHover = false;
  bool m_bTransparent = false;
  bool m_bDrawBorder = true;
  bool m_bHasCursor = false;
  std::array<uint32_t, kSlotCount> m_colors{};
  std::array<Img, 2> m_images;
};

// COLORREF (0x00BBGGRR) to a colour and back.
QColor FromColorRef(uint32_t c);
uint32_t ToColorRef(const QColor& c);
