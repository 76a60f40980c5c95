/*
 * Builds entry lists from typed lines and from runs of generated numbers, placing the verification
 * number by the interval. Each builder parses everything it needs before writing OUT, so a false
 * return leaves OUT as it was.
 */
#include "recipient_batch.h"

#include <limits>

#include "fun_common.h"

std::string TrimEntry(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

bool ParseWholeNumber(const std::string& text, long long* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    // The bound is INT_MAX, so "2147483648" is refused even though it fits a long long.
    if (v > (std::numeric_limits<int>::max() - (c - '0')) / 10) return false;  // 32-bit range
    v = v * 10 + (c - '0');
  }
  *value = negative ? -v : v;
  return true;
}

bool BuildTypedBatch(const std::vector<std::string>& lines, const VerificationSetting& v, Batch* out) {
  Batch b;
  long long interval = 0;
  if (v.on && !ParseWholeNumber(v.intervalText, &interval)) return false;
  const long long count = static_cast<long long>(lines.size());
  bool leadOnly = v.on && count < interval;
  if (leadOnly) {
    b.entries.push_back(v.number);
    ++b.progressSteps;
  }
  long long k = 0;
  for (long long i = 0; i < count; ++i) {
    ++b.progressSteps;
    std::string line = TrimEntry(lines[static_cast<size_t>(i)]);
    if (!IsDigitString(line)) continue;
    if (v.on && !leadOnly && i == interval * k) {
      b.entries.push_back(v.number);
      ++b.progressSteps;
      ++k;
    }
    b.entries.push_back(std::move(line));
  }
  *out = std::move(b);
  return true;
}

bool BuildRun(const RunSetting& run, const VerificationSetting& v, Batch* out) {
  long long n = 0;
  if (!ParseWholeNumber(run.count, &n)) return false;
  const size_t w = run.count.size();
  const std::string& s = run.start;
  // With a fixed last digit, the counter field ends before S's last byte. Example: S "13800000005"
  // with C "12" gives fieldEnd 10, prefix "13800000" and the field "00", so first is 0.
  const size_t fieldEnd = run.fixedLastDigit ? (s.empty() ? 0 : s.size() - 1) : s.size();
  if (w == 0 || w > fieldEnd) return false;
  const std::string prefix = s.substr(0, fieldEnd - w);
  const std::string tail = run.fixedLastDigit ? run.lastDigit : std::string();
  long long first = 0;
  for (size_t i = fieldEnd - w; i < fieldEnd; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    first = first * 10 + (s[i] - '0');
  }
  long long interval = 0;
  // The interval is parsed only when a value will be generated, so C "0" gives an empty batch even
  // with a bad interval text.
  if (v.on && n > 0 && !ParseWholeNumber(v.intervalText, &interval)) return false;

  Batch b;
  long long k = 0;
  for (long long value = first; value < first + n; ++value) {
    if (v.on && value == interval * k + first) {
      b.entries.push_back(v.number);
      ++k;
      ++b.progressSteps;
    }
    ++b.progressSteps;
    if (run.fixedLastDigit && value == first) {
      b.entries.push_back(s);
      continue;
    }
    std::string digits = std::to_string(value);
    // Padding to w and keeping the last w digits wraps the counter within its width. Example: C
    // "3" with a field "8" gives 8, 9, then 0.
    if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
    b.entries.push_back(prefix + digits.substr(digits.size() - w) + tail);
  }
  *out = std::move(b);
  return true;
}
