// The editor's page strip, page details and size limit.
#include <QPainter>

#include "composer_dlg.h"
#include "editor_rules.h"
#include "gbk.h"
#include "page_details.h"
#include "page_strip.h"
#include "resources.h"
#include "skin_dialog.h"
#include "sound_length.h"

namespace {
constexpr uint32_t kGreen = 0x00FF00;
}

void CComposerDlg::OnPageButton(int slot) {
  if (m_nCurPage == m_nFirstPage + slot) return;
  HighlightPageButton(m_btnPage[static_cast<size_t>(slot)]);
  m_nCurPage = m_nFirstPage + slot;
  m_doc.StopPreview();
  m_doc.ShowPage(m_nCurPage);
  RefreshPage();
  m_btnPreview.setText(QStringLiteral("预览"));
  ShowPageDetails();
}

void CComposerDlg::SetNormalButtonColors(CIconButton* b) {
  b->SetButtonColor(CIconButton::kFgHover, 0x000000);
  b->SetButtonColor(CIconButton::kFgOut, 0x000000);
  b->SetButtonColor(CIconButton::kBkHover, strip::kOrange);
  b->SetButtonColor(CIconButton::kBkOut, strip::kBlue);
  b->SetButtonColor(CIconButton::kFgFocus, 0xFFFFFF);
  b->SetButtonColor(CIconButton::kBkFocus, strip::kBlue);
  b->SetButtonCursor(res::kCurHand);
}

void CComposerDlg::HighlightPageButton(CIconButton* button) {
  for (CIconButton* b : m_btnPage) SetNormalButtonColors(b);
  if (!button) return;
  button->SetButtonColor(CIconButton::kBkHover, strip::kOrange);
  button->SetButtonColor(CIconButton::kBkOut, strip::kOrange);
  button->SetButtonColor(CIconButton::kFgFocus, 0xFFFFFF);
  button->SetButtonColor(CIconButton::kBkFocus, strip::kOrange);
  button->SetButtonCursor(res::kCurHand);
}

void CComposerDlg::ScrollPages(int (*rule)(int, bool*)) {
  bool moved = false;
  m_nFirstPage = rule(m_nFirstPage, &moved);
  if (!moved) return;
  RelabelPageButtons();
  update();
}

void CComposerDlg::OnScrollPagesLeft() { ScrollPages(strip::ScrollLeft); }

void CComposerDlg::OnScrollPagesRight() { ScrollPages(strip::ScrollRight); }

void CComposerDlg::RelabelPageButtons() {
  for (int s = 0; s < strip::kSlots; ++s)
    m_btnPage[static_cast<size_t>(s)]->setText(gbk::ToUnicode(strip::PageButtonLabel(m_nFirstPage + s)));
  const int slot = strip::SlotOfPage(m_nCurPage, m_nFirstPage);
  HighlightPageButton(slot >= 0 ? m_btnPage[static_cast<size_t>(slot)] : nullptr);
}

void CComposerDlg::OnLButtonDown(const QPoint& pt) {
  if (ConverterBusy()) return;
  const int c = strip::ClickColumn(pt.x(), pt.y());
  if (c < 0) return;
  setCursor(skin::HandCursor());
  if (c < strip::kSlots) OnPageButton(c);
}

void CComposerDlg::OnMouseMove(const QPoint& pt) {
  if (strip::InClickZone(pt.x(), pt.y())) {
    setCursor(skin::HandCursor());
    m_bStripCursor = true;
  } else if (m_bStripCursor) {
    unsetCursor();
    m_bStripCursor = false;
  }
}

void CComposerDlg::MakeThumbnail(int page) {
  const std::string path = m_doc.WorkFile(m_doc.Page(page).Name(PageRecord::kPicture));
  const std::string ext = GetFileExtension(path);
  auto& thumb = m_thumbs[static_cast<size_t>(page)];
  if (ext.empty()) {
    thumb.reset();
  } else {
    thumb = std::make_unique<imaging::Picture>(path, ImageTypeFromExt(ext));
    if (!thumb->IsValid()) thumb.reset();
  }
  const strip::Rect r = strip::ThumbnailRepaint(page, m_nFirstPage);
  update(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
}

void CComposerDlg::MakeAllThumbnails() {
  for (int p = 0; p < kMaxPages; ++p) {
    m_thumbs[static_cast<size_t>(p)].reset();
    MakeThumbnail(p);
  }
}

void CComposerDlg::PaintStrip(QPainter& dc) {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  dc.save();
  dc.setFont(font);
  dc.setPen(Qt::black);
  dc.setBackground(Qt::white);
  dc.setBackgroundMode(Qt::OpaqueMode);
  const QFontMetrics fm(font);
  for (int s = 0; s < strip::kSlots; ++s) {
    const int x = strip::SlotX(s);
    const int p = m_nFirstPage + s;
    if (const auto& thumb = m_thumbs[static_cast<size_t>(p)])
      thumb->Draw(dc, x, strip::kThumbY, strip::kThumbW, strip::kThumbH);
    const PageRecord& rec = m_doc.Page(p);
    auto mark = [&](int mx, int my, const char* text) {
      dc.drawText(QPoint(mx, my + fm.ascent()), QString::fromUtf8(text));
    };
    if (!rec.Name(PageRecord::kText).empty()) mark(x, strip::kTextMarkY, "[文字]");
    if (!rec.Name(PageRecord::kSound).empty()) mark(x + strip::kSoundMarkDx, strip::kTextMarkY, "[声音]");
    if (!rec.Name(PageRecord::kFifth).empty()) mark(x, strip::kOtherMarkY, "[其他]");
  }
  dc.restore();
}

void CComposerDlg::ShowPageDetails() {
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
  m_nTotalSize = d.totalK;
  m_lblTotal.setText(QStringLiteral("%1K").arg(editor::TotalLabelK(d.totalK)));
}

void CComposerDlg::CheckSingleSoundPage() {
  int first = -1;
  if (editor::CountContentPages(m_doc, &first) != 1) return;
  PageRecord& page = m_doc.Page(first);
  const std::string sound = page.Name(PageRecord::kSound);
  if (sound.empty()) return;
  // The length is measured as the details measure it; the page keeps its own play time.
  sound::MeasureSoundMs(m_doc.WorkFile(sound));
  m_doc.m_bModified = 1;
}
