/*
 * Builds and parses the renderer's command line from one table of flag prefixes, so both
 * directions share the same order and names. It also finds an installed soundfont.
 */
#include "midi_render.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace midirender {
namespace {

// Exactly one of wide and narrow is set in each entry, which picks a 64-bit or a 32-bit member of
// Limits.
struct Field {
  const char* name;
  uint64_t Limits::*wide;
  uint32_t Limits::*narrow;
};
const Field kFields[] = {
    {"--max-file=", &Limits::maxFileBytes, nullptr},
    {"--memory=", &Limits::memoryBytes, nullptr},
    {"--cpu=", nullptr, &Limits::cpuSeconds},
    {"--frames=", &Limits::maxFrames, nullptr},
};

bool Number(const char* s, uint64_t max, uint64_t* v) {
  // A leading digit is required, because strtoull itself would accept spaces and a sign. errno,
  // trailing text and the field's maximum are checked afterwards.
  if (*s < '0' || *s > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(s, &end, 10);
  if (errno != 0 || *end != '\0' || n > max) return false;
  *v = n;
  return true;
}

}  // namespace

std::string DefaultSoundFont() {
  // The paths are tried in order, and only a regular file counts.
  for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
    struct stat st;
    if (::stat(p, &st) == 0 && S_ISREG(st.st_mode)) return p;
  }
  return std::string();
}

std::vector<std::string> Arguments(const std::string& program, const std::string& soundFont, const Limits& limits) {
  std::vector<std::string> argv = {program};
  for (const Field& f : kFields)
    argv.push_back(f.name + std::to_string(f.wide ? limits.*f.wide : limits.*f.narrow));
  argv.push_back(soundFont);
  return argv;
}

bool ParseArguments(int argc, const char* const* argv, std::string* soundFont, Limits* limits) {
  constexpr int kCount = sizeof kFields / sizeof kFields[0];
  // Four flags plus the program and the soundfont make exactly six arguments. Flags must come in
  // table order, so "--cpu=300" is third.
  if (argc != kCount + 2) return false;
  for (int i = 0; i < kCount; ++i) {
    const Field& f = kFields[i];
    const size_t n = std::strlen(f.name);
    if (std::strncmp(argv[i + 1], f.name, n) != 0) return false;
    uint64_t v = 0;
    if (!Number(argv[i + 1] + n, f.wide ? UINT64_MAX : UINT32_MAX, &v)) return false;
    if (f.wide) limits->*f.wide = v;
    else limits->*f.narrow = static_cast<uint32_t>(v);
  }
  *soundFont = argv[kCount + 1];
  // The soundfont must be an absolute path.
  return !soundFont->empty() && (*soundFont)[0] == '/';
}

}  // namespace midirender
