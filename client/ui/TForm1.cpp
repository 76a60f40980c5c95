#include "TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QStandardPaths>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QTextDocument>
#include <QTimer>
#include <QValidator>

#include "TForm2.h"
#include "TForm3.h"
#include "company_ini.h"
#include "forms.h"
#include "gbk.h"
#include "login_logic.h"
#include "login_keeper.h"
#include "msgbox.h"
#include "notice_offer.h"
#include "process.h"
#include "suite_app.h"
#include "wait.h"
#include "window_util.h"

std::function<void(int)> TForm1::LoadSkinHook;
std::function<bool(const QUrl&, std::function<void(int)>)> TForm1::OpenUrlHook =
    [](const QUrl& url, std::function<void(int)> ended) {
      const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
      return proc::OpenWithDesktop(target.toUtf8().toStdString(), nullptr, std::move(ended));
    };
std::function<bool()> TForm1::DesktopOpenerHook = [] {
  return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
};

namespace {

QString g_installFolder;

// An opener that fails later than this ran a program (a browser) that the user has
// worked in and closed since: its failure is no longer about opening the page.
const qint64 kOpenerReportMs = 20000;
// An opener still running after this has started a program (a browser) of its own.
const int kOpenerBusyMs = 10000;

const int kClientWidth = 324;
const int kClientHeight = 330;
const int kComboHeight = 22;

// Refuses characters the GBK text of the service cannot hold.
class GbkValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return gbk::Representable(input) ? Acceptable : Invalid;
  }
};

QString U(const std::string& gbkText) { return gbk::ToUnicode(gbkText); }

// The banner, drawn when it is painted: its text needs the font database, which is then
// loaded after the window is on the screen rather than before.
class Banner : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(40, 60, 120));
    g.setColorAt(1, QColor(90, 140, 220));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("短信彩信群发客户端"));
  }
};

void MoveBy(QWidget* w, int dy) { w->move(w->x(), w->y() + dy); }

}  // namespace

// ---- link label ----

void TLinkLabel::SetColour(const QColor& c) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  setPalette(pal);
}
QColor TLinkLabel::Colour() const { return palette().color(QPalette::WindowText); }
void TLinkLabel::mousePressEvent(QMouseEvent* e) {
  QLabel::mousePressEvent(e);
  if (OnClick) OnClick();
}
void TLinkLabel::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  if (OnMouseEnter) OnMouseEnter();
}
void TLinkLabel::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  if (OnMouseLeave) OnMouseLeave();
}

// ---- helpers shared with the connecting window ----

TForm2* LoginMainWindow() {
  if (Form2) return Form2;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = dynamic_cast<TForm2*>(w)) return main;
  return nullptr;
}

void ShowMainWindowOffline() {
  TForm2* main = LoginMainWindow();
  if (!main) return;
  main->show();
  if (main->ImageList1.size() > 1) main->Image1->setPixmap(main->ImageList1[1]);
  main->Label3->setText(QStringLiteral("未连接服务器"));
  main->Label4->clear();
  main->Label5->clear();
  main->Label6->setText(QStringLiteral("0"));
}

QString TForm1::InstallFolder() {
  return g_installFolder.isEmpty() ? ui::ExecutableFolder() : g_installFolder;
}
void TForm1::SetInstallFolder(const QString& folder) { g_installFolder = folder; }

// ---- the window ----

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QApplication::setQuitOnLastWindowClosed(false);
  setFixedSize(kClientWidth, kClientHeight);

  Panel1 = new QWidget(this);
  Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);
  Image1 = new Banner(Panel1);
  Image1->setGeometry(0, 0, kClientWidth, 48);

  Label1 = new QLabel(QStringLiteral("用户名："), Panel1);
  Label1->setGeometry(44, 59, 60, 18);
  Edit1 = new QLineEdit(Panel1);
  Edit1->setGeometry(110, 56, 170, 22);
  Label2 = new QLabel(QStringLiteral("密    码："), Panel1);
  Label2->setGeometry(44, 85, 60, 18);
  Edit2 = new QLineEdit(Panel1);
  Edit2->setGeometry(110, 82, 170, 22);
  ui::EchoAsStars(Edit2);
  for (QLineEdit* e : {Edit1, Edit2}) e->setValidator(new GbkValidator(e));

  CheckBox1 = new QCheckBox(QStringLiteral("是否记住用户名和密码"), Panel1);
  CheckBox1->setGeometry(110, 108, 180, 20);

  Button1 = new QPushButton(QStringLiteral("网络选择"), Panel1);
  Button1->setGeometry(30, 132, 80, 24);
  Button2 = new QPushButton(QStringLiteral("登录"), Panel1);
  Button2->setGeometry(122, 132, 80, 24);
  Button2->setDefault(true);
  Button3 = new QPushButton(QStringLiteral("关于"), Panel1);
  Button3->setGeometry(214, 132, 80, 24);

  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setGeometry(30, 162, 264, kComboHeight);
  ComboBox1->addItem(QStringLiteral("电信用户===>请选择"));
  ComboBox1->addItem(QStringLiteral("网通用户===>请选择"));
  // No line chosen before the field is made: an item's text would be laid out for nothing.
  ComboBox1->setCurrentIndex(-1);
  // Editable with a read-only field, so that its text can differ from the item chosen.
  ComboBox1->setEditable(true);
  ComboBox1->lineEdit()->setReadOnly(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setCompleter(nullptr);

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setGeometry(10, 188, 304, 120);
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // About 15 pixels a line, so that the heights of the contact area fit its lines.
  QFont memoFont = Memo1->font();
  memoFont.setPixelSize(12);
  Memo1->setFont(memoFont);
  Memo1->document()->setDocumentMargin(1);

  Label8 = new QLabel(QStringLiteral("网址："), Panel1);
  Label8->setGeometry(10, 310, 40, 16);
  Label9 = new TLinkLabel(Panel1);
  Label9->setGeometry(50, 310, 264, 16);
  Label9->setCursor(Qt::PointingHandCursor);
  Label9->SetColour(QColor(0, 0, 128));  // navy
  Label9->OnClick = [this] { Label9Click(); };
  Label9->OnMouseEnter = [this] { Label9MouseEnter(); };
  Label9->OnMouseLeave = [this] { Label9MouseLeave(); };

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  // Only the user's click stores: the box set by the window itself stores nothing.
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Select(); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { UpdateSession(); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { UpdateSession(); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { UpdateSession(); });
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button2Click(); });
  connect(Edit2, &QLineEdit::returnPressed, this, [this] { Button2Click(); });

  Timer1 = new ui::VclTimer(this, 1000);
  Timer1->OnTimer = [this] { Timer1Timer(); };

  ui::PlainTextLabels(this);
  UpdateSession();
  SetCurrentSession(this);
  FormCreate();
  Timer1->SetEnabled(true);
}

TForm1::~TForm1() {
  if (CurrentSession() == this) SetCurrentSession(nullptr);
  if (CurrentCompanyIni() == companyIni_.get()) SetCurrentCompanyIni(nullptr);
}

void TForm1::UpdateSession() {
  std::string user = gbk::FromUnicodeOrEmpty(Edit1->text());
  std::string pass = gbk::FromUnicodeOrEmpty(Edit2->text());
  QMutexLocker lock(&sessionLock_);
  user_ = std::move(user);
  password_ = std::move(pass);
  line_ = ComboBox1->currentIndex();
}

std::string TForm1::UserName() const {
  QMutexLocker lock(&sessionLock_);
  return user_;
}
std::string TForm1::Password() const {
  QMutexLocker lock(&sessionLock_);
  return password_;
}
int TForm1::LineIndex() const {
  QMutexLocker lock(&sessionLock_);
  return line_;
}

void TForm1::MoveDown(int dy) {
  clientHeight_ += dy;
  setFixedSize(kClientWidth, clientHeight_);
  Panel1->resize(kClientWidth, clientHeight_);
  for (QWidget* w : std::initializer_list<QWidget*>{Memo1, Label9, Label8})
    MoveBy(w, dy);
}

void TForm1::HideLineChoice() {
  MoveDown(-ComboBox1->height());
  LineComboShown = false;
  ComboBox1->hide();
}

void TForm1::FormCreate() {
  const std::string folder = InstallFolder().toStdString();
  companyIni_ = std::make_unique<CompanyIni>(folder + "/Company_Info.ini");
  SetCurrentCompanyIni(companyIni_.get());
  if (companyIni_->Unreadable()) {
    // Told once; the writes of this run then fail quietly as any failed save does.
    ui::MessageBox(nullptr, QStringLiteral("无法读取Company_Info.ini，本次运行的设置不会保存。"),
                   QStringLiteral("提示"));
  }

  HideLineChoice();
  ui::CentreOnScreen(this);

  const IniStore& ini = companyIni_->Store();
  std::string caption;
  if (ReadBrandCaption(ini, &caption)) {
    QString text = U(caption);
    setWindowTitle(text);
    if (TForm2* main = LoginMainWindow()) main->setWindowTitle(text);
    ui::SetApplicationTitle(text);
  }

  std::vector<std::string> lines = ReadContactLines(ini);
  ContactLayout layout = ContactLayoutFor(lines.size());
  Memo1->resize(Memo1->width(), layout.memoHeight);
  clientHeight_ -= layout.shrink;
  setFixedSize(kClientWidth, clientHeight_);
  Panel1->resize(kClientWidth, clientHeight_);
  MoveBy(Label8, -layout.shrink);
  MoveBy(Label9, -layout.shrink);
  QStringList text;
  for (const std::string& l : ContactMemoLines(lines)) text << U(l);
  Memo1->setPlainText(text.join(QLatin1Char('\n')));
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TForm1::FormShow() {
  // The three settings steps run independently: a damaged one skips only itself.
  const IniStore& ini = companyIni_->Store();
  LinkSetting link = ReadLinkSetting(ini);
  if (link.show) {
    Label8->show();
    ui::SetShownText(Label9, U(link.url));
  } else {
    Label8->hide();
  }

  int skin = ReadSkinSetting(ini);
  if (skin >= 0 && LoadSkinHook) LoadSkinHook(skin);

  LineSetting line = ReadLineSetting(ini);
  if (line.haveIndex) {
    ComboBox1->setCurrentIndex(line.index >= 0 && line.index < ComboBox1->count() ? line.index : -1);
    if (line.haveName) ComboBox1->setEditText(U(line.name));
  }

  // The remembered login. A password the secret service keeps comes later, never with a
  // prompt; meanwhile the window is ready for the user.
  const unsigned show = ++shows_;
  Edit2->setPlaceholderText(QString());
  secret::LoginKeeper keeper;
  secret::LoginRecord record;
  if (keeper.Store().Exists() &&
      keeper.Read(&record, this, [this, show](secret::Answer a, const std::string& password) {
        PasswordAnswered(show, static_cast<int>(a), password);
      })) {
    if (record.remember == "yes") {
      Edit1->setText(U(record.userName));
      Edit2->setText(U(record.password));
      CheckBox1->setChecked(true);
    } else {
      Edit1->clear();
      Edit2->clear();
      CheckBox1->setChecked(false);
    }
  }
}

void TForm1::PasswordAnswered(unsigned show, int answer, const std::string& password) {
  // Only for this show, and only while the user has neither unticked the box nor typed.
  if (show != shows_ || !CheckBox1->isChecked() || !Edit2->text().isEmpty()) return;
  switch (static_cast<secret::Answer>(answer)) {
    case secret::Answer::kDone:
      Edit2->setText(U(password));
      break;
    case secret::Answer::kLocked:
      Edit2->setPlaceholderText(QStringLiteral("密钥环已锁定，请输入密码"));
      break;
    default:
      Edit2->setPlaceholderText(QStringLiteral("未能从密钥环取得密码，请输入密码"));
      break;
  }
}

void TForm1::ShowOnTop() {
  show();
  raise();
  activateWindow();
  QWidget* focus = focusWidget();
  if (!focus || focus == this) Edit1->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::closeEvent(QCloseEvent* e) {
  e->ignore();
  FormCloseQuery();
}

void TForm1::FormCloseQuery() {
  hide();
  ShowMainWindowOffline();
}

void TForm1::Button1Click() {
  if (LineComboShown) {
    HideLineChoice();
    return;
  }
  MoveDown(ComboBox1->height());
  ComboBox1->show();
  LineComboShown = true;
}

void TForm1::Button2Click() {
  if (Edit2->text().isEmpty() || Edit1->text().isEmpty()) {
    ui::ShowMessage(QStringLiteral("密码不能为空！"));
    return;
  }
  if (!Form3 || !Form3->ShowConnecting()) {
    ui::ShowMessage(QStringLiteral("系统文件丢失，请重新安装"));
    return;
  }
  // A second press restarts the wait; there is still one request.
  Form3->Timer1->SetEnabled(false);
  Form3->Timer1->SetEnabled(true);
}

void TForm1::Button3Click() {
  const QString path = InstallFolder() + QStringLiteral("/index.html");
  if (!QFileInfo(path).isFile()) {
    ui::ShowMessage(QStringLiteral("关于文档文件丢失"));
  } else if (!DesktopOpenerHook || !DesktopOpenerHook()) {
    // The page is there; what is missing is the program that opens it.
    ui::ShowMessage(QStringLiteral("找不到打开关于文档的程序xdg-open，请安装xdg-utils"));
  } else if (!OpenWithDesktop(QUrl::fromLocalFile(path), QStringLiteral("关于文档"))) {
    ui::ShowMessage(QStringLiteral("无法打开关于文档"));
  }
}

bool TForm1::OpenWithDesktop(const QUrl& url, const QString& what) {
  if (!OpenUrlHook) return false;
  // The opener runs on its own; how it ended is told on the window thread. Until then, or
  // until it has long been running a program it started, the window shows it is busy.
  QPointer<TForm1> self(this);
  auto clock = std::make_shared<QElapsedTimer>();
  auto busy = std::make_shared<bool>(true);
  auto done = [self, busy] {
    if (!*busy) return;
    *busy = false;
    if (self) self->OpenerBusy(false);
  };
  clock->start();
  OpenerBusy(true);
  const bool started = OpenUrlHook(url, [self, clock, what, done](int exitCode) {
    const qint64 elapsed = clock->elapsed();
    QMetaObject::invokeMethod(
        qApp, [self, exitCode, elapsed, what, done] {
          done();
          if (self) self->OpenerEnded(exitCode, elapsed, what);
        },
        Qt::QueuedConnection);
  });
  if (started) QTimer::singleShot(kOpenerBusyMs, this, done);
  else done();
  return started;
}

void TForm1::OpenerBusy(bool starting) {
  openersBusy_ += starting ? 1 : -1;
  if (openersBusy_ > 0) setCursor(Qt::BusyCursor);
  else unsetCursor();
}

void TForm1::OpenerEnded(int exitCode, qint64 elapsedMs, const QString& what) {
  if (exitCode == 0 || elapsedMs > kOpenerReportMs) return;
  // xdg-open ends with 3 when no program (no browser) can open the target, 2 when the
  // file is gone.
  QString text = exitCode == 3   ? QStringLiteral("没有找到可以打开%1的网页浏览器，请安装浏览器后重试。").arg(what)
                 : exitCode == 2 ? QStringLiteral("%1文件丢失").arg(what)
                                 : QStringLiteral("无法打开%1").arg(what);
  ui::AfterRequest([text] { ui::ShowMessage(text); }, this);
}

void TForm1::CheckBox1Click() {
  const secret::LoginKeeper keeper;
  std::string error;
  if (CheckBox1->isChecked()) {
    const secret::LoginRecord record{gbk::FromUnicodeOrEmpty(Edit1->text()), gbk::FromUnicodeOrEmpty(Edit2->text()),
                                     "yes"};
    // Kept at once in the sealed file; the keyring takes it afterwards when it can.
    if (!keeper.Remember(record, this, [this](secret::Answer a) { TellKeyring(static_cast<int>(a), false); },
                         &error)) {
      ui::MessageBox(this, QStringLiteral("无法保存登录信息，下次启动时需要重新输入用户名和密码。"),
                     QStringLiteral("提示"));
    }
    return;
  }
  // A failed forget is told: the login may still be remembered.
  if (!keeper.Forget(this, [this](secret::Answer a) { TellKeyring(static_cast<int>(a), true); }, &error)) {
    ui::MessageBox(this, QStringLiteral("无法保存“不记住用户名和密码”的设置，请检查磁盘空间后重试。"),
                   QStringLiteral("提示"));
  }
}

void TForm1::TellKeyring(int answer, bool forgetting) {
  const auto a = static_cast<secret::Answer>(answer);
  QString text;
  if (forgetting) {
    // The keyring still holds the password the user asked to forget: always told.
    if (a == secret::Answer::kDone) return;
    text = a == secret::Answer::kLocked
               ? QStringLiteral("记住的密码保存在系统密钥环中，密钥环已锁定，未能删除。请解锁密钥环后再取消一次“是否记住用户名和密码”。")
               : QStringLiteral("记住的密码保存在系统密钥环中，现在无法连接密钥环，未能删除。请稍后再取消一次“是否记住用户名和密码”。");
  } else {
    // The password stays sealed in the file; where a keyring runs but cannot take it without
    // asking, the user is told once in a run.
    switch (a) {
      case secret::Answer::kLocked:
        text = QStringLiteral("系统密钥环已锁定，密码改为加密保存在本机的配置文件中。");
        break;
      case secret::Answer::kNoCollection:
        text = QStringLiteral("系统密钥环中没有默认的密钥环，密码改为加密保存在本机的配置文件中。");
        break;
      case secret::Answer::kNoAnswer:
        text = QStringLiteral("系统密钥环没有应答，密码改为加密保存在本机的配置文件中。");
        break;
      default:
        return;  // kept by the keyring, or no keyring runs: the file is the store then
    }
    const unsigned bit = 1u << answer;
    if (toldKeyring_ & bit) return;
    toldKeyring_ |= bit;
  }
  ui::AfterRequest([this, text] { ui::MessageBox(this, text, QStringLiteral("提示")); }, this);
}

void TForm1::ComboBox1Select() {
  if (!companyIni_) return;
  companyIni_->WriteValues("Create_Line",
                           {{"line_index", std::to_string(ComboBox1->currentIndex())},
                            {"line_name", gbk::FromUnicodeOrEmpty(ComboBox1->currentText())}});
}

void TForm1::Label9Click() {
  std::string target = LinkTarget(gbk::FromUnicodeOrEmpty(Label9->text()));
  if (target.empty()) return;
  OpenWithDesktop(QUrl(U(target), QUrl::StrictMode), QStringLiteral("网址"));
}

void TForm1::Label9MouseEnter() { Label9->SetColour(Qt::red); }
void TForm1::Label9MouseLeave() { Label9->SetColour(Qt::blue); }

void TForm1::Timer1Timer() {
  Timer1->SetEnabled(false);
  RunStartupNoticeCheck();
}
