#pragma once
// The text inputs of the import benchmarks, made alike on every run: each generator hands
// its bytes to put(const char*, size_t).
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace benchtext {

// Half of the lines numbers (with repeats), the rest short codes and a name, CR LF lines.
template <typename Put>
void Own(long lines, Put&& put) {
  static const char* const kPrefixes[] = {"130", "134", "139", "147", "150", "153", "158", "180", "186", "189"};
  uint64_t x = 12345;
  char line[32];
  for (long i = 0; i < lines; ++i) {
    x = (x * 69069 + 1) % 4294967296u;
    int n;
    if (i % 2 == 0)
      n = std::snprintf(line, sizeof line, "%s%08d\r\n", kPrefixes[x / 256 % 10], static_cast<int>(x / 16 % 200000));
    else if (i % 3 == 0)
      n = std::snprintf(line, sizeof line, "\xD5\xC5\xC8\xFD\r\n");
    else
      n = std::snprintf(line, sizeof line, "%07d\r\n", static_cast<int>(x / 16 % 10000000));
    put(line, static_cast<size_t>(n));
  }
}

// Names, places and remarks in GBK (or in UTF-8), a mobile number drawn from POOL distinct
// ones on every other line, CR LF lines.
template <typename Put>
void Mixed(long lines, long pool, unsigned seed, bool utf8, Put&& put) {
  static const char* const kGbk[] = {
      "\xD5\xC5\xC8\xFD", "\xC0\xEE\xCB\xC4", "\xCD\xF5\xCE\xE5",        // names
      "\xB1\xB1\xBE\xA9\xCA\xD0", "\xC9\xCF\xBA\xA3", "\xB9\xE3\xD6\xDD",  // places
      "\xCA\xD6\xBB\xFA", "\xB5\xE7\xBB\xB0", "\xB1\xB8\xD7\xA2",          // phone, call, remark
      "\xA3\xAC", "\xA1\xA3", "\xA3\xBA",                                  // punctuation
      "room 12", "No.7", "2026-01-15", "x"};
  static const char* const kUtf8[] = {
      "\xE5\xBC\xA0\xE4\xB8\x89", "\xE6\x9D\x8E\xE5\x9B\x9B", "\xE7\x8E\x8B\xE4\xBA\x94",
      "\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82", "\xE4\xB8\x8A\xE6\xB5\xB7", "\xE5\xB9\xBF\xE5\xB7\x9E",
      "\xE6\x89\x8B\xE6\x9C\xBA", "\xE7\x94\xB5\xE8\xAF\x9D", "\xE5\xA4\x87\xE6\xB3\xA8",
      "\xEF\xBC\x8C", "\xE3\x80\x82", "\xEF\xBC\x9A",
      "room 12", "No.7", "2026-01-15", "x"};
  const char* const* words = utf8 ? kUtf8 : kGbk;
  const char* colon = words[11];
  static const char* const kPrefixes[] = {"130", "134", "139", "147", "150", "153", "158", "180", "186", "189"};
  uint64_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  auto word = [&](const char* s) { put(s, std::strlen(s)); };
  char num[16];
  for (long i = 0; i < lines; ++i) {
    const int count = 1 + static_cast<int>(next() % 5);
    for (int w = 0; w < count; ++w) word(words[next() % 16]);
    if (i % 2 == 0) {
      const uint64_t k = next() % static_cast<uint64_t>(pool < 1 ? 1 : pool);
      std::snprintf(num, sizeof num, "%s%08u", kPrefixes[k % 10], static_cast<unsigned>(k / 10 % 100000000));
      word(colon);
      put(num, 11);
      word(words[next() % 12]);
    }
    put("\r\n", 2);
  }
}

}  // namespace benchtext
