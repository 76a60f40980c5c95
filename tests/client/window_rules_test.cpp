// Rules every client window keeps: buttons take their clicks, outside text is plain,
// pages change only through the side buttons, passwords echo "*", typed numbers start in
// the memo, and the date pickers show their whole text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <string>
#include <vector>

#include "TForm1.h"
#include "TForm16.h"
#include "TForm2.h"
#include "TForm4.h"
#include "forms.h"
#include "msgbox.h"
#include "suite_app.h"
#include "test_support.h"

namespace {

// Every client window, created once as at start.
std::vector<QWidget*> Windows() {
  static std::vector<QWidget*> windows = [] {
    testsupport::App();
    static ui::ScriptedMessages background;  // the missing number database, and so on
    ui::LoadChineseTranslation();
    CreateAllForms();
    Form1->Timer1->SetEnabled(false);  // no notice check
    std::vector<QWidget*> all;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isWindow() && !w->inherits("QMenu")) all.push_back(w);
    return all;
  }();
  return windows;
}

QString Describe(const QWidget* w) {
  // Gives the class name, then the text in quotes: a button's whole text, a label's first 20
  // characters, and empty quotes for any other widget, so a finding can be told apart in the
  // failure list.
  QString text;
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text().left(20);
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1String(" \"") + text + QLatin1Char('"');
}

// Buttons under root whose area, or part of it, another control takes the clicks of.
std::vector<std::string> CoveredButtons(QWidget* root) {
  std::vector<std::string> found;
  // Buttons hidden within root, or in another window, are skipped; each remaining button yields at
  // most one finding, at the first covered point, because the loops stop once reported is set.
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(root) || b->window() != root->window()) continue;
    const QRect area(b->mapTo(root, QPoint(0, 0)), b->size());
    QWidget* reported = nullptr;
    // Samples a 3-pixel grid kept one pixel inside the button's edges (QRect::bottom() and right()
    // are the last pixel), so neighbours that only touch the border are not reported.
    for (int y = area.top() + 1; y < area.bottom() && !reported; y += 3) {
      for (int x = area.left() + 1; x < area.right() && !reported; x += 3) {
        if (!root->rect().contains(x, y)) continue;
        QWidget* at = root->childAt(x, y);
        // The button itself or one of its own children under the point is fine; anything else, or
        // root when childAt finds no child, takes the click.
        if (at == b || (at && b->isAncestorOf(at))) continue;
        reported = at ? at : root;
        found.push_back((Describe(b) + QLatin1String(" under ") + Describe(reported) +
                         QStringLiteral(" at %1,%2").arg(x).arg(y))
                            .toStdString());
      }
    }
  }
  return found;
}

TEST(WindowRules, NoControlTakesTheClicksOfAButton) {
  Windows();
  std::vector<std::string> covered;
  Form2->show();
  // Each page is made current and events processed before it is checked, since only the current
  // page's buttons are visible to it.
  for (int i = 0; i < Form2->PageControl1->count(); ++i) {
    Form2->PageControl1->setCurrentIndex(i);
    QApplication::processEvents();
    QWidget* page = Form2->PageControl1->widget(i);
    for (const std::string& c : CoveredButtons(page))
      covered.push_back(Form2->PageControl1->tabText(i).toStdString() + ": " + c);
  }
  Form2->hide();
  for (QWidget* w : Windows()) {
    if (w == Form2) continue;
    for (const std::string& c : CoveredButtons(w)) covered.push_back(w->windowTitle().toStdString() + ": " + c);
  }
  // The side buttons too.
  for (const std::string& c : CoveredButtons(Form2))
    if (c.find("QTabBar") == std::string::npos) covered.push_back("main window: " + c);
  // Comparing with an empty list prints every finding on failure.
  EXPECT_EQ(covered, std::vector<std::string>{});
}

TEST(WindowRules, EveryLabelShowsPlainText) {
  std::vector<std::string> rich;
  for (QWidget* w : Windows())
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->textFormat() != Qt::PlainText) rich.push_back(w->windowTitle().toStdString() + ": " + Describe(l).toStdString());
  EXPECT_EQ(rich, std::vector<std::string>{});
}

TEST(WindowRules, PagesChangeOnlyThroughTheSideButtons) {
  Windows();
  Form2->Label6->setText(QStringLiteral("3"));
  Form2->show();
  // Button2Click must first land on TabSheet3, the page every key below is checked against.
  Form2->Button2Click();
  ASSERT_EQ(Form2->PageControl1->currentWidget(), Form2->TabSheet3);
  // Checking CheckBox1 and enabling Edit1 make the field a live target for the keys, as it would
  // be in use.
  Form2->CheckBox1->setChecked(true);
  Form2->Edit1->setEnabled(true);
  struct Key {
    int key;
    Qt::KeyboardModifiers mods;
  } keys[] = {{Qt::Key_Tab, Qt::ControlModifier},
              {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
              {Qt::Key_PageDown, Qt::ControlModifier},
              {Qt::Key_PageUp, Qt::ControlModifier}};
  ui::ScriptedMessages msgs;  // leaving the verification field may check it
  // Each target gets the usual tab-switching shortcuts (Ctrl+Tab, Ctrl+Shift+Backtab,
  // Ctrl+PageDown, Ctrl+PageUp) as a press and a release, and after every one the page must still
  // be TabSheet3.
  for (QWidget* target : std::vector<QWidget*>{Form2->PageControl1, Form2->TabSheet3, Form2->Edit1, Form2->ListBox1,
                                                Form2->Memo1}) {
    for (const Key& k : keys) {
      QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, k.key, k.mods);
      QApplication::sendEvent(target, &release);
      EXPECT_EQ(Form2->PageControl1->currentWidget(), Form2->TabSheet3)
          << Describe(target).toStdString() << " key " << k.key;
    }
  }
  Form2->Button1Click();
  EXPECT_EQ(Form2->PageControl1->currentWidget(), Form2->TabSheet2) << "the side buttons still switch";
  Form2->hide();
  // The label is cleared and the window hidden so later tests find Form2 as Windows() left it.
  Form2->Label6->clear();
}

TEST(WindowRules, PasswordsEchoAsStars) {
  Windows();
  // Each of the four characters must echo as one star, so "pa55" shows as "****"; the field is
  // cleared afterwards.
  for (QLineEdit* e : {Form1->Edit2, Form16->Edit2, Form16->Edit3, Form16->Edit4}) {
    e->setText(QStringLiteral("pa55"));
    EXPECT_EQ(e->displayText(), QStringLiteral("****"));
    e->clear();
  }
}

TEST(WindowRules, TypedNumbersStartInTheMemo) {
  Windows();
  // The second round shows the window again after Button1 held the focus when it was hidden, so
  // Memo1 must get the focus on each showing, not just the first.
  for (int round = 0; round < 2; ++round) {
    Form4->show();
    QApplication::processEvents();
    EXPECT_EQ(Form4->focusWidget(), static_cast<QWidget*>(Form4->Memo1)) << "round " << round;
    Form4->Button1->setFocus();  // as after a click on "确定"
    Form4->hide();
  }
}

TEST(WindowRules, DatePickersShowTheirWholeTextInChinese) {
  Windows();
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
  for (QDateTimeEdit* d : {Form2->DateTimePicker1, Form2->DateTimePicker2}) {
    // A width below the size hint would cut off part of the picker's text.
    EXPECT_GE(d->width(), d->sizeHint().width()) << d->text().toStdString();
    EXPECT_EQ(d->locale().language(), QLocale::Chinese);
  }
}

}  // namespace
