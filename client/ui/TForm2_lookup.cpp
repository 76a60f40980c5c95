// Number-search page: where a mobile number or an area code belongs, and the segments of
// a city, from the number database and the city list.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>

#include "TForm2.h"
#include "digit_keys.h"
#include "gbk.h"
#include "msgbox.h"
#include "number_db.h"
#include "number_lookup.h"
#include "suite_app.h"
#include "window_util.h"

namespace {

// Builds the number-search tab and answers its three look-ups against the number database
// ADOConnection1. A typed mobile number or area code is first converted to GBK, then passed to the
// lookup functions, and the outcome is either shown in the four read-only result fields or told in
// a message box. The city tree is filled from CityInfoFile, and each node keeps its name as read,
// in GBK, under kGbkRole, so a city query uses those exact bytes rather than the shown text. The
// carrier radio buttons only re-run the selected city's query. Every handler dereferences
// ADOConnection1, so OpenNumberDb must run before any look-up.
constexpr int kGbkRole = Qt::UserRole;  // a node's name as read, in GBK

// Hands the number fields' key presses to their handlers.
class LookupKeyFilter : public QObject {
 public:
  // The filter is parented to the form, so the form owns and deletes it; one instance serves both
  // number fields.
  LookupKeyFilter(TForm2* form) : QObject(form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only key presses are routed; returning false lets every other event reach the field
    // unchanged.
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The handler's answer is returned as is: true consumes the key so the field never sees it.
    if (watched == form_->Edit2) return form_->Edit2KeyPress(key);
    if (watched == form_->Edit3) return form_->Edit3KeyPress(key);
    return false;
  }

 private:
  TForm2* form_;
};

QString U(const std::string& gbkText) { return ui::ShownText(gbk::ToUnicode(gbkText)); }

// The field's text in GBK; false (and the refusal told) when GBK cannot hold a character of
// it, which is never replaced by another (a paste or an input method can bring any).
bool TypedGbk(QWidget* parent, const QLineEdit* edit, const QString& what, std::string* out) {
  // FromUnicode refuses rather than substituting, so a character GBK cannot encode stops the
  // look-up instead of querying a different number.
  if (gbk::FromUnicode(edit->text(), out)) return true;
  ui::MessageBox(parent, what + QStringLiteral("含有无法查询的字符，请修改"), QStringLiteral("提醒"));
  return false;
}

// What a look-up says when the database cannot answer: never "not found".
QString DamagedText(const NumberDb& db) {
  // Missing separates an absent file from one that cannot answer; in both cases the user is told
  // to reinstall.
  return db.Missing() ? QStringLiteral("找不到号码库文件，不能查询，请重新安装")
                      : QStringLiteral("号码库文件已损坏，不能查询，请重新安装");
}

// Both the main Return key and the keypad Enter key count.
bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Right alignment puts the text flush against the field to its right: a caption at x 8 with width
// 70 ends at 78, and the fields start at 82.
QLabel* Caption(const char* text, QWidget* page, int x, int y, int w) {
  auto* l = new QLabel(QString::fromUtf8(text), page);
  l->setGeometry(x, y, w, 22);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

}  // namespace

void TForm2::BuildLookup() {
  QWidget* page = TabSheet7;
  // The path is only fixed here; Treev3_Initialization reads the file later.
  CityInfoFile = (ui::ExecutableFolder() + QLatin1Char('/') + QLatin1String(lookup::kCityInfoFile)).toStdString();

  Caption("手机号码：", page, 8, 24, 70);
  Edit2 = new QLineEdit(page);
  Edit2->setGeometry(82, 24, 120, 22);
  Edit2->setMaxLength(11);
  Button24 = new QPushButton(QStringLiteral("查询"), page);
  Button24->setGeometry(208, 23, 56, 24);
  Caption("区号：", page, 8, 70, 70);
  Edit3 = new QLineEdit(page);
  Edit3->setGeometry(82, 70, 120, 22);
  Edit3->setMaxLength(4);
  Button25 = new QPushButton(QStringLiteral("查询"), page);
  Button25->setGeometry(208, 69, 56, 24);

  struct Result {
    QLineEdit** edit;
    const char* caption;
  };
  // The result fields stack 28 px apart from y 10, so province sits at 10, city at 38, card type
  // at 66 and area code at 94.
  const Result results[] = {{&Edit4, "省份："}, {&Edit5, "城市："}, {&Edit6, "卡型："}, {&Edit7, "长途区号："}};
  int y = 10;
  for (const Result& r : results) {
    Caption(r.caption, page, 290, y, 70);
    *r.edit = new QLineEdit(page);
    (*r.edit)->setGeometry(364, y, 230, 22);
    (*r.edit)->setReadOnly(true);
    y += 28;
  }

  auto* cityCaption = new QLabel(QStringLiteral("按城市查询号码段："), page);
  cityCaption->setGeometry(8, 124, 200, 20);
  TreeView3 = new QTreeWidget(page);
  TreeView3->setGeometry(8, 148, 180, 250);
  TreeView3->setHeaderHidden(true);
  TreeView3->setEditTriggers(QAbstractItemView::NoEditTriggers);

  struct Radio {
    QRadioButton** button;
    const char* text;
    void (TForm2::*handler)();
  };
  const Radio radios[] = {{&RadioButton1, "所有号码", &TForm2::RadioButton1Click},
                          {&RadioButton2, "移动号码", &TForm2::RadioButton2Click},
                          {&RadioButton3, "联通号码", &TForm2::RadioButton3Click},
                          {&RadioButton4, "电信号码", &TForm2::RadioButton4Click}};
  y = 148;
  for (const Radio& r : radios) {
    *r.button = new QRadioButton(QString::fromUtf8(r.text), page);
    (*r.button)->setGeometry(196, y, 90, 22);
    // The member pointer is copied so the lambda captures it by value; r refers into an array that
    // lives only for this call.
    auto handler = r.handler;
    connect(*r.button, &QRadioButton::clicked, this, [this, handler] { (this->*handler)(); });
    y += 26;
  }
  // With the first button checked, TreeView3Change keeps its default of Carrier::All.
  RadioButton1->setChecked(true);

  ListView6 = new QListWidget(page);
  ListView6->setGeometry(292, 148, 305, 222);
  // Left-to-right flow with wrapping turns the list into a grid of segments, and Adjust reflows it
  // when the widget resizes.
  ListView6->setFlow(QListView::LeftToRight);
  ListView6->setWrapping(true);
  ListView6->setResizeMode(QListView::Adjust);
  ListView6->setUniformItemSizes(true);
  ListView6->setSpacing(2);
  ListView6->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* total = new QLabel(QStringLiteral("总计："), page);
  total->setGeometry(292, 376, 40, 20);
  Label20 = new QLabel(QStringLiteral("0个号码段    0个号码"), page);
  Label20->setGeometry(334, 376, 263, 20);

  connect(Button24, &QPushButton::clicked, this, [this] { Button24Click(); });
  connect(Button25, &QPushButton::clicked, this, [this] { Button25Click(); });
  connect(TreeView3, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem*) { TreeView3Change(node); });
  auto* keys = new LookupKeyFilter(this);
  Edit2->installEventFilter(keys);
  Edit3->installEventFilter(keys);
}

void TForm2::OpenNumberDb(const std::string& path) {
  // The database object is created on the first call and reused afterwards.
  if (!ADOConnection1) ADOConnection1 = std::make_unique<NumberDb>();
  // On failure the object is still kept, so the look-up handlers can dereference it; only the
  // error is shown here.
  if (ADOConnection1->Open(path)) return;
  const QString file = QString::fromLatin1(NumberDb::kFileName);
  ui::ShowGeneralError(ADOConnection1->Missing()
                           ? QStringLiteral("找不到号码库文件 %1，号码查询不能使用，请重新安装").arg(file)
                           : QStringLiteral("号码库文件 %1 已损坏，号码查询不能使用，请重新安装").arg(file));
}

bool TForm2::Treev3_Initialization() {
  // The tree is cleared first so a second read does not duplicate nodes; if the file cannot be
  // read, the tree stays empty.
  TreeView3->clear();
  std::vector<lookup::Province> provinces;
  if (!lookup::ReadCityInfo(CityInfoFile, &provinces)) return false;
  QList<QTreeWidgetItem*> roots;
  for (const lookup::Province& p : provinces) {
    auto* root = new QTreeWidgetItem(QStringList(U(p.name)));
    // The raw GBK bytes are stored beside the shown text, because TreeView3Change queries with
    // these bytes.
    root->setData(0, kGbkRole, QByteArray::fromStdString(p.name));
    for (const std::string& city : p.cities) {
      auto* child = new QTreeWidgetItem(root, QStringList(U(city)));
      child->setData(0, kGbkRole, QByteArray::fromStdString(city));
    }
    roots << root;
  }
  TreeView3->addTopLevelItems(roots);
  return true;
}

// Enter runs the mobile query and is consumed. Any other key is dropped only when
// IsDroppedNumberKey says so.
bool TForm2::Edit2KeyPress(const QKeyEvent* e) {
  if (IsEnter(e)) {
    Button24Click();
    return true;
  }
  return IsDroppedNumberKey(e);
}

bool TForm2::Edit3KeyPress(const QKeyEvent* e) {
  if (IsEnter(e)) {
    Button25Click();
    return true;
  }
  return IsDroppedNumberKey(e);
}

void TForm2::Button24Click() {
  // All four fields are cleared first, so a refused or failed query never leaves the previous
  // answer showing.
  for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7}) e->clear();
  const QString caption = QStringLiteral("提醒");
  std::string typed;
  if (!TypedGbk(this, Edit2, QStringLiteral("手机号码"), &typed)) return;
  // If the typed text is not a number, LookupMobile reports NotANumber, and each outcome gets its
  // own message.
  const lookup::MobileResult r = lookup::LookupMobile(*ADOConnection1, typed);
  switch (r.outcome) {
    case lookup::MobileResult::Empty:
      ui::MessageBox(this, QStringLiteral("要查询的手机号码为空！请输入手机号码"), caption);
      break;
    case lookup::MobileResult::NotANumber:
      ui::MessageBox(this, QStringLiteral("请输入正确的手机号！"), caption);
      break;
    case lookup::MobileResult::NotFound:
      ui::MessageBox(this, QStringLiteral("对不起，没有查到该手机号的归属地"), caption);
      break;
    case lookup::MobileResult::Damaged:
      ui::MessageBox(this, DamagedText(*ADOConnection1), caption);
      break;
    case lookup::MobileResult::Found:
      Edit4->setText(U(r.province));
      Edit5->setText(U(r.city));
      Edit6->setText(U(r.cardType));
      Edit7->setText(U(r.areaCode));
      break;
  }
}

void TForm2::Button25Click() {
  // Clearing here also empties Edit6, which the Found branch below never fills for an area code.
  for (QLineEdit* e : {Edit4, Edit5, Edit6, Edit7}) e->clear();
  const QString caption = QStringLiteral("提醒");
  std::string typed;
  if (!TypedGbk(this, Edit3, QStringLiteral("区号"), &typed)) return;
  const lookup::AreaResult r = lookup::LookupAreaCode(*ADOConnection1, typed);
  switch (r.outcome) {
    case lookup::AreaResult::Empty:
      ui::MessageBox(this, QStringLiteral("要查询的区号为空！请输入区号"), caption);
      break;
    case lookup::AreaResult::NotFound:
      ui::MessageBox(this, QStringLiteral("对不起，没有查到该区号的归属地"), caption);
      break;
    case lookup::AreaResult::Damaged:
      ui::MessageBox(this, DamagedText(*ADOConnection1), caption);
      break;
    case lookup::AreaResult::Found:
      Edit4->setText(U(r.province));
      Edit5->setText(U(r.city));
      Edit7->setText(U(r.areaCode));
      break;
  }
}

void TForm2::TreeView3Change(QTreeWidgetItem* node) {
  // A null node arrives when the tree loses its current item, or from a radio button with no city
  // selected.
  if (!node) return;
  // A province has no segments of its own, so only the list is emptied.
  if (!node->parent()) {  // a province
    ListView6->clear();
    return;
  }
  ListView6->clear();
  // The carrier falls back to All when RadioButton1, or no button, is checked.
  lookup::Carrier carrier = lookup::Carrier::All;
  if (RadioButton2->isChecked())
    carrier = lookup::Carrier::Mobile;
  else if (RadioButton3->isChecked())
    carrier = lookup::Carrier::Unicom;
  else if (RadioButton4->isChecked())
    carrier = lookup::Carrier::Telecom;
  // The query uses the GBK bytes saved in Treev3_Initialization, not the displayed name.
  const lookup::CityResult r =
      lookup::CitySegments(*ADOConnection1, node->data(0, kGbkRole).toByteArray().toStdString(), carrier);
  // Every outcome other than Listed is told as the database message, and the list stays empty.
  if (r.outcome != lookup::CityResult::Listed) {
    ui::MessageBox(this, DamagedText(*ADOConnection1), QStringLiteral("提示"));
    return;
  }
  QStringList entries;
  entries.reserve(static_cast<qsizetype>(r.entries.size()));
  for (const std::string& s : r.entries) entries << U(s);
  ListView6->addItems(entries);
  // TotalsText builds GBK text from the number of listed segments, so it is converted for the
  // label.
  Label20->setText(gbk::ToUnicode(lookup::TotalsText(r.entries.size())));
  // When the result was cut, the message gives the count actually listed, for example 500 if only
  // 500 entries came back.
  if (r.cut)
    ui::MessageBox(this,
                   QStringLiteral("该城市的号码段太多，列表不完整（只列出了%1个）").arg(static_cast<qulonglong>(r.entries.size())),
                   QStringLiteral("提示"));
}

// Each filter lists the selected city again; with nothing selected they do nothing.
void TForm2::RadioButton1Click() { TreeView3Change(TreeView3->currentItem()); }
void TForm2::RadioButton2Click() { TreeView3Change(TreeView3->currentItem()); }
void TForm2::RadioButton3Click() { TreeView3Change(TreeView3->currentItem()); }
void TForm2::RadioButton4Click() { TreeView3Change(TreeView3->currentItem()); }
