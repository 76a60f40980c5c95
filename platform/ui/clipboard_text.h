#pragma once
// The clipboard's text read off the window thread: on X through a display connection of its
// own, so that an owner that is slow or never answers holds only the caller, for a bounded time.
#include <cstddef>
#include <string>

namespace ui {

enum class ClipboardRead {
  Text,      // *utf8 holds the text (possibly empty)
  NoText,    // nobody owns the clipboard, or it holds no text
  NoAnswer,  // the owner did not answer within the time, or the display could not be reached
  TooLarge,  // the text is larger than the cap
};

// Whether the program's windows are on X, where ReadXClipboardText reads the clipboard.
// Elsewhere the clipboard is in the program (QClipboard on the window thread).
bool ClipboardOnX();

// Reads the text of the CLIPBOARD selection as UTF-8 (UTF8_STRING, else STRING as Latin-1),
// through the incremental transfer too. The owner has waitMs to answer each step, and the
// whole read at most 12 times that. Any thread but the window thread: it waits.
ClipboardRead ReadXClipboardText(std::string* utf8, int waitMs, size_t cap);

}  // namespace ui
