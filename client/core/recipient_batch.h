#pragma once
// Batches of recipient numbers from typed lines and from runs of consecutive numbers,
// with the VerificationNumber inserted at the start and every VerificationInterval entries.
#include <string>
#include <vector>

// Leading and trailing spaces and control bytes removed.
std::string TrimEntry(const std::string& text);

// A whole number as the user typed it: optional leading blanks, an optional sign, then
// decimal digits and nothing else. False when the text is no whole number.
bool ParseWholeNumber(const std::string& text, long long* value);

struct VerificationSetting {
  bool on = false;           // the tab's box is checked
  std::string number;        // the field's trimmed text
  std::string intervalText;  // the interval choice's text, read when needed
};

struct Batch {
  std::vector<std::string> entries;  // to be added in order
  int progressSteps = 0;             // one per line or generated number, one per inserted V
};

// Typed lines (line i counts from 0): every line whose trimmed text is 1 to 12 digits is
// added trimmed, others are skipped. With the verification on, V stands first when there
// are fewer lines than the interval, else before the passing lines at 0, I, 2I, ... until
// the first such position whose line fails. False when the interval is needed and is no
// whole number; nothing is added then.
bool BuildTypedBatch(const std::vector<std::string>& lines, const VerificationSetting& v, Batch* out);

struct RunSetting {
  std::string start;     // S, 11 digits as typed
  std::string count;     // C, 1 to 4 characters
  bool fixedLastDigit = false;
  std::string lastDigit;  // D when fixedLastDigit
};

// A run of N = C consecutive values of a counter field of w = length(C) digits cut out of
// S, wrapping inside its width: with a fixed last digit the field ends just before S's
// last character, the first entry is S itself and every other ends in D; otherwise the
// field is S's last w characters. False (nothing added) when C or a needed interval is no
// whole number.
bool BuildRun(const RunSetting& run, const VerificationSetting& v, Batch* out);
