#pragma once
// The one routine through which the client's and the updater's message boxes go.
// Tests install a handler to read and answer them instead of showing a dialog.
#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace ui {

enum class MsgButtons { Ok, OkCancel };
enum class MsgIcon { Question, Information, Warning, Error, None };

// Results, as the platform numbered them.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

struct MsgRecord {
  QString text;
  QString caption;
  MsgButtons buttons = MsgButtons::Ok;
  MsgIcon icon = MsgIcon::Question;
  // The window the box stands over: the given parent when it is shown, otherwise a
  // shown window of the program (null when there is none), so a hidden window never
  // comes back with the box.
  QWidget* parent = nullptr;
};

using MsgHandler = std::function<int(const MsgRecord&)>;

// Modal box; text is plain (never HTML), CR and CR LF shown as line breaks, and cut as
// ui::ShownText cuts text from outside.
// Returns kIdOk or kIdCancel (closing the box counts as Cancel, or OK for an OK-only box).
int MessageBox(QWidget* parent, const QString& text, const QString& caption,
               MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Question);

// The class library's plain message: OK only, no icon, captioned with the application title.
void ShowMessage(const QString& text);

// Replaces the dialog for tests; an empty handler restores it. Returns the previous one.
MsgHandler SetMessageHandler(MsgHandler handler);

// Test helper: records every box and answers from a queue (OK once the queue is empty).
// Every box takes the next queued answer in turn; an OK-only box answers OK whatever it took.
// The previous handler comes back when the helper goes out of scope.
class ScriptedMessages {
 public:
  ScriptedMessages();
  ~ScriptedMessages();
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  void Answer(int result) { answers_.push_back(result); }
  const std::vector<MsgRecord>& Shown() const { return shown_; }
  QString LastText() const { return shown_.empty() ? QString() : shown_.back().text; }
  void Clear() { shown_.clear(); answers_.clear(); }

 private:
  std::vector<MsgRecord> shown_;
  std::deque<int> answers_;
  MsgHandler previous_;
};

}  // namespace ui
