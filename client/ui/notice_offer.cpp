/*
 * Connects the generic release-notice check (noticecheck::Run) to the client's windows and
 * service. ClientNoticeHooks fills each hook with a lambda over the login window Form1, the main
 * window Form2 and the notice window Form17, and ClientNoticeIni loads the notice store once for
 * the run. RunStartupNoticeCheck retries every 100 ms until Form2 and Form17 exist, then runs the
 * check with that store and those hooks inside one request scope. Starting the updater and ending
 * the client go through two replaceable function objects, so the hooks can run without launching
 * or quitting anything.
 */
#include "notice_offer.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include "TForm1.h"
#include "TForm17.h"
#include "TForm2.h"
#include "exit_step.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "process.h"
#include "requests.h"
#include "suite_app.h"
#include "wait.h"
#include "window_util.h"

// The program path is the only argument given to proc::Start, and its result becomes the result of
// the startUpdater hook.
std::function<bool(const std::string& program)> StartUpdaterHook = [](const std::string& program) {
  return proc::Start({program});
};

// Quits the event loop first, then ends the processes that EndOwnInstances finds under the
// client's own executable name.
std::function<void()> EndClientHook = [] {
  QCoreApplication::quit();
  EndOwnInstances(OwnExecutableName());
};

QString RateText(const std::string& n) {
  return QStringLiteral("本系统发送短信彩信共享剩余条数，每发一条彩信将扣除") + gbk::ToUnicode(n) +
         QStringLiteral("条短信");
}

notice::NoticeStore& ClientNoticeIni() {
  // The store is created on the first call and never deleted, so the returned reference stays
  // valid for the rest of the run.
  static notice::NoticeStore* store = [] {
    auto* s = new notice::NoticeStore();
    s->Load(TForm1::InstallFolder().toStdString() + "/Notice_info.ini");
    return s;
  }();
  return *store;
}

noticecheck::Hooks ClientNoticeHooks() {
  noticecheck::Hooks h;
  h.fetch = [](std::string* body) {
    std::string base = requests::ServiceHost();
    // Without a service host the fetch fails at once and no request is made.
    if (base.empty()) return false;
    bool ok = false;
    ui::RunWhileRepainting(
        [&] { ok = requests::GetBytes(base + "softweb/message.txt", 6000, "", body, notice::kMaxNoticeBytes); });
    return ok;
  };
  h.fetchFailed = [] {
    ui::MessageBox(Form1, QStringLiteral("网络异常，请检查网络！"), QStringLiteral("提示"),
                   ui::MsgButtons::Ok, ui::MsgIcon::Information);
  };
  h.askUpgrade = [] {
    return ui::MessageBox(Form1, QStringLiteral("发现有新版软件,是否现在需要升级?"), QStringLiteral("提醒"),
                          ui::MsgButtons::OkCancel, ui::MsgIcon::Question) == ui::kIdOk;
  };
  h.startUpdater = [] {
    // A cleared hook counts as a failed start, so updaterNotStarted reports it.
    return StartUpdaterHook && StartUpdaterHook(TForm1::InstallFolder().toStdString() + "/Aptrove");
  };
  h.updaterNotStarted = [] {
    ui::MessageBox(Form1, QStringLiteral("无法启动升级程序Aptrove，请稍后重试或手动升级。"),
                   QStringLiteral("提醒"));
  };
  h.endClient = [] {
    if (EndClientHook) EndClientHook();
  };
  h.setVersionLabel = [](const std::string& version) {
    if (Form2 && Form2->Label2) ui::SetShownText(Form2->Label2, QStringLiteral("V ") + gbk::ToUnicode(version));
  };
  // Reads as unchecked while the notice window does not exist yet.
  h.hideBoxChecked = [] { return Form17 && Form17->CheckBox1->isChecked(); };
  h.showNotice = [](const std::vector<std::string>& lines) {
    if (!Form17) return;
    for (const std::string& line : lines) Form17->AppendMemoLine(line);
    // Reset before each showing, so the box starts unchecked every time the notice appears.
    Form17->CheckBox1->setChecked(false);
    // Above the login window (or whichever window is shown), with the focus.
    ui::StandOver(Form17, ui::ShownWindow(Form1));
    Form17->exec();
  };
  h.setRate = [](const std::string& n) {
    if (Form2 && Form2->Label24) ui::SetShownText(Form2->Label24, RateText(n));
  };
  h.saveFailed = [](const std::string& error) {
    // The error text is converted from the local 8-bit encoding.
    ui::MessageBox(Form1, QStringLiteral("无法保存Notice_info.ini：") + QString::fromLocal8Bit(error.c_str()),
                   QStringLiteral("提示"));
  };
  h.storeUnreadable = [] {
    ui::MessageBox(Form1, QStringLiteral("无法读取Notice_info.ini，本次不检查新版本。"), QStringLiteral("提示"));
  };
  return h;
}

void RunStartupNoticeCheck() {
  // The timer may tick inside a message box shown while the windows are still being
  // created; the check needs the main and the notice window, so it waits for them.
  if (!Form2 || !Form17) {
    // Retried 100 ms later through ui::AfterRequest, so the check repeats until both windows
    // exist.
    QTimer::singleShot(100, [] { ui::AfterRequest(RunStartupNoticeCheck); });
    return;
  }
  // The fetch and what the check shows after it are one request for the other timers.
  ui::RequestScope request;
  noticecheck::Run(ClientNoticeIni(), ClientNoticeHooks());
}
