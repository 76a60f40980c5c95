// Files from others that once cost gigabytes or minutes, each made here and run in a child
// process of its own under a 4 GB address-space limit, so that a return of the old fault
// fails its case instead of taking the machine. Each case has a time and a memory bound: the
// memory bound is the target itself (400 MiB for the editor, a few MiB for the converter,
// which streams); the time bound is ten times the target, so that a loaded machine cannot
// make it fail while the old faults (20 s to a minute and more) still do. The figures on an
// idle machine are the benchmark's.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_paths.h"
#include "composer_dlg.h"
#include "document_test_util.h"
#include "msgbox_dlg.h"
#include "qxm_format.h"
#include "sound_fixtures.h"
#include "sound_length.h"

using doctest_util::ReadAll;
using doctest_util::ScratchDir;
using doctest_util::WriteAll;

namespace {

constexpr rlim_t kAddressSpaceLimit = 4000000000;
constexpr int64_t kEditorMemoryMiB = 400;

using Facts = std::map<std::string, int64_t>;

// --- the inputs ---

uint32_t Crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// A one-bit grey PNG of side x side, black but for one byte that seed sets: a few KB that
// decode to side * side pixels.
std::string OneBitPng(int side, int seed) {
  const int rowBytes = (side + 7) / 8;
  std::string raw(static_cast<size_t>(side) * (rowBytes + 1), '\0');
  raw[1 + static_cast<size_t>(seed) % static_cast<size_t>(rowBytes)] = '\xFF';
  const QByteArray z = qCompress(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())), 9);
  std::string ihdr = Be32(static_cast<uint32_t>(side)) + Be32(static_cast<uint32_t>(side));
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", ihdr) +
         Chunk("IDAT", std::string(z.constData() + 4, static_cast<size_t>(z.size() - 4))) + Chunk("IEND", "");
}

// AMR of no-data frames: one byte each, 20 ms of sound each.
std::string NoDataAmr(int64_t frames) { return "#!AMR\n" + std::string(static_cast<size_t>(frames), '\x7C'); }

// A QXM of pages, each naming the entry entryOf(page) gives ("NN.ext"); entries[name] holds its data.
std::string Qxm(int pages, const std::function<std::string(int)>& entryOf, const std::map<std::string, std::string>& entries) {
  std::string list;
  for (int p = 0; p < pages; ++p) {
    if (p) list += "\r\n";
    list += std::string(qxm::kPlayTimeTag) + "=5\r\n" + entryOf(p) + "\r\n";
  }
  std::vector<qxm::Entry> all{{qxm::kPageListName, list}};
  for (const auto& e : entries) all.push_back({e.first, e.second});
  std::string file;
  EXPECT_TRUE(qxm::EncodeEntries(all, &file));
  return file;
}

std::string Name(int n, const char* ext) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d.%s", n, ext);
  return b;
}

// --- the child ---

int64_t PeakRssMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// The composer's folder with its art and the real converter.
void MakeAppFolder(const std::string& app) {
  for (const char* art : {"FilmBK.bmp", "phone.bmp", "time_up.bmp", "time_down.bmp", "sound_amr.bmp",
                          "sound_music.bmp", "strip_left.bmp", "strip_right.bmp", "sound_menu.bmp", "hand.png",
                          "skin_title.bmp", "wh.dat"})
    WriteAll(app + "/" + art, ReadAll(std::string(SUITE_SOURCE_DIR "/composer/data/") + art));
  ::mkdir((app + "/MakeTemp").c_str(), 0755);
  (void)::symlink(WTA_BINARY, (app + "/wta").c_str());
  g_strAppFolder = app;
}

// What the working folder holds of WAV copies: names, distinct files and their bytes.
void CountWavCopies(const std::string& folder, Facts* f) {
  std::set<ino_t> inodes;
  int64_t names = 0, bytes = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      struct stat st;
      if (n.size() < 4 || n.compare(n.size() - 4, 4, ".wav") != 0 || ::lstat((folder + "/" + n).c_str(), &st) != 0)
        continue;
      ++names;
      if (inodes.insert(st.st_ino).second) bytes += st.st_size;
    }
    ::closedir(d);
  }
  (*f)["wav names"] = names;
  (*f)["wav files"] = static_cast<int64_t>(inodes.size());
  (*f)["wav MiB"] = bytes >> 20;
}

// Runs command on an editor whose file dialogs answer path, times it to the first paint
// after it, and adds what the editor then shows.
Facts InEditor(const std::string& app, const std::string& path, void (CComposerDlg::*command)()) {
  Facts f;
  MakeAppFolder(app);
  ScriptedMsgBoxes boxes;
  SetFileDialogHandler([path](const FileDialogSpec&) { return path; });
  CComposerDlg dlg;
  dlg.show();
  QApplication::processEvents();
  const auto start = std::chrono::steady_clock::now();
  (dlg.*command)();
  (void)dlg.grab();
  f["ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  int thumbs = 0;
  for (const auto& t : dlg.m_thumbs) thumbs += t != nullptr;
  f["thumbnails"] = thumbs;
  f["picture shown"] = dlg.m_doc.m_pCurFrame != nullptr;
  int pages = 0;
  for (int p = 0; p < kMaxPages; ++p) pages += dlg.m_doc.Page(p).HasAnyName();
  f["pages"] = pages;
  f["boxes"] = static_cast<int64_t>(boxes.Shown().size());
  f["too large box"] = !boxes.Shown().empty() && boxes.Shown()[0].text.startsWith(QStringLiteral("文件太大："));
  // What a budget left out is told, once.
  f["thumbnail box"] = 0;
  f["sound budget box"] = 0;
  for (const MsgBoxRecord& b : boxes.Shown()) {
    f["thumbnail box"] += b.text.contains(QStringLiteral("的图片超出了缩略图可用的总量"));
    f["sound budget box"] += b.text.contains(QStringLiteral("预览用的声音文件合计不能超过约35分钟的声音。"));
  }
  CountWavCopies(app + "/MakeTemp", &f);
  return f;
}

// Runs argv (no shell) and waits: its status, its peak memory and its time.
Facts RunProgram(const std::vector<std::string>& args) {
  Facts f;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage u{};
  ::wait4(pid, &status, 0, &u);
  f["ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  f["status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  f["program MiB"] = u.ru_maxrss / 1024;
  return f;
}

std::string Serialise(const Facts& f) {
  std::ostringstream out;
  for (const auto& kv : f) out << kv.first << '=' << kv.second << '\n';
  return out.str();
}

Facts Parse(const std::string& text) {
  Facts f;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) f[line.substr(0, eq)] = std::stoll(line.substr(eq + 1));
  }
  return f;
}

// Runs work in a child under the address-space limit and a time-out; its facts, with its
// peak memory ("MiB") and "exit" (0 when it ended by itself).
Facts InChild(const std::function<Facts()>& work, int timeoutSeconds) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    rlimit as{kAddressSpaceLimit, kAddressSpaceLimit};
    setrlimit(RLIMIT_AS, &as);
    static int argc = 1;
    static char arg0[] = "hostile_files_test";
    static char* argv[] = {arg0, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Facts f;
    {
      QApplication qapp(argc, argv);
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
      f = work();
    }
    f["MiB"] = PeakRssMiB();
    const std::string out = Serialise(f);
    (void)!::write(fds[1], out.data(), out.size());
    _exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  bool ended = false;
  while (!ended) {
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    if (!ended) ::usleep(20000);
  }
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  Facts f = Parse(text);
  f["exit"] = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

std::string Describe(const Facts& f) {
  std::string s;
  for (const auto& kv : f) s += " " + kv.first + "=" + std::to_string(kv.second);
  return s;
}

}  // namespace

// The editor opening messages whose pictures decode to gigabytes and whose sounds decode to
// hundreds of megabytes. Target: any QXM within the caps opens within 2 s and 400 MiB.
TEST(HostileFiles, MessagesOpenWithinTheirBounds) {
  ScratchDir dir;
  const int side = 5792;  // one-bit, 33.5 Mpx: just inside the 32 Mpx limit of a picture
  std::map<std::string, std::string> eight, forty, one, amrOne, amrForty;
  for (int p = 0; p < 40; ++p) {
    const std::string png = OneBitPng(side, p);
    if (p < 8) eight[Name(p, "png")] = png;
    forty[Name(p, "png")] = png;
  }
  one["00.png"] = OneBitPng(side, 0);
  amrOne["00.amr"] = NoDataAmr(34000);  // 34 KB, 10.9 MB of sound
  for (int p = 0; p < 40; ++p) amrForty[Name(p, "amr")] = NoDataAmr(100000 - 6 - p);  // 32 MB of sound each
  const struct {
    const char* name;
    std::string qxm;
    std::function<void(const Facts&)> check;
  } cases[] = {
      {"8 pages of a one-bit 5792x5792 PNG", Qxm(8, [](int p) { return Name(p, "png"); }, eight),
       [](const Facts& f) {
         EXPECT_EQ(f.at("pages"), 8);
         EXPECT_TRUE(f.at("picture shown"));
         EXPECT_EQ(f.at("thumbnails"), 2) << "two such pictures fill the thumbnails' budget";
         EXPECT_EQ(f.at("thumbnail box"), 1);
       }},
      {"40 pages of a one-bit 5792x5792 PNG", Qxm(40, [](int p) { return Name(p, "png"); }, forty),
       [](const Facts& f) {
         EXPECT_EQ(f.at("pages"), 40);
         EXPECT_TRUE(f.at("picture shown"));
         EXPECT_EQ(f.at("thumbnails"), 2);
         EXPECT_EQ(f.at("thumbnail box"), 1);
       }},
      {"40 pages naming one PNG entry", Qxm(40, [](int) { return std::string("00.png"); }, one),
       [](const Facts& f) {
         EXPECT_EQ(f.at("pages"), 40);
         EXPECT_EQ(f.at("thumbnails"), 40) << "one decode serves every page of the one file";
       }},
      {"40 pages naming one AMR entry of no-data frames", Qxm(40, [](int) { return std::string("00.amr"); }, amrOne),
       [](const Facts& f) {
         EXPECT_EQ(f.at("pages"), 40);
         EXPECT_EQ(f.at("wav names"), 40) << "every page has its copy";
         EXPECT_EQ(f.at("wav files"), 1) << "made once";
         EXPECT_LE(f.at("wav MiB"), 11);
       }},
      {"40 distinct AMR entries of 32 MB of sound each", Qxm(40, [](int p) { return Name(p, "amr"); }, amrForty),
       [](const Facts& f) {
         EXPECT_EQ(f.at("pages"), 40);
         EXPECT_EQ(f.at("wav files"), 1) << "the message's budget holds one of them";
         EXPECT_LE(f.at("wav MiB"), 32);
         EXPECT_EQ(f.at("sound budget box"), 1) << "the other 39 are told";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(static_cast<int64_t>(c.qxm.size()), qxm::kMaxFileBytes) << "within the format's cap";
    const std::string path = dir / "hostile.qxm";
    WriteAll(path, c.qxm);
    ScratchDir app;
    const std::string appPath = app.path();
    const Facts f = InChild([&] { return InEditor(appPath, path, &CComposerDlg::OnFileOpen); }, 120);
    std::printf("[ hostile ] %s:%s\n", c.name, Describe(f).c_str());
    ASSERT_EQ(f.at("exit"), 0) << Describe(f);
    EXPECT_EQ(f.at("boxes"), f.at("thumbnail box") + f.at("sound budget box")) << "no other box";
    EXPECT_LE(f.at("ms"), 20000);
    EXPECT_LE(f.at("MiB"), kEditorMemoryMiB);
    c.check(f);
  }
}

// A picture over the QXM cap is refused at once with the one box that says why.
TEST(HostileFiles, PictureOverTheCapTellsOneBox) {
  ScratchDir dir, app;
  const std::string gif = dir / "big.gif";
  WriteAll(gif, "GIF89a");
  ASSERT_EQ(::truncate(gif.c_str(), qxm::kMaxFileBytes + 1), 0);
  const std::string appPath = app.path();
  const Facts f = InChild([&] { return InEditor(appPath, gif, &CComposerDlg::OnSetPicture); }, 60);
  std::printf("[ hostile ] a 4 MiB+ GIF:%s\n", Describe(f).c_str());
  ASSERT_EQ(f.at("exit"), 0) << Describe(f);
  EXPECT_EQ(f.at("boxes"), 1);
  EXPECT_TRUE(f.at("too large box"));
  EXPECT_FALSE(f.at("pages"));
  EXPECT_LE(f.at("ms"), 5000);
  EXPECT_LE(f.at("MiB"), kEditorMemoryMiB);
}

// The converter on no-data frames: refused past 64 MiB of sound before anything is written,
// streamed below it in a few MiB.
TEST(HostileFiles, ConverterBoundsItsOutput) {
  ScratchDir dir;
  const int64_t atCap = (64 << 20) / 320;  // frames of 20 ms, 320 bytes each
  const struct {
    const char* name;
    int64_t frames;
    bool converts;
  } cases[] = {
      {"1 MiB of no-data frames (320 MiB of sound)", 1 << 20, false},
      {"one frame past 64 MiB of sound", atCap + 1, false},
      {"64 MiB of sound", atCap, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir / "in.amr", out = dir / "out.wav";
    WriteAll(in, NoDataAmr(c.frames));
    const Facts f = InChild([&] { return RunProgram({WTA_BINARY, "amr2wav", in, out, " "}); }, 120);
    std::printf("[ hostile ] wta amr2wav, %s:%s\n", c.name, Describe(f).c_str());
    ASSERT_EQ(f.at("exit"), 0) << Describe(f);
    EXPECT_LE(f.at("program MiB"), 16) << "what it decodes is streamed to the file";
    EXPECT_LE(f.at("ms"), 60000);
    struct stat st;
    if (c.converts) {
      EXPECT_EQ(f.at("status"), 0);
      ASSERT_EQ(::stat(out.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 44 + c.frames * 320);
      const std::string head = ReadAll(out).substr(0, 44);
      EXPECT_EQ(riff::GetLe32(&head[40]), static_cast<uint32_t>(c.frames * 320)) << "the size as it is, never wrapped";
    } else {
      EXPECT_NE(f.at("status"), 0);
      EXPECT_NE(::stat(out.c_str(), &st), 0) << "no output file";
    }
    ::unlink(out.c_str());
    EXPECT_EQ(doctest_util::ListFolder(dir.path()), std::set<std::string>{"in.amr"}) << "no temporary file is left";
  }
}

// The length of a WAV whose data chunk stands far into the file, behind a large chunk, and
// of one made of many tiny chunks: the chunks are walked by their sizes through the file.
TEST(HostileFiles, WavLengthsAreReadWherever) {
  ScratchDir dir;
  const std::string big = dir / "00.wav", tiny = dir / "01.wav";
  WriteAll(big, soundfix::Wav(6300, -1, true, 3 << 20));
  // 4 MiB of empty chunks, then the format and 1 s of data.
  std::string chunks = "RIFF" + std::string(4, '\0') + "WAVE";
  for (int i = 0; i < (4 << 20) / 8; ++i) chunks += std::string("JUNK\0\0\0\0", 8);
  const std::string wav = soundfix::Wav(1000);
  chunks += wav.substr(12);
  WriteAll(tiny, chunks);
  const Facts f = InChild(
      [&] {
        Facts r;
        const auto start = std::chrono::steady_clock::now();
        r["big ms"] = sound::MeasureSoundMs(big);
        r["tiny ms"] = sound::MeasureSoundMs(tiny);
        r["ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return r;
      },
      60);
  std::printf("[ hostile ] WAV lengths:%s\n", Describe(f).c_str());
  ASSERT_EQ(f.at("exit"), 0) << Describe(f);
  EXPECT_EQ(f.at("big ms"), 6300);
  EXPECT_EQ(f.at("tiny ms"), 1000);
  EXPECT_LE(f.at("ms"), 5000);
  EXPECT_LE(f.at("MiB"), 100);
}
