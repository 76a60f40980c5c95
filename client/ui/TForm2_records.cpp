// The account records on the main window: received replies and their export, the
// consumption log with its once-a-minute lock, the numbers and the text of one send,
// and the download of a sent MMS file.
#include <QMouseEvent>

#include <algorithm>
#include <chrono>

#include "TForm18.h"
#include "TForm2.h"
#include "TForm20.h"
#include "TForm21.h"
#include "company_ini.h"
#include "forms.h"
#include "gbk.h"
#include "msgbox.h"
#include "record_table.h"
#include "records.h"
#include "request_wait.h"
#include "requests.h"
#include "session.h"
#include "wait.h"

// Milliseconds on the steady clock, so changing the wall clock can't shorten the query lock. It is
// a replaceable function, so the lock can be driven by another clock.
std::function<std::int64_t()> TForm2::RecordsClock = [] {
  using namespace std::chrono;
  return static_cast<std::int64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
};

namespace {

constexpr int kMemoChars = 10000;  // what the text window shows of one send

// Calls the handler for every mouse button pressed on the watched widget; the widget
// still gets the press (a right click selects the row under it).
class MouseDownFilter : public QObject {
 public:
  MouseDownFilter(QObject* parent, std::function<void(Qt::MouseButton, const QPoint&)> handler)
      : QObject(parent), handler_(std::move(handler)) {}

 protected:
  // The press is reported and then passed on, never consumed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      handler_(e->button(), e->globalPosition().toPoint());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(Qt::MouseButton, const QPoint&)> handler_;
};

void CloseWaiting() {
  // Does nothing when Form21 is null.
  if (Form21) Form21->CloseWaiting();
}

void Prompt(QWidget* parent, const std::string& gbkText) {
  ui::MessageBox(parent, gbk::ToUnicode(gbkText), QStringLiteral("提示"));
}

// Codes "1" to "3" of the received and log queries: an information box; failures: a prompt.
void TellQueryOutcome(QWidget* parent, const records::Decoded& d) {
  // The Rows and Unknown outcomes show nothing here.
  if (d.outcome == records::Outcome::Refused)
    ui::MessageBox(parent, gbk::ToUnicode(d.message), QStringLiteral("提示"), ui::MsgButtons::Ok,
                   ui::MsgIcon::Information);
  else if (d.outcome == records::Outcome::Failed)
    Prompt(parent, d.message);
}

// Designed widths per column. A width of 0 keeps ListView8's first, unnamed column hidden.
constexpr int kWidths7[] = {120, 80, 80, 1000};
constexpr int kWidths8[] = {0, 120, 65, 70, 70, 100, 800};

// Column widths as designed; a column whose texts need more in this font widens to fit
// them (the hidden column and the last, wide one stay as they are). Only the rows near
// the top are measured, however many there are.
template <size_t N>
void FitColumns(QTableView* list, const int (&widths)[N]) {
  // With no rows there is nothing to measure, so the designed widths are set as they are.
  const bool any = list->model()->rowCount() > 0;
  for (size_t i = 0; i < N; ++i) {
    const int c = static_cast<int>(i);
    int width = widths[i];
    if (width > 0 && i + 1 < N && any) {
      list->resizeColumnToContents(c);
      // A column grows but never shrinks. For example, a designed 80 with contents needing 95
      // becomes 95, and contents needing 60 keep 80.
      width = std::max(width, list->columnWidth(c));
    }
    list->setColumnWidth(c, width);
  }
}

std::string DateOf(const QDateTimeEdit* picker) {
  const QDate d = picker->date();
  // The picker's date is turned into the form the queries send.
  return records::QueryDate(d.year(), d.month(), d.day());
}

}  // namespace

void TForm2::BuildRecordsControls() {
  // Received-SMS tab: the pickers come from the shell, the list and "回复短信" from sending.
  ReceivedHint = new QLabel(QStringLiteral("请选择要查询的时间段，然后点[记录查询]按钮查询相应时间段内的回复短信"),
                            TabSheet8);
  ReceivedHint->setGeometry(8, 6, 590, 18);
  // Dates only; each picker as wide as its date needs, the second after "至".
  for (QDateTimeEdit* picker : {DateTimePicker1, DateTimePicker2}) {
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Pickers are resized before "至" and the second picker are placed, because those positions
    // follow the first picker's right edge.
    picker->resize(std::max(150, picker->sizeHint().width()), picker->height());
  }
  auto* to = new QLabel(QStringLiteral("至"), TabSheet8);
  // "至" stands 5 px after the first picker, and the second picker 3 px after "至".
  to->setGeometry(DateTimePicker1->geometry().right() + 5, 30, 16, 22);
  DateTimePicker2->move(to->geometry().right() + 3, 30);
  Button26 = new QPushButton(QStringLiteral("记录查询"), TabSheet8);
  Button26->setGeometry(350, 28, 96, 26);
  ListView7Rows = new RecordTable({QStringLiteral("时间"), QStringLiteral("手机号"), QStringLiteral("联系人名称"),
                                   QStringLiteral("短信内容")},
                                  this);
  ListView7 = MakeRecordView(TabSheet8, ListView7Rows, true, true);
  ListView7->setGeometry(8, 60, 590, 304);
  FitColumns(ListView7, kWidths7);
  connect(ListView7, &QTableView::doubleClicked, this, [this] { ListView7DblClick(); });
  Label33 = new QLabel(QStringLiteral("共有0条回复记录"), TabSheet8);
  Label33->setGeometry(8, 376, 300, 18);
  Button29 = new QPushButton(QStringLiteral("记录导出"), TabSheet8);
  Button29->setGeometry(502, 372, 96, 28);
  connect(Button26, &QPushButton::clicked, this, [this] { Button26Click(); });
  connect(Button29, &QPushButton::clicked, this, [this] { Button29Click(); });

  // Send-records tab.
  Label25 = new QLabel(QStringLiteral("仅 返 回 最 近 500 条 记 录"), TabSheet6);
  Label25->setGeometry(8, 10, 300, 18);
  Button30 = new QPushButton(QStringLiteral("查询"), TabSheet6);
  Button30->setGeometry(502, 6, 96, 26);
  ListView8Rows = new RecordTable({QString(), QStringLiteral("提交时间"), QStringLiteral("号码个数"),
                                   QStringLiteral("当前状态"), QStringLiteral("信息类别"),
                                   QStringLiteral("彩信文件名"), QStringLiteral("短信内容")},
                                  this);
  ListView8 = MakeRecordView(TabSheet6, ListView8Rows, true, true);
  ListView8->setGeometry(8, 36, 590, 328);
  FitColumns(ListView8, kWidths8);
  Button31 = new QPushButton(QStringLiteral("查看发送号码"), TabSheet6);
  Button31->setGeometry(390, 372, 104, 28);
  Button41 = new QPushButton(QStringLiteral("彩信下载"), TabSheet6);
  Button41->setGeometry(502, 372, 96, 28);
  PopupMenu6 = new QMenu(this);
  N20 = PopupMenu6->addAction(QStringLiteral("显示发送号码列表"));
  N21 = PopupMenu6->addAction(QStringLiteral("下载该彩信"));
  connect(Button30, &QPushButton::clicked, this, [this] { Button30Click(); });
  connect(Button31, &QPushButton::clicked, this, [this] { Button31Click(); });
  connect(Button41, &QPushButton::clicked, this, [this] { Button41Click(); });
  connect(N20, &QAction::triggered, this, [this] { N20Click(); });
  connect(N21, &QAction::triggered, this, [this] { N21Click(); });
  connect(ListView8, &QTableView::doubleClicked, this, [this] { ListView8DblClick(); });
  // The filter is parented to the form. The press still reaches the view, so a right click selects
  // its row before the menu opens.
  ListView8->viewport()->installEventFilter(new MouseDownFilter(
      this, [this](Qt::MouseButton b, const QPoint& at) { ListView8MouseDown(b, at); }));

  // Each query runs when its timer ticks, not in the click. The click only starts the timer and
  // shows the waiting form.
  Timer2 = new ui::VclTimer(this, 3000);
  Timer3 = new ui::VclTimer(this, 3000);
  Timer4 = new ui::VclTimer(this, 2000);
  // Timer5's interval is the lock length; it only re-enables the query button.
  Timer5 = new ui::VclTimer(this, static_cast<int>(records::QueryLock::kLockMs));
  Timer2->OnTimer = [this] { Timer2Timer(); };
  Timer3->OnTimer = [this] { Timer3Timer(); };
  Timer4->OnTimer = [this] { Timer4Timer(); };
  Timer5->OnTimer = [this] { Timer5Timer(); };

  SaveDialog1Execute = recordfiles::DefaultSaveDialog(this);
}

void TForm2::Button26Click() {
  // The query itself runs later in Timer2Timer.
  Timer2->SetEnabled(true);
  if (Form21) Form21->ShowWaiting();
}

void TForm2::Timer2Timer() {
  // Disabling the timer first makes each click run the query once.
  Timer2->SetEnabled(false);
  // The rows are cleared before the request, so a failed query leaves the list empty.
  ListView7Rows->Clear();
  const std::string user = SessionUserName(), password = SessionPassword();
  const std::string start = DateOf(DateTimePicker1), end = DateOf(DateTimePicker2);
  // The first lambda sends the request and the second parses the reply; the user name is passed to
  // the parser as well.
  records::ReceivedResult r = ui::WaitForParsedReply(
      [&] { return records::RequestReceived(user, password, start, end); },
      [&](const std::string& reply) { return records::ParseReceivedReply(reply, user); });
  ListView7Rows->SetRows(std::move(r.rows));
  FitColumns(ListView7, kWidths7);
  switch (r.decoded.outcome) {
    case records::Outcome::Rows:
      Label33->setText(gbk::ToUnicode(records::ReceivedCountText(r.count)));
      CloseWaiting();
      break;
    case records::Outcome::Unknown:
      CloseWaiting();
      break;
    case records::Outcome::Refused:
    case records::Outcome::Failed:
      // A refused or failed query shows a count of zero and gives its message only after the
      // waiting form has closed.
      Label33->setText(gbk::ToUnicode(records::ReceivedCountText(0)));
      CloseWaiting();
      TellQueryOutcome(this, r.decoded);
      break;
  }
}

void TForm2::Button29Click() {
  // The export uses the rows now in the list, so a query must have filled it first.
  if (ListView7Rows->Count() == 0) {
    ui::MessageBox(this, QStringLiteral("当前收到短信记录为空，请查询后再导出记录！"), QStringLiteral("提醒"));
    return;
  }
  recordfiles::SaveTextExport(this, SaveDialog1Execute, records::ReceivedExport(ListView7Rows->Rows()));
}

void TForm2::Button30Click() {
  Timer3->SetEnabled(true);
  // The lock is pressed at the current clock time, and the button stays off until Timer5Timer
  // finds the lock over.
  QueryLock5.Press(RecordsClock());
  Timer5->SetInterval(static_cast<int>(records::QueryLock::kLockMs));
  Timer5->SetEnabled(true);
  Button30->setEnabled(false);
  if (Form21) Form21->ShowWaiting();
}

void TForm2::Timer5Timer() {
  // A timer may fire early; the lock holds for the full minute on the clock.
  const std::int64_t left = QueryLock5.Remaining(RecordsClock());
  if (left > 0) {
    // For example, a tick that finds 300 ms still left reschedules itself for those 300 ms instead
    // of unlocking.
    Timer5->SetInterval(static_cast<int>(left));
    return;
  }
  Timer5->SetEnabled(false);
  // The full interval is restored for the next press.
  Timer5->SetInterval(static_cast<int>(records::QueryLock::kLockMs));
  Button30->setEnabled(true);
}

void TForm2::Timer3Timer() {
  Timer3->SetEnabled(false);
  ListView8Rows->Clear();
  const std::string user = SessionUserName(), password = SessionPassword();
  records::SendLogResult r = ui::WaitForParsedReply(
      [&] { return records::RequestSendLog(user, password); },
      [](const std::string& reply) { return records::ParseSendLogReply(reply); });
  ListView8Rows->SetRows(std::move(r.rows));
  FitColumns(ListView8, kWidths8);
  CloseWaiting();
  // TellQueryOutcome speaks only for refused and failed replies; other outcomes just close the
  // waiting form.
  TellQueryOutcome(this, r.decoded);
}

void TForm2::ListView8DblClick() {
  const int row = FirstSelectedRow(ListView8);
  if (row < 0 || !Form20) return;
  // The full send text of the first selected row, cut to kMemoChars characters, is shown in Form20
  // modally.
  Form20->Memo1->setPlainText(ListView8Rows->Full(static_cast<size_t>(row), records::kSendText).left(kMemoChars));
  Form20->exec();
}

void TForm2::ListView8MouseDown(Qt::MouseButton button, const QPoint& globalPos) {
  // The menu opens at the press point; the view has already received the press and selected the
  // row.
  if (button == Qt::RightButton) PopupMenu6->popup(globalPos);
}

void TForm2::Button31Click() {
  if (FirstSelectedRow(ListView8) < 0) {
    ui::MessageBox(this, QStringLiteral("请选择要显示发送号码列表的项"), QStringLiteral("提醒"));
    return;
  }
  // The row is checked again in Timer4Timer, because the selection can change before the tick.
  Timer4->SetEnabled(true);
  if (Form21) Form21->ShowWaiting();
}

void TForm2::N20Click() { Button31Click(); }

void TForm2::Timer4Timer() {
  Timer4->SetEnabled(false);
  // Form18's list is cleared first, so stale numbers never show.
  if (Form18) Form18->ListView1Rows->Clear();
  const int row = FirstSelectedRow(ListView8);
  if (row < 0) {
    CloseWaiting();
    ui::MessageBox(this, QStringLiteral("请选择要导出号码列表的条目"), QStringLiteral("提示"));
    return;
  }
  // The id is taken from the row's kSendId cell and also passed to Form18 with the numbers.
  const std::string id = ListView8Rows->Cell(static_cast<size_t>(row), records::kSendId);
  const std::string user = SessionUserName(), password = SessionPassword();
  records::NumbersResult r = ui::WaitForParsedReply(
      [&] { return records::RequestNumbers(user, password, id); },
      [](const std::string& reply) { return records::ParseNumbersReply(reply); });
  CloseWaiting();
  // Only a reply with rows opens Form18. Unknown is silent, and every other outcome prompts with
  // the server's message.
  if (r.decoded.outcome == records::Outcome::Rows) {
    if (!Form18) return;
    Form18->Fill(id, std::move(r.numbers));
    Form18->exec();
  } else if (r.decoded.outcome != records::Outcome::Unknown) {
    Prompt(this, r.decoded.message);
  }
}

void TForm2::Button41Click() {
  if (FirstSelectedRow(ListView8) < 0) {
    ui::MessageBox(this, QStringLiteral("请选择要下载彩信号码列表的条目"), QStringLiteral("提醒"));
    return;
  }
  // Repeats N21Click's own row check, but with a different dialog title.
  N21Click();
}

void TForm2::N21Click() {
  const int row = FirstSelectedRow(ListView8);
  if (row < 0) {
    ui::MessageBox(this, QStringLiteral("请选择要下载彩信号码列表的条目"), QStringLiteral("提示"));
    return;
  }
  // The kind cell is compared as GBK text with "彩信"; any other kind is refused.
  if (ListView8Rows->Cell(static_cast<size_t>(row), records::kSendKind) != gbk::Text("彩信")) {
    ui::MessageBox(this, QStringLiteral("该信息为短信文字信息，不是彩信，无法下载！"), QStringLiteral("提示"));
    return;
  }
  std::string name;
  // DownloadName must accept the file cell before any network access happens.
  if (!records::DownloadName(ListView8Rows->Cell(static_cast<size_t>(row), records::kSendMmsFile), &name)) {
    ui::MessageBox(this, QStringLiteral("彩信文件名错误，无法下载！"), QStringLiteral("提示"));
    return;
  }
  CompanyIni* ini = CurrentCompanyIni();
  const std::string base = ini ? ini->Download() : std::string();
  std::string bytes;
  records::Fetch fetch = records::Fetch::Failed;
  // With no company ini or an empty download base, the fetch stays Failed and the timeout message
  // is shown.
  if (!base.empty()) {
    const std::string url = records::DownloadAddress(base, name);
    try {
      ui::RunWhileRepainting(
          [&] { fetch = records::DownloadBytes(url, 15000, records::kMaxDownloadBytes, &bytes); });
    } catch (...) {
      // An exception counts as a failed fetch.
      fetch = records::Fetch::Failed;
    }
  }
  if (fetch != records::Fetch::Ok) {
    ui::MessageBox(this, QStringLiteral("连接服务器超时，请检查网络！"), QStringLiteral("提示"));
    return;
  }
  QString chosen;
  // Cancelling the dialog, or having no dialog, drops the downloaded bytes without a message.
  if (!SaveDialog1Execute || !SaveDialog1Execute(QString::fromUtf8(recordfiles::kAnyFilter), &chosen)) return;
  recordfiles::WriteAsked(this, records::DownloadSavePath(chosen.toUtf8().toStdString(), name), bytes);
}
