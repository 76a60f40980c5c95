#pragma once
// Login window: user name, password, the remember box, the line choice, the contact
// lines and the web link. It provides the session every request reads.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "session.h"
#include "vcl_timer.h"

class CompanyIni;
class QCloseEvent;
class QShowEvent;

// A label that reports clicks and the mouse entering and leaving it.
class TLinkLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick, OnMouseEnter, OnMouseLeave;
  void SetColour(const QColor& c);
  QColor Colour() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

class TForm1 : public QWidget, public SessionSource {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QWidget* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;  // "用户名："
  QLabel* Label2 = nullptr;  // "密    码："
  QLineEdit* Edit1 = nullptr;      // user name
  QLineEdit* Edit2 = nullptr;      // password
  QCheckBox* CheckBox1 = nullptr;  // remember
  QPushButton* Button1 = nullptr;  // "网络选择"
  QPushButton* Button2 = nullptr;  // "登录"
  QPushButton* Button3 = nullptr;  // "关于"
  QComboBox* ComboBox1 = nullptr;  // line choice
  QPlainTextEdit* Memo1 = nullptr; // contact lines
  QLabel* Label8 = nullptr;        // "网址："
  TLinkLabel* Label9 = nullptr;    // the link
  ui::VclTimer* Timer1 = nullptr;  // release-notice check, once after start

  bool LineComboShown = false;

  void FormCreate();
  void FormShow();
  // Refuses the close: hides the window and shows the main window offline.
  void FormCloseQuery();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void CheckBox1Click();
  void ComboBox1Select();
  void Label9Click();
  void Label9MouseEnter();
  void Label9MouseLeave();
  void Timer1Timer();

  // Shows the window above the client's other windows and gives it the focus (its first
  // field unless a field of it has the focus already). No stays-on-top: such a window
  // would cover the boxes of the other windows.
  void ShowOnTop();

  // SessionSource: safe to read from any thread (a copy kept by the window).
  std::string UserName() const override;
  std::string Password() const override;
  int LineIndex() const override;

  // Steps other parts provide.
  static std::function<void(int)> LoadSkinHook;          // loads skin n into the engine
  // The desktop's default handler (xdg-open): true when it started; ended(exit code) follows
  // on any thread once it has ended (3: it found no program, such as a browser, for the target).
  static std::function<bool(const QUrl&, std::function<void(int)> ended)> OpenUrlHook;
  static std::function<bool()> DesktopOpenerHook;  // whether that handler is installed

  // Folder the window's files come from (the executable's folder unless set, for tests).
  static QString InstallFolder();
  static void SetInstallFolder(const QString& folder);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void HideLineChoice();
  // Opens url with the desktop without waiting for it; `what` names it in the messages when
  // that fails. The window shows the busy cursor while the opener decides.
  bool OpenWithDesktop(const QUrl& url, const QString& what);
  void OpenerEnded(int exitCode, qint64 elapsedMs, const QString& what);
  void OpenerBusy(bool starting);
  void PasswordAnswered(unsigned show, int answer, const std::string& password);
  void TellKeyring(int answer, bool forgetting);
  void MoveDown(int dy);  // grows the window and moves the contact area and link down
  void UpdateSession();

  int clientHeight_ = 330;
  unsigned shows_ = 0;      // counts the shows, so that a late password answer finds its own
  unsigned toldKeyring_ = 0;  // keyring fallbacks already told in this run (bit per answer)
  int openersBusy_ = 0;       // openers started and not yet ended (nor long running)
  std::unique_ptr<CompanyIni> companyIni_;
  mutable QMutex sessionLock_;
  std::string user_, password_;
  int line_ = -1;
};

// The main window as the login window and the connecting window reach it (also while
// the main window is still being created).
class TForm2;
TForm2* LoginMainWindow();
// Main window without a connection: not-connected icon, "未连接服务器", ConnectionState "0".
void ShowMainWindowOffline();
