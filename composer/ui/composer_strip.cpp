// The editor's page strip, page details and size limit.
#include <QPainter>

#include "composer_dlg.h"
#include "editor_rules.h"
#include "gbk.h"
#include "msgbox_dlg.h"
#include "page_details.h"
#include "page_strip.h"
#include "resources.h"
#include "skin_dialog.h"
#include "sound_length.h"

namespace {
// Runs the editor's page strip, which shows a window of slots onto the message's pages starting at
// m_nFirstPage, and the labels for the current page's sizes and sound. Choosing a slot, by its
// button or by a click in the strip, makes m_nFirstPage + slot the current page, stops any
// preview, shows that page and refreshes its details. Scrolling changes only m_nFirstPage and
// relabels the buttons; the highlight stays only while the current page is in view. Thumbnails
// live in m_thumbs, and PaintStrip draws them first and then the marks it reads from each page
// record. This constant is the colour passed with both sound-type bitmaps in ShowPageDetails.
constexpr uint32_t kGreen = 0x00FF00;

const char kTextMark[] = "[文字]";
const char kSoundMark[] = "[声音]";
const char kOtherMark[] = "[其他]";

// The marks' font: the largest size up to the strip's own at which both marks of a slot
// fit whole side by side (the Chinese fallback font is wider than Arial's own letters).
const QFont& MarkFont() {
  // Built once, on first use. Sizes are tried from 12 px down to 8 px, and the first size that
  // strip::MarksFit accepts is kept; if no size fits, the loop ends with the font left at 8 px.
  static const QFont font = [] {
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setWeight(QFont::Normal);
    for (int px = 12; px >= 8; --px) {
      f.setPixelSize(px);
      const QFontMetrics fm(f);
      if (strip::MarksFit(fm.horizontalAdvance(QString::fromUtf8(kTextMark)),
                          fm.horizontalAdvance(QString::fromUtf8(kSoundMark))))
        break;
    }
    return f;
  }();
  return font;
}

}  // namespace

// A click on the slot of the page that is already current returns at once, so it does not stop a
// running preview.
void CComposerDlg::OnPageButton(int slot) {
  if (m_nCurPage == m_nFirstPage + slot) return;
  HighlightPageButton(m_btnPage[static_cast<size_t>(slot)]);
  m_nCurPage = m_nFirstPage + slot;
  // The preview is stopped before the new page is shown, and the button is labelled "预览" again
  // further down.
  m_doc.StopPreview();
  m_doc.ShowPage(m_nCurPage);
  RefreshPage();
  m_btnPreview.setText(QStringLiteral("预览"));
  ShowPageDetails();
}

// Puts a button in the strip's normal scheme: black text on blue with an orange hover, white text
// on blue when focused, and the hand cursor.
void CComposerDlg::SetNormalButtonColors(CIconButton* b) {
  b->SetButtonColor(CIconButton::kFgHover, 0x000000);
  b->SetButtonColor(CIconButton::kFgOut, 0x000000);
  b->SetButtonColor(CIconButton::kBkHover, strip::kOrange);
  b->SetButtonColor(CIconButton::kBkOut, strip::kBlue);
  b->SetButtonColor(CIconButton::kFgFocus, 0xFFFFFF);
  b->SetButtonColor(CIconButton::kBkFocus, strip::kBlue);
  b->SetButtonCursor(res::kCurHand);
}

// Every slot is reset to normal first, so at most one button is highlighted. A null button leaves
// all of them normal, which RelabelPageButtons uses when the current page has scrolled out of
// view.
void CComposerDlg::HighlightPageButton(CIconButton* button) {
  for (CIconButton* b : m_btnPage) SetNormalButtonColors(b);
  if (!button) return;
  button->SetButtonColor(CIconButton::kBkHover, strip::kOrange);
  button->SetButtonColor(CIconButton::kBkOut, strip::kOrange);
  button->SetButtonColor(CIconButton::kFgFocus, 0xFFFFFF);
  button->SetButtonColor(CIconButton::kBkFocus, strip::kOrange);
  button->SetButtonCursor(res::kCurHand);
}

// The rule returns the new first page and reports through moved whether it changed. When it has
// not changed, for example at either end, there is no relabel and no repaint.
void CComposerDlg::ScrollPages(int (*rule)(int, bool*)) {
  bool moved = false;
  m_nFirstPage = rule(m_nFirstPage, &moved);
  if (!moved) return;
  RelabelPageButtons();
  update();
}

void CComposerDlg::OnScrollPagesLeft() { ScrollPages(strip::ScrollLeft); }

void CComposerDlg::OnScrollPagesRight() { ScrollPages(strip::ScrollRight); }

// Each label comes from strip::PageButtonLabel, converted from GBK. SlotOfPage is negative when
// the current page lies outside the window, and then no button is highlighted.
void CComposerDlg::RelabelPageButtons() {
  for (int s = 0; s < strip::kSlots; ++s)
    m_btnPage[static_cast<size_t>(s)]->setText(gbk::ToUnicode(strip::PageButtonLabel(m_nFirstPage + s)));
  const int slot = strip::SlotOfPage(m_nCurPage, m_nFirstPage);
  HighlightPageButton(slot >= 0 ? m_btnPage[static_cast<size_t>(slot)] : nullptr);
}

// Ignored while the converter is busy. The hand cursor is set for any column from ClickColumn that
// is not negative, but only columns below kSlots select a page.
void CComposerDlg::OnLButtonDown(const QPoint& pt) {
  if (ConverterBusy()) return;
  const int c = strip::ClickColumn(pt.x(), pt.y());
  if (c < 0) return;
  setCursor(skin::HandCursor());
  if (c < strip::kSlots) OnPageButton(c);
}

// The hand cursor is set on each move inside the zone. m_bStripCursor makes the cursor get unset
// only once on the way out, so the dialog's cursor is not reset on every other move.
void CComposerDlg::OnMouseMove(const QPoint& pt) {
  if (strip::InClickZone(pt.x(), pt.y())) {
    setCursor(skin::HandCursor());
    m_bStripCursor = true;
  } else if (m_bStripCursor) {
    unsetCursor();
    m_bStripCursor = false;
  }
}

// The picture's path is the page's picture name resolved through WorkFile. A name with no
// extension gets no thumbnail and leaves overBudget false. Both the thumbnail rectangle and the
// band of marks are repainted.
bool CComposerDlg::MakeThumbnail(int page) {
  const std::string path = m_doc.WorkFile(m_doc.Page(page).Name(PageRecord::kPicture));
  const std::string ext = GetFileExtension(path);
  auto& thumb = m_thumbs[static_cast<size_t>(page)];
  thumb.reset();  // its pixels go back to the budget first
  bool overBudget = false;
  if (!ext.empty())
    thumb = m_thumbMaker.Make(path, ImageTypeFromExt(ext), strip::kThumbW, strip::kThumbH, &overBudget);
  const strip::Rect r = strip::ThumbnailRepaint(page, m_nFirstPage);
  // A QRect built from two points includes both corners, so subtracting 1 treats the right and
  // bottom edges from ThumbnailRepaint as exclusive.
  update(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
  // The marks reach past that rectangle, into the gap before the next slot.
  const int slot = page - m_nFirstPage;
  // The band runs one slot pitch wide, from the top of the other-mark row down to the bottom of
  // one line of the mark font on the text-mark row.
  update(QRect(strip::SlotX(slot), strip::kOtherMarkY, strip::kSlotPitch,
               strip::kTextMarkY - strip::kOtherMarkY + QFontMetrics(MarkFont()).height()));
  return overBudget;
}

// All thumbnails are dropped before any is made again, so the whole budget is free, and pages from
// 0 upward claim it in order. Every page that went over the budget is gathered and reported in a
// single message.
void CComposerDlg::MakeAllThumbnails() {
  for (int p = 0; p < kMaxPages; ++p) m_thumbs[static_cast<size_t>(p)].reset();
  QStringList pages;
  for (int p = 0; p < kMaxPages; ++p)
    if (MakeThumbnail(p)) pages << PageLabel(p);
  TellThumbnailsOverBudget(pages);
}

void CComposerDlg::TellThumbnailsOverBudget(const QStringList& pages) {
  // An empty list shows no message.
  if (pages.isEmpty()) return;
  ShowMessageBox(QStringLiteral("%1的图片超出了缩略图可用的总量，胶片条中不显示缩略图。")
                     .arg(PageListText(pages, QStringLiteral("帧"))),
                 0, MsgBoxTitle());
}

void CComposerDlg::PaintStrip(QPainter& dc) {
  const QFont& font = MarkFont();
  // The painter state is saved here and restored at the end, so the mark font and the opaque white
  // background do not carry into the rest of the client painting.
  dc.save();
  dc.setFont(font);
  dc.setPen(Qt::black);
  dc.setBackground(Qt::white);
  dc.setBackgroundMode(Qt::OpaqueMode);
  const QFontMetrics fm(font);
  // The sound mark is placed from the measured width of the text mark, so the two sit side by side
  // on one row.
  const int soundX = strip::SoundMarkX(fm.horizontalAdvance(QString::fromUtf8(kTextMark)));
  // Every thumbnail first, then the marks: no thumbnail covers the end of its neighbour's marks.
  for (int s = 0; s < strip::kSlots; ++s)
    if (const auto& thumb = m_thumbs[static_cast<size_t>(m_nFirstPage + s)])
      thumb->Draw(dc, strip::SlotX(s), strip::kThumbY, strip::kThumbW, strip::kThumbH);
  for (int s = 0; s < strip::kSlots; ++s) {
    const int x = strip::SlotX(s);
    const PageRecord& rec = m_doc.Page(m_nFirstPage + s);
    auto mark = [&](int mx, int my, const char* text) {
      // drawText takes a baseline point, so the ascent is added to put the top of the mark at my.
      dc.drawText(QPoint(mx, my + fm.ascent()), QString::fromUtf8(text));
    };
    // A mark is drawn for each non-empty part name. The text and sound marks share the text-mark
    // row, and the kFifth part's mark goes on its own row.
    if (!rec.Name(PageRecord::kText).empty()) mark(x, strip::kTextMarkY, kTextMark);
    if (!rec.Name(PageRecord::kSound).empty()) mark(x + soundX, strip::kTextMarkY, kSoundMark);
    if (!rec.Name(PageRecord::kFifth).empty()) mark(x, strip::kOtherMarkY, kOtherMark);
  }
  dc.restore();
}

void CComposerDlg::ShowPageDetails() {
  // The document is given the current page before the details are computed from it.
  m_doc.m_nCurPage = m_nCurPage;
  const editor::PageDetails d = editor::ComputePageDetails(m_doc, m_nCurPage);
  m_lblPictureSize.setText(d.picturePresent ? QStringLiteral("%1K").arg(d.pictureK) : QStringLiteral("0K"));
  QString soundLabel = QStringLiteral("0K");
  if (d.soundPresent) {
    soundLabel = QStringLiteral("%1K").arg(d.soundK);
    const int bitmap = d.soundIsAmr ? res::kBmpSoundAmr : res::kBmpSoundOther;
    m_btnSoundType.SetButtonBitmaps(bitmap, kGreen, bitmap, kGreen);
    m_btnSoundType.show();
    m_btnSoundType.raise();
    m_lblSoundLength.setText(QStringLiteral("%1秒").arg(editor::LengthLabelSeconds(d.soundMs)));
  } else {
    m_btnSoundType.hide();
    m_lblSoundLength.setText(QStringLiteral("0秒"));
  }
  m_lblSoundSize.setText(soundLabel);
  // m_nTotalSize keeps the raw total, while the label shows the total as TotalLabelK turns it.
  m_nTotalSize = d.totalK;
  m_lblTotal.setText(QStringLiteral("%1K").arg(editor::TotalLabelK(d.totalK)));
}

void CComposerDlg::CheckSingleSoundPage() {
  int first = -1;
  // Returns unless exactly one page has content and that page names a sound. Only in that case is
  // the document marked modified.
  if (editor::CountContentPages(m_doc, &first) != 1) return;
  PageRecord& page = m_doc.Page(first);
  const std::string sound = page.Name(PageRecord::kSound);
  if (sound.empty()) return;
  // The length is measured as the details measure it; the page keeps its own play time.
  sound::MeasureSoundMs(m_doc.WorkFile(sound));
  m_doc.m_bModified = 1;
}
