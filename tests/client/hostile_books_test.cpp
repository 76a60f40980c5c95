// Hostile address books, each loaded or refused by what the page does with the file (load,
// tree, the root's listing) in a child process under a memory limit and a deadline: what
// the limits admit loads, what they do not is refused before the parser spends on it. Then
// the seeds of the book's fuzz target, replayed with its checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "address_book.h"
#include "hostile_books.h"
#include "test_support.h"

namespace {

namespace books = testsupport::books;
const xmldoc::Limits& kLimits = xmldoc::kLimits;

// Far above what any case takes on an idle machine (under 2 s), so that a loaded one never
// fails a sound build, and far below what the unbounded reader took (127 s, 1 GB).
constexpr int kDeadlineSeconds = 30;
constexpr rlim_t kAddressSpace = rlim_t{1536} << 20;
// What a book the limits admit may take at most, resident, in the child.
constexpr long kPeakResidentKb = 400 * 1024;

struct Outcome {
  bool finished = false;
  bool loaded = false;
  long long rows = -1;
  std::string error;
  long peakKb = 0;
};

// Loads PATH in a child process and lists its root.
Outcome LoadBounded(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    struct rlimit as = {kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &as);
    addressbook::Book b;
    std::string error;
    std::string report;
    if (b.Load(path, &error)) {
      const addressbook::Node tree = b.Tree();
      report = "1|" + std::to_string(b.List({}).size()) + "|" + std::to_string(tree.children.size());
    } else {
      report = "0|" + error;
    }
    if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  std::string text;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) {
      o.finished = true;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (!o.finished) kill(pid, SIGKILL);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  o.peakKb = usage.ru_maxrss;
  o.finished = o.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!o.finished) return o;
  o.loaded = text.rfind("1|", 0) == 0;
  if (o.loaded)
    o.rows = std::stoll(text.substr(2));
  else
    o.error = text.substr(2);
  return o;
}

// A billion laughs: entities of entities.
std::string EntityBomb() {
  std::string dtd = "<!DOCTYPE r [<!ENTITY e0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    dtd += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&e" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  return dtd + "]><r a=\"&e9;\"/>";
}

// BYTES as UTF-16LE with a byte-order mark (ASCII only).
std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Records of half a text's limit filled with UNIT, making a book of the whole file limit.
std::string Flood(const std::string& unit) {
  return books::Flood(unit, static_cast<size_t>(kLimits.textSize) / 2, static_cast<size_t>(kLimits.fileSize));
}

TEST(HostileBooks, EachIsLoadedOrRefusedWithinItsBounds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const long long nodes = kLimits.nodes;
  const size_t text = static_cast<size_t>(kLimits.textSize);
  struct Case {
    const char* what;
    std::function<std::string()> make;  // made one at a time: the child inherits no other
    long long rows;                      // -1: refused
    const char* why;                     // words the refusal holds
  } cases[] = {
      {"100,000 contacts", [] { return books::Contacts(100000); }, 100000, ""},
      {"contacts up to the element limit", [&] { return books::Contacts(static_cast<int>(nodes) - 100); },
       nodes - 100, ""},
      {"one element over the limit", [&] { return books::Filled("<a/>", static_cast<size_t>(nodes + 1) * 4 + 16); },
       -1, "元素超过"},
      {"200,000 attributes on the root", [] { return books::Attributes(200000); }, -1, "一个元素的属性超过 64 个"},
      {"64 attributes on the root", [] { return books::Attributes(kLimits.attributesPerElement); }, 0, ""},
      {"attributes over the total",
       [&] {
         return "<r a=\"x\">" + books::Repeat("<a b=\"1\" c=\"2\" d=\"3\"/>", static_cast<size_t>(nodes * 2 / 3 + 1)) +
                "</r>";
       },
       -1,
       "属性超过 240000 个"},
      {"nesting of 100,000", [] { return books::Nested(100000); }, -1, "嵌套超过 256 层"},
      {"nesting of 250", [] { return books::Nested(250); }, 0, ""},
      {"a record of almost 1 MiB", [&] { return books::HugeText(text - 64); }, 1, ""},
      {"a record over 1 MiB", [&] { return books::HugeText(text + 1); }, -1, "有一段文字超过 1024 KB"},
      {"an attribute over 1 MiB", [&] { return "<r a=\"" + std::string(text + 1, 'x') + "\"/>"; }, -1,
       "有一段文字超过"},
      {"text and CDATA making one text over 1 MiB",
       [&] {
         return "<r a=\"x\"><人员 备注=\"y\">" + std::string(text / 2 + 1, 'x') + "<![CDATA[" +
                std::string(text / 2, 'y') + "]]></人员></r>";
       },
       -1, "有一段文字超过"},
      // Faults the parser reports at each occurrence, taking about a microsecond each (a
      // comment's "--" the whole comment so far): refused before it runs, in one pass.
      {"a record of 1 MiB of & without ;", [&] { return books::HugeText(text - 64, "&"); }, -1, "有“&”不是实体引用"},
      {"an attribute of 1 MiB of & without ;", [&] { return "<r a=\"" + std::string(text - 64, '&') + "\"/>"; }, -1,
       "有“&”不是实体引用"},
      {"32 MiB of & without ;", [] { return "<r a=\"x\">" + std::string(kLimits.fileSize - 64, '&') + "</r>"; }, -1,
       "有“&”不是实体引用"},
      {"records of 512 KiB of & filling 32 MiB", [&] { return Flood("&"); }, -1, "有“&”不是实体引用"},
      {"records of undeclared entities", [&] { return Flood("&x;"); }, -1, "有“&”不是实体引用"},
      {"records of references to no character", [&] { return Flood("&#0;&#xD800;&#xFFFE;"); }, -1,
       "有“&”不是实体引用"},
      {"records of control characters", [&] { return Flood("\x01"); }, -1, "含有 XML 不允许的字符"},
      {"records of U+FFFE", [&] { return Flood("\xEF\xBF\xBE"); }, -1, "含有 XML 不允许的字符"},
      {"records of surrogates", [&] { return Flood("\xED\xA0\x80"); }, -1, "含有 XML 不允许的字符"},
      {"records of ]]>", [&] { return Flood("]]>"); }, -1, "文字中有“]]>”"},
      {"a comment of 1 MiB of --", [&] { return "<r a=\"x\"><!--" + books::Repeat("-- ", text / 3) + "--></r>"; }, -1,
       "注释中有“--”"},
      {"a record of 3 MiB of references, under 1 MiB read",
       [&] { return books::HugeText(text * 3, "&amp;&#x4E2D;&lt;&#0000000000000000000000065;"); }, 1, ""},
      {"32 MiB of empty elements", [] { return books::Filled("<a/>", static_cast<size_t>(kLimits.fileSize)); }, -1,
       "元素超过"},
      {"a file over 32 MiB",
       [] { return books::Filled("<a b=\"c\"/>" + std::string(1000, ' '), static_cast<size_t>(kLimits.fileSize) + 2000); },
       -1, "文件超过 32 MB"},
      {"comments", [&] { return "<r a=\"x\">" + books::Repeat("<!---->", static_cast<size_t>(nodes + 1)) + "</r>"; },
       -1, "元素超过"},
      {"an entity bomb", EntityBomb, -1, "文档类型声明"},
      {"UTF-16 with 200,000 attributes", [] { return Utf16(books::Attributes(200000)); }, -1, "一个元素的属性超过"},
      {"UTF-16 book", [] { return Utf16("<r a=\"x\"><team b=\"[g]\"/></r>"); }, 0, ""},
      {"characters GBK cannot hold", books::NonGbk, 2, ""},
      {"an SVG picture", books::Svg, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.filePath(QStringLiteral("book.xml")).toStdString();
    testsupport::WriteBytes(path, c.make());
    const Outcome o = LoadBounded(path);
    ASSERT_TRUE(o.finished) << "within " << kDeadlineSeconds << " s and " << (kAddressSpace >> 20) << " MiB";
    EXPECT_LT(o.peakKb, kPeakResidentKb);
    if (c.rows < 0) {
      EXPECT_FALSE(o.loaded);
      EXPECT_NE(o.error.find(c.why), std::string::npos) << o.error;
    } else {
      EXPECT_TRUE(o.loaded) << o.error;
      EXPECT_EQ(o.rows, c.rows);
    }
  }
}

}  // namespace

#include "../../fuzz/book/book_fuzz_body.h"

namespace {

// The fuzz target's seeds, replayed with the same checks on every test run.
TEST(BookFuzzCorpus, ReaderKeepsItsPromisesOnEverySeed) {
  const QDir corpus(QStringLiteral(SUITE_SOURCE_DIR "/fuzz/book/corpus"));
  const QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
  ASSERT_GE(seeds.size(), 5);
  for (const QString& name : seeds) {
    const std::string bytes = testsupport::ReadBytes(corpus.filePath(name).toStdString());
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    EXPECT_EQ(book_fuzz::Check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               scratch.path().toStdString()),
              "")
        << name.toStdString();
  }
}

}  // namespace
