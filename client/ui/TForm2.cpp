/*
 * FormCreate first creates and raises the login window and sets the application icon. Next it
 * builds every control through BuildShell, loads the home picture, sets the received-SMS range,
 * opens the number database and fills the address-book tree through a hook. Label6's hidden text
 * holds the connection state: only "3" counts as connected, and Guard refuses the send, received,
 * record and address-book pages otherwise. The connection icon either disconnects or reopens the
 * login window. Closing asks for confirmation, closes the database, ends the application and other
 * instances of the executable, then clears the global Form2 and schedules deletion.
 */
#include "TForm2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

#include <algorithm>

#include "TForm1.h"
#include "TForm16.h"
#include "exit_step.h"
#include "forms.h"
#include "image_file.h"
#include "msgbox.h"
#include "recipient_model.h"
#include "suite_app.h"
#include "window_util.h"

// Stays empty until the address-book code sets it; Treev1_Initialization does nothing until then.
std::function<void(TForm2*)> TForm2::Treev1_InitializationHook;

void TImage::mousePressEvent(QMouseEvent* e) {
  QLabel::mousePressEvent(e);
  // The base handler runs first; only a left press calls OnClick, and only when OnClick is set.
  if (e->button() == Qt::LeftButton && OnClick) OnClick();
}

namespace {

// Loaded icons of another size are scaled to 48 x 47; the fallback disc is drawn at this size.
constexpr int kIconW = 48;
constexpr int kIconH = 47;

QString FromFolder(const char* relative) {
  return ui::ExecutableFolder() + QLatin1Char('/') + QString::fromUtf8(relative);
}

// An icon file beside the executable, or a plain disc of COLOUR when it cannot be read.
QPixmap ConnectionIcon(const char* relative, const QColor& colour) {
  QPixmap pm = ui::ReadPixmapFile(FromFolder(relative));
  if (!pm.isNull())
    return pm.size() == QSize(kIconW, kIconH) ? pm : pm.scaled(kIconW, kIconH);
  pm = QPixmap(kIconW, kIconH);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(Qt::NoPen);
  // The disc is inset 4 px on each side: a 40 x 39 ellipse at (4, 4) on a transparent pixmap.
  p.drawEllipse(4, 4, kIconW - 8, kIconH - 8);
  return pm;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Zelqua企业短信群发专家"));
  setFixedSize(717, 500);
  FormCreate();
  // Called after FormCreate, by which time BuildShell has created the window's labels.
  ui::PlainTextLabels(this);  // balance, user, version and the rest come from outside
}

// Imports end before Qt destroys the window's child widgets.
TForm2::~TForm2() { EndImports(); }

void TForm2::BuildShell() {
  TitleBand = new QWidget(this);
  TitleBand->setObjectName(QStringLiteral("TitleBand"));
  TitleBand->setGeometry(0, 0, 717, 58);
  TitleBand->setAutoFillBackground(true);
  TitleBand->setStyleSheet(QStringLiteral(
      "#TitleBand { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f4e8c, stop:1 #5b9bd5); }"
      "#TitleBand QLabel { color: white; }"));
  Label1 = new QLabel(QStringLiteral("短信彩信群发客户端"), TitleBand);
  QFont big = Label1->font();
  big.setPointSize(18);
  big.setBold(true);
  Label1->setFont(big);
  Label1->setGeometry(20, 10, 360, 38);
  Label2 = new QLabel(QStringLiteral("V 6.8"), TitleBand);
  QFont ver = Label2->font();
  ver.setPointSize(11);
  Label2->setFont(ver);
  Label2->setGeometry(390, 22, 120, 22);

  struct Side {
    QPushButton** button;
    const char* text;
    void (TForm2::*handler)();
  };
  const Side sides[] = {
      {&Button1, "首页", &TForm2::Button1Click},       {&Button2, "短信发送", &TForm2::Button2Click},
      {&Button7, "彩信发送", &TForm2::Button7Click},   {&Button12, "消费记录", &TForm2::Button12Click},
      {&Button5, "收到短信", &TForm2::Button5Click},   {&Button3, "常用短语", &TForm2::Button3Click},
      {&Button4, "号码查询", &TForm2::Button4Click},   {&Button6, "修改密码", &TForm2::Button6Click},
      {&Button13, "通讯录", &TForm2::Button13Click},   {&Button40, "更换风格", &TForm2::Button40Click},
      {&Button8, "退出", &TForm2::Button8Click},
  };
  // Buttons start at y 64 and step 34. After all eleven, y is 438, so the icon sits at y 440.
  int y = 64;
  for (const Side& s : sides) {
    *s.button = new QPushButton(QString::fromUtf8(s.text), this);
    (*s.button)->setGeometry(6, y, 90, 30);
    // The member pointer is copied into the lambda because s refers to a loop element.
    auto handler = s.handler;
    connect(*s.button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    y += 34;
  }
  // Index 0 is the connected icon and 1 the not-connected one. The window starts on 1.
  ImageList1 = {ConnectionIcon("ico/online.png", QColor(0x2e, 0xa0, 0x43)),
                ConnectionIcon("ico/offline.png", QColor(0x9a, 0x9a, 0x9a))};
  Image1 = new TImage(this);
  Image1->setGeometry(27, y + 2, kIconW, kIconH);
  Image1->setPixmap(ImageList1[1]);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->OnClick = [this] { Image1Click(); };

  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(102, 64, 611, 432);
  struct Page {
    QWidget** page;
    const char* text;
  };
  const Page pages[] = {{&TabSheet2, "首页"},     {&TabSheet3, "短信发送"}, {&TabSheet9, "彩信发送"},
                        {&TabSheet5, "常用短语"}, {&TabSheet4, "通讯录"},   {&TabSheet7, "号码搜索"},
                        {&TabSheet8, "收到短信"}, {&TabSheet6, "发送记录"}};
  // Pages are created without a parent, and addTab reparents them. This array's order is the tab
  // order.
  for (const Page& p : pages) {
    *p.page = new QWidget();
    PageControl1->addTab(*p.page, QString::fromUtf8(p.text));
  }
  // The tabs stay out of reach under the status strip and their keys do nothing; pages
  // change through the side buttons.
  PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
  ui::KeepPageKeysFromSwitching(PageControl1);
  PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 18px; padding: 0 6px; }"));

  Image2 = new QLabel(TabSheet2);
  Image2->setGeometry(0, 0, 605, 404);
  Image2->setAlignment(Qt::AlignCenter);

  // The strip takes the page control's x, y and width at 22 px tall, covering the 18 px tab row.
  // raise keeps it above PageControl1.
  StatusStrip = new QWidget(this);
  StatusStrip->setObjectName(QStringLiteral("StatusStrip"));
  int tabTop = PageControl1->y();
  StatusStrip->setGeometry(PageControl1->x(), tabTop, PageControl1->width(), 22);
  StatusStrip->setAutoFillBackground(true);
  StatusStrip->setStyleSheet(QStringLiteral(
      "#StatusStrip { background: #e8eef7; border: 1px solid #9fb4d0; }"));
  Label3 = new QLabel(StatusStrip);
  Label3->setGeometry(8, 2, 150, 18);
  Label5 = new QLabel(StatusStrip);
  Label5->setGeometry(170, 2, 200, 18);
  Label4 = new QLabel(StatusStrip);
  Label4->setGeometry(380, 2, 220, 18);
  StatusStrip->raise();

  // Never shown; Guard and Image1Click read its text as the connection state.
  Label6 = new QLabel(this);
  Label6->hide();

  DateTimePicker1 = new QDateTimeEdit(TabSheet8);
  DateTimePicker1->setGeometry(8, 30, 150, 22);
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker2 = new QDateTimeEdit(TabSheet8);
  DateTimePicker2->setGeometry(180, 30, 150, 22);
  DateTimePicker2->setCalendarPopup(true);
  // Wide enough for the whole date and time in the program's locale.
  for (QDateTimeEdit* d : {DateTimePicker1, DateTimePicker2}) d->resize(std::max(d->width(), d->sizeHint().width()), d->height());

  TreeView1 = new QTreeWidget(TabSheet4);
  TreeView1->setGeometry(8, 30, 200, 370);
  TreeView1->setHeaderHidden(true);

  PopupMenu5 = new QMenu(this);

  BuildRecipientControls(TabSheet3, true);
  BuildRecipientControls(TabSheet9, false);
  BuildSendControls();
  BuildPhraseControls();
  BuildAddressBook();
  BuildLookup();
  BuildSkinMenu();
  BuildImports();
  BuildRecordsControls();
  Label24 = new QLabel(TabSheet9);
  Label24->setGeometry(8, 384, 440, 18);
  Label24->setAttribute(Qt::WA_TransparentForMouseEvents);  // it lies over part of "发送彩信"
}

void TForm2::FormCreate() {
  // The login window exists and is raised before any control of the main window is built.
  Form1 = new TForm1();
  Form1->ShowOnTop();

  // The icon reaches the login window as the application's, once it is on the screen:
  // reading it loads Qt's image plugins.
  const QIcon icon = ui::ReadIconFile(FromFolder("ico/Sms.ico"));
  // The icon is applied only when it was read and offers at least one size.
  if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
  }

  // The controls are built once the login window is on the screen: the steps above need
  // none of them, and the user need not wait for the whole main window to see it.
  BuildShell();

  const QPixmap home = ui::ReadPixmapFile(FromFolder("picture/m4.jpg"));
  if (!home.isNull()) Image2->setPixmap(home);

  // The range starts with picker 1 at the current time and picker 2 at midnight today.
  DateTimePicker1->setDateTime(QDateTime::currentDateTime());
  DateTimePicker2->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));

  // A database that cannot be opened is reported; the window is still made ready.
  OpenNumberDb((ui::ExecutableFolder() + QLatin1Char('/') + QLatin1String(NumberDb::kFileName))
                   .toLocal8Bit()
                   .toStdString());

  ui::CentreOnScreen(this);
  // The tree is cleared before the hook runs, so the hook fills an empty tree.
  PageControl1->setCurrentWidget(TabSheet2);
  TreeView1->clear();
  Treev1_Initialization();
}

void TForm2::Treev1_Initialization() {
  if (Treev1_InitializationHook) Treev1_InitializationHook(this);
}

void TForm2::ShowPage(QWidget* page) { PageControl1->setCurrentWidget(page); }

bool TForm2::Guard(const QString& caption) {
  // Only "3" passes. Both "" and "0" show "请连接服务器！" under the caller's caption. The home, phrase
  // and lookup pages skip this check.
  if (Label6->text() == QLatin1String("3")) return true;
  ui::MessageBox(this, QStringLiteral("请连接服务器！"), caption);
  return false;
}

void TForm2::Button1Click() { ShowPage(TabSheet2); }
void TForm2::Button16Click() { ShowPage(TabSheet2); }
void TForm2::Button36Click() { ShowPage(TabSheet2); }
void TForm2::Button2Click() {
  if (Guard(QStringLiteral("提醒"))) ShowPage(TabSheet3);
}
void TForm2::Button7Click() {
  if (Guard(QStringLiteral("提醒"))) ShowPage(TabSheet9);
}
void TForm2::Button5Click() {
  if (Guard(QStringLiteral("提醒"))) ShowPage(TabSheet8);
}
void TForm2::Button12Click() {
  if (Guard(QStringLiteral("提示"))) ShowPage(TabSheet6);
}
void TForm2::Button13Click() {
  if (Guard(QStringLiteral("提示"))) ShowPage(TabSheet4);
}
void TForm2::Button3Click() { ShowPage(TabSheet5); }
void TForm2::Button4Click() { ShowPage(TabSheet7); }

void TForm2::Button6Click() {
  if (!Guard(QStringLiteral("提醒"))) return;
  if (!Form16) return;
  // The user name comes from the login window's Edit1. The password fields are emptied so no
  // earlier input remains, and exec then runs the dialog modally.
  Form16->Edit1->setText(Form1 ? Form1->Edit1->text() : QString());
  Form16->Edit2->clear();
  Form16->Edit3->clear();
  Form16->Edit4->clear();
  Form16->exec();
}

void TForm2::Button40Click() { PopupMenu5->popup(QCursor::pos()); }

void TForm2::Button8Click() { close(); }

void TForm2::Image1Click() {
  const QString state = Label6->text();
  // When connected ("3"), a confirmed disconnect resets the icon, the status labels and the state
  // to "0". When the state is "0", the login window is raised. Any other state, including empty,
  // does nothing.
  if (state == QLatin1String("3")) {
    if (ui::MessageBox(this, QStringLiteral("确定要断开服务器连接吗？"), QStringLiteral("提醒"),
                       ui::MsgButtons::OkCancel) != ui::kIdOk)
      return;
    ShowPage(TabSheet2);
    Image1->setPixmap(ImageList1[1]);
    Label3->setText(QStringLiteral("未连接服务器"));
    Label4->clear();
    Label5->clear();
    Label6->setText(QStringLiteral("0"));
    ui::MessageBox(this, QStringLiteral("已与服务器断开连接"), QStringLiteral("提示"));
  } else if (state == QLatin1String("0")) {
    if (!Form1) return;
    Form1->ShowOnTop();
  }
}

bool TForm2::FormCloseQuery() {
  if (ui::MessageBox(this, QStringLiteral("确定退出系统吗？"), QStringLiteral("提醒"),
                     ui::MsgButtons::OkCancel) != ui::kIdOk)
    return false;
  // The order is database, then the end of the application, then the other instances.
  // QCoreApplication::quit only asks the event loop to exit, so the steps after it still run.
  if (ADOConnection1) ADOConnection1->Close();
  if (TerminateStep)
    TerminateStep();
  else
    QCoreApplication::quit();
  try {
    const std::string name = OwnExecutableName();
    if (KillStep)
      KillStep(name);
    else
      EndOwnInstances(name);
  } catch (...) {
    // Ending the other instances is best effort.
  }
  return true;
}

void TForm2::FormClose() {
  // The global is cleared only when it points at this window. deleteLater defers deletion until
  // control leaves closeEvent and returns to the event loop.
  if (Form2 == this) Form2 = nullptr;
  deleteLater();
}

void TForm2::closeEvent(QCloseEvent* e) {
  // A refused confirmation ignores the event, so the window stays open.
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  e->accept();
  FormClose();
}
