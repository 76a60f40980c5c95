/*
 * Builds and fills the two-column phrase tables and reads phrases back from them. Fill keeps each
 * phrase's GBK bytes on its column-1 item under kPhraseRole and shows at most kShownChars
 * converted characters of it. PhraseAt and Selected return those stored bytes, not the shown text.
 * ReadPhrases loads a phrase file through phrases::ReadFile and splits it with phrases::PhrasesOf.
 */
#include "phrase_view.h"

#include <QHeaderView>
#include <QTableWidget>

#include "gbk.h"
#include "phrases.h"
#include "recipient_batch.h"
#include "window_util.h"

namespace phraseview {

namespace {

// What a row shows of a phrase at most; the row keeps all of it.
constexpr int kShownChars = 500;
// The role under which a column-1 item keeps its phrase's bytes.
constexpr int kPhraseRole = Qt::UserRole;

}  // namespace

QTableWidget* MakeList(QWidget* parent, int firstColumnWidth) {
  auto* list = new QTableWidget(0, 2, parent);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setShowGrid(true);
  list->setWordWrap(false);
  list->horizontalHeader()->hide();
  list->verticalHeader()->hide();
  // Every row is 20 px high.
  list->verticalHeader()->setDefaultSectionSize(20);
  list->setColumnWidth(0, firstColumnWidth);
  list->horizontalHeader()->setStretchLastSection(true);
  return list;
}

void Fill(QTableWidget* list, const std::vector<std::string>& phrases, bool trimmed) {
  list->clearContents();
  list->setRowCount(static_cast<int>(phrases.size()));
  for (int row = 0; row < static_cast<int>(phrases.size()); ++row) {
    const std::string& p = phrases[static_cast<size_t>(row)];
    // When trimmed, the stored bytes are the trimmed ones too, so PhraseAt returns the trimmed
    // phrase.
    const std::string shown = trimmed ? TrimEntry(p) : p;
    auto* icon = new QTableWidgetItem();
    auto* text = new QTableWidgetItem(gbk::ToUnicode(shown).left(kShownChars));
    text->setData(kPhraseRole, QByteArray(shown.data(), static_cast<int>(shown.size())));
    list->setItem(row, 0, icon);
    list->setItem(row, 1, text);
  }
}

bool PhraseAt(const QTableWidget* list, int row, std::string* phrase) {
  // A negative row, which Selected passes when nothing is selected, gives false and leaves phrase
  // untouched.
  const QTableWidgetItem* item = row >= 0 ? list->item(row, 1) : nullptr;
  if (!item) return false;
  phrase->assign(item->data(kPhraseRole).toByteArray().toStdString());
  return true;
}

bool Selected(const QTableWidget* list, std::string* phrase) {
  int first = -1;
  // selectedRows is not in list order, so the smallest row is kept; with rows 5 and 2 selected,
  // the result is row 2.
  for (const QModelIndex& i : list->selectionModel()->selectedRows())
    if (first < 0 || i.row() < first) first = i.row();
  return PhraseAt(list, first, phrase);
}

std::vector<std::string> ReadPhrases(const std::string& path, bool quiet) {
  std::string file, error;
  if (phrases::ReadFile(path, &file, &error) != phrases::Read::Ok) {
    // On a failed read the list is empty, and the error is shown only when not quiet.
    if (!quiet) ui::ShowGeneralError(QStringLiteral("无法读取短语文件：") + QString::fromLocal8Bit(error));
    return {};
  }
  return phrases::PhrasesOf(file);
}

}  // namespace phraseview
