// Phrase store without windows, in a temporary folder: type listing, line cutting,
// literal edits and deletes, safe rewrites, hostile type names, unreadable and
// read-only places.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gbk.h"
#include "phrases.h"
#include "read_only_dir.h"
#include "safe_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Converts UTF-8 test text to the GBK bytes the phrase files hold, and fails the test if the text
// has no GBK form.
std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// mkdtemp replaces the XXXXXX in place and creates a folder of its own for each test; TearDown
// removes it with all its content.
class PhraseStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "phrases-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Type(const std::string& type) const { return phrases::TypePath(dir_.string(), type); }

  fs::path dir_;
};

// The order and the names of the listed types, each with the file it was listed from.
TEST_F(PhraseStore, TypesInGbkOrderEachWithItsFile) {
  // Two characters of one lead byte whose trail bytes are "A" and "a": never taken as letters.
  const std::string trailA = "\xe4\xb8\x84", trailLowA = "\xe4\xb9\xa4";  // U+4E04 (81 41), U+4E64 (81 61)
  // Each case lists the files to create and the (name, file) pairs ListTypes must return, in that
  // order.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> listed;  // (type, file)
  } cases[] = {
      {"the shipped types: GBK, that is pinyin, order",
       {"商务问候.txt", "温馨提醒.txt", "经典谚语.txt", "节日祝福.txt"},
       {{"节日祝福", "节日祝福.txt"}, {"经典谚语", "经典谚语.txt"}, {"商务问候", "商务问候.txt"}, {"温馨提醒", "温馨提醒.txt"}}},
      {"ASCII before Chinese, letters without case",
       {"b.txt", "经典谚语.txt", "A.txt", "Zed.txt", "aa.txt"},
       {{"A", "A.txt"}, {"aa", "aa.txt"}, {"b", "b.txt"}, {"Zed", "Zed.txt"}, {"经典谚语", "经典谚语.txt"}}},
      {"the extension in any case", {"c.TXT", "d.Txt", "e.txt"}, {{"c", "c.TXT"}, {"d", "d.Txt"}, {"e", "e.txt"}}},
      {"a.txt and a.b.txt are two types named a, each with its own file",
       {"a.txt", "a.b.txt", "A.txt"},
       {{"A", "A.txt"}, {"a", "a.b.txt"}, {"a", "a.txt"}}},
      {"trail bytes are never folded", {trailLowA + "a.txt", trailA + "b.txt"},
       {{trailA + "b", trailA + "b.txt"}, {trailLowA + "a", trailLowA + "a.txt"}}},
      {"names GBK cannot hold come last", {"\xf0\xa0\x80\x80.txt", "z.txt", "节日祝福.txt"},
       {{"z", "z.txt"}, {"节日祝福", "节日祝福.txt"}, {"\xf0\xa0\x80\x80", "\xf0\xa0\x80\x80.txt"}}},
      {"no type: other names, a dot first, no extension", {"notes", ".hidden.txt", "x.txt.bak", "x.txt"},
       {{"x", "x.txt"}}},
  };
  // Each case gets an emptied folder, and every file holds "x\r\n", so only the names differ
  // between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const std::string& f : c.files) WriteBytes(dir_ / f, "x\r\n");
    std::vector<std::pair<std::string, std::string>> got;
    // The folder is passed with a trailing slash here and without one elsewhere; the listing is
    // the same.
    for (const phrases::TypeFile& t : phrases::ListTypes(dir_.string() + "/")) got.emplace_back(t.name, t.file);
    EXPECT_EQ(got, c.listed);
  }
  // A folder that does not exist yields an empty list.
  EXPECT_TRUE(phrases::ListTypes(Path("missing")).empty());
}

// Only regular files the readers take are listed: no folder or FIFO, nothing over the cap;
// a link counts as what it leads to.
TEST_F(PhraseStore, TypesAreRegularFilesWithinTheCap) {
  // "full.txt" is exactly kMaxFileBytes and is listed, while "over.txt" is one byte more and is
  // not.
  WriteBytes(dir_ / "b.txt", "x\r\n");
  WriteBytes(dir_ / "full.txt", std::string(phrases::kMaxFileBytes, 'x'));
  WriteBytes(dir_ / "over.txt", std::string(phrases::kMaxFileBytes + 1, 'x'));
  fs::create_directory(dir_ / "folder.txt");
  ASSERT_EQ(mkfifo(Path("pipe.txt").c_str(), 0600), 0);
  // The links are judged by their targets: one to "b.txt" is listed, those to the FIFO and to the
  // oversized file are not.
  fs::create_symlink(dir_ / "b.txt", dir_ / "link.txt");
  fs::create_symlink(dir_ / "pipe.txt", dir_ / "pipelink.txt");
  fs::create_symlink(dir_ / "over.txt", dir_ / "overlink.txt");
  std::vector<std::string> names;
  for (const phrases::TypeFile& t : phrases::ListTypes(dir_.string())) names.push_back(t.name);
  // Only three names are listed, in order; the folder, the FIFO and the two links to unusable
  // targets are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "full", "link"}));
}

TEST_F(PhraseStore, LinesAreCutAtCarriageReturns) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> phrases;
  } cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF alone is one line", "one\ntwo\nthree\n", {"onetwothree"}},
      {"CR alone", "one\rtwo", {"one", "two"}},
      {"blank and space lines kept but not listed", "\r\n   \r\none\r\n\t\r\n", {"one"}},
      {"untrimmed text", "  one  \r\n", {"  one  "}},
      {"empty file", "", {}},
  };
  // PhrasesOf works on text already read, so these cases need no file.
  for (const Case& c : cases) EXPECT_EQ(phrases::PhrasesOf(c.file), c.phrases) << c.what;
}

TEST_F(PhraseStore, EditAndDeleteMatchWholeLinesLiterally) {
  const std::string meta = "( ) . ? * + [ $ \\";
  struct Case {
    const char* what;
    std::string file, phrase, replacement, after;
    size_t lines;  // that held the phrase; none is a failure, the file left as it is
  } cases[] = {
      {"repeated lines change together", "a\r\nhi\r\nb\r\nhi\r\n", "hi", "yo", "a\r\nyo\r\nb\r\nyo\r\n", 2},
      {"longer lines and prefixes untouched", "hi there\r\nhi\r\nsay hi\r\n", "hi", "yo", "hi there\r\nyo\r\nsay hi\r\n",
       1},
      {"metacharacters are text", "x\r\n" + meta + "\r\n.*\r\n", meta, "$1 \\0 [a]", "x\r\n$1 \\0 [a]\r\n.*\r\n", 1},
      {"delete leaves the empty line", "a\r\nhi\r\nb\r\n", "hi", "", "a\r\n\r\nb\r\n", 1},
      {"LF-only file is one line", "a\nb\n", "ab", "c", "c\n", 1},
      {"last line without a break", "a\r\nhi", "hi", "yo", "a\r\nyo", 1},
      {"untrimmed phrase as listed", "  hi \r\nhi\r\n", "  hi ", "x", "x\r\nhi\r\n", 1},
      {"GBK text", G("春眠不觉晓\r\n处处闻啼鸟\r\n"), G("处处闻啼鸟"), G("夜来风雨声"),
       G("春眠不觉晓\r\n夜来风雨声\r\n"), 1},
      {"the text kept as it was", "a\r\nhi\r\n", "hi", "hi", "a\r\nhi\r\n", 1},
      {"an empty phrase matches nothing", "a\r\n\r\nb", "", "x", "a\r\n\r\nb", 0},
      {"a phrase rewritten from outside", "a\r\nhi there\r\n", "hi", "yo", "a\r\nhi there\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set to 99 first, so the check proves ReplaceInText writes the count even when it is zero.
    size_t lines = 99;
    EXPECT_EQ(phrases::ReplaceInText(c.file, c.phrase, c.replacement, &lines), c.after);
    EXPECT_EQ(lines, c.lines);
    // The same through the file.
    WriteBytes(Type("t"), c.file);
    EXPECT_EQ(phrases::ReplacePhrase(Type("t"), c.phrase, c.replacement),
              c.lines ? phrases::Change::Done : phrases::Change::NotFound);
    EXPECT_EQ(ReadBytes(Type("t")), c.after);
  }
  // After DeletePhrase the emptied line stays in the file but is no longer listed, and deleting
  // again finds nothing.
  WriteBytes(Type("t"), "a\r\nhi\r\n");
  ASSERT_EQ(phrases::DeletePhrase(Type("t"), "hi"), phrases::Change::Done);
  EXPECT_EQ(ReadBytes(Type("t")), "a\r\n\r\n");
  EXPECT_EQ(phrases::PhrasesOf(ReadBytes(Type("t"))), std::vector<std::string>{"a"});
  EXPECT_EQ(phrases::DeletePhrase(Type("t"), "hi"), phrases::Change::NotFound) << "deleted already";
}

TEST_F(PhraseStore, AddAppendsOneLineWithCrLf) {
  WriteBytes(Type("t"), "a\r\n");
  // The mode is set before the add, so the check afterwards shows that the rewrite kept it.
  chmod(Type("t").c_str(), 0640);
  ASSERT_EQ(phrases::AddPhrase(Type("t"), G("新的一句")), phrases::Change::Done);
  EXPECT_EQ(ReadBytes(Type("t")), "a\r\n" + G("新的一句") + "\r\n");
  struct stat st;
  ASSERT_EQ(stat(Type("t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the rewrite keeps the file's mode";

  // A type whose file went missing gets it again; a missing folder is a failure.
  ASSERT_EQ(phrases::AddPhrase(Type("gone"), "x"), phrases::Change::Done);
  // The missing file is created holding just the phrase and CR LF.
  EXPECT_EQ(ReadBytes(Type("gone")), "x\r\n");
  std::string error;
  // A missing folder is a failure, and the error text is filled in.
  EXPECT_EQ(phrases::AddPhrase(Path("missing/t.txt"), "x", &error), phrases::Change::Failed);
  EXPECT_FALSE(error.empty());
  // Edit and delete need the file.
  EXPECT_EQ(phrases::ReplacePhrase(Type("none"), "a", "b"), phrases::Change::Failed);
  EXPECT_EQ(phrases::DeletePhrase(Type("none"), "a"), phrases::Change::Failed);
  // The failed edit and delete created no file.
  EXPECT_FALSE(fs::exists(Type("none")));
}

TEST_F(PhraseStore, UnreadableFilesAreNeverSavedOver) {
  // A FIFO is neither opened nor replaced; an oversized file is left whole.
  ASSERT_EQ(mkfifo(Type("pipe").c_str(), 0600), 0);
  WriteBytes(Type("big"), std::string(phrases::kMaxFileBytes + 1, 'x'));
  fs::create_directory(Type("dir"));
  struct Case {
    const char* type;
    phrases::Read read;
    phrases::Change change;
  } cases[] = {
      {"pipe", phrases::Read::Failed, phrases::Change::Failed},
      {"big", phrases::Read::TooLarge, phrases::Change::TooLarge},
      {"dir", phrases::Read::Failed, phrases::Change::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string text;
    // ReadFile reports the oversized file as TooLarge and the others as Failed, and AddPhrase and
    // ReplacePhrase report the matching Change.
    EXPECT_EQ(phrases::ReadFile(Type(c.type), &text), c.read);
    EXPECT_EQ(phrases::AddPhrase(Type(c.type), "x"), c.change);
    EXPECT_EQ(phrases::ReplacePhrase(Type(c.type), "x", "y"), c.change);
  }
  // Afterwards the FIFO is still a FIFO and the big file keeps its full size.
  EXPECT_TRUE(fs::is_fifo(Type("pipe")));
  EXPECT_EQ(fs::file_size(Type("big")), static_cast<uintmax_t>(phrases::kMaxFileBytes + 1));
  std::string text;
  // A missing file is reported as Missing, apart from Failed.
  EXPECT_EQ(phrases::ReadFile(Type("none"), &text), phrases::Read::Missing);
}

// A change that would take a file past the cap is refused, so that the type stays listed.
TEST_F(PhraseStore, NoChangeGrowsAFilePastTheCap) {
  // (cap − 10) + 6 bytes of "\r\nhi\r\n" = cap − 4. Adding "abc" + CR LF adds 5 bytes and would
  // reach cap + 1. Replacing "hi" with "hi there" adds 6 bytes.
  const std::string almost(static_cast<size_t>(phrases::kMaxFileBytes) - 10, 'x');
  WriteBytes(Type("t"), almost + "\r\nhi\r\n");  // 4 bytes below the cap
  std::string error;
  EXPECT_EQ(phrases::AddPhrase(Type("t"), "abc", &error), phrases::Change::TooLarge);
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(phrases::ReplacePhrase(Type("t"), "hi", "hi there"), phrases::Change::TooLarge);
  EXPECT_EQ(ReadBytes(Type("t")), almost + "\r\nhi\r\n");
  // "ab" + CR LF adds exactly the 4 bytes left, so the file reaches the cap and is allowed.
  EXPECT_EQ(phrases::AddPhrase(Type("t"), "ab"), phrases::Change::Done) << "exactly at the cap";
  EXPECT_EQ(fs::file_size(Type("t")), static_cast<uintmax_t>(phrases::kMaxFileBytes));
  // At exactly the cap the file is still listed.
  EXPECT_EQ(phrases::ListTypes(dir_.string()).size(), 1u);
}

// The safe write behind the phrase files: a file the user made read-only is left as it is.
TEST_F(PhraseStore, ReadOnlyFileIsNotRewritten) {
  WriteBytes(Type("t"), "a\r\nhi\r\n");
  // Mode 0444 on the file alone; the folder stays writable.
  chmod(Type("t").c_str(), 0444);
  std::string error;
  EXPECT_EQ(phrases::AddPhrase(Type("t"), "x", &error), phrases::Change::Failed);
  // The error text names the read-only cause.
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  EXPECT_EQ(phrases::ReplacePhrase(Type("t"), "hi", "yo"), phrases::Change::Failed);
  EXPECT_EQ(phrases::DeletePhrase(Type("t"), "hi"), phrases::Change::Failed);
  EXPECT_EQ(ReadBytes(Type("t")), "a\r\nhi\r\n");
  struct stat st {};
  ASSERT_EQ(stat(Type("t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // Only "t.txt" remains in the folder, so the failed writes left no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(PhraseStore, ReadOnlyFolderFailsAndKeepsTheFiles) {
  WriteBytes(Type("t"), "a\r\nhi\r\n");
  testsupport::ReadOnlyDir lock(dir_.string());
  // Where the folder cannot be made read-only, the test is skipped rather than passed.
  if (!lock.Active()) GTEST_SKIP() << "the folder cannot be made read-only here";
  std::string error;
  EXPECT_EQ(phrases::AddPhrase(Type("t"), "x", &error), phrases::Change::Failed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(phrases::ReplacePhrase(Type("t"), "hi", "yo"), phrases::Change::Failed);
  EXPECT_EQ(phrases::DeletePhrase(Type("t"), "hi"), phrases::Change::Failed);
  // CreateType and DeleteTypeFile fail too when the folder cannot be written.
  EXPECT_EQ(phrases::CreateType(dir_.string(), "new"), phrases::Create::Failed);
  EXPECT_FALSE(phrases::DeleteTypeFile(dir_.string(), "t.txt"));
  EXPECT_EQ(ReadBytes(Type("t")), "a\r\nhi\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(PhraseStore, TypeNamesThatChooseAnotherFileAreRefused) {
  struct Case {
    std::string name;
    phrases::NameCheck check;
  } cases[] = {
      {"经典谚语", phrases::NameCheck::Ok},
      {"two words", phrases::NameCheck::Ok},
      {"", phrases::NameCheck::Empty},
      {"../escape", phrases::NameCheck::Unsafe},
      {"..", phrases::NameCheck::Unsafe},
      {"a/b", phrases::NameCheck::Unsafe},
      {"a\\b", phrases::NameCheck::Unsafe},
      {"a.b", phrases::NameCheck::Unsafe},
      {std::string("a\0b", 3), phrases::NameCheck::Unsafe},
      {"a\nb", phrases::NameCheck::Unsafe},
      {"a\tb", phrases::NameCheck::Unsafe},
      {"a\x7f", phrases::NameCheck::Unsafe},
  };
  // Every Unsafe name is also refused by CreateType; the empty name is only checked, not created.
  for (const Case& c : cases) {
    EXPECT_EQ(phrases::CheckTypeName(c.name), c.check) << c.name;
    if (c.check == phrases::NameCheck::Unsafe) {
      EXPECT_EQ(phrases::CreateType(dir_.string(), c.name), phrases::Create::Failed) << c.name;
    }
  }
  // The folder is still empty, and nothing escaped into its parent.
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape.txt"));
}

TEST_F(PhraseStore, CreateAndDeleteTypes) {
  ASSERT_EQ(phrases::CreateType(dir_.string(), "新类型"), phrases::Create::Done);
  EXPECT_EQ(ReadBytes(Type("新类型")), "");
  WriteBytes(Type("kept"), "a\r\n");
  // CreateType on an existing file reports Done and leaves the content alone.
  ASSERT_EQ(phrases::CreateType(dir_.string(), "kept"), phrases::Create::Done);
  EXPECT_EQ(ReadBytes(Type("kept")), "a\r\n") << "an existing file is left as it is";
  EXPECT_EQ(phrases::CreateType(Path("missing"), "x"), phrases::Create::Failed);

  // DeleteTypeFile takes the file name with its extension, not the type name.
  ASSERT_TRUE(phrases::DeleteTypeFile(dir_.string(), "kept.txt"));
  EXPECT_FALSE(fs::exists(Type("kept")));
  // A second delete of the same file returns false.
  EXPECT_FALSE(phrases::DeleteTypeFile(dir_.string(), "kept.txt"));
  // The empty name, "." , ".." and a path leaving the folder are all refused.
  for (const char* bad : {"", ".", "..", "../x.txt"}) EXPECT_FALSE(phrases::DeleteTypeFile(dir_.string(), bad)) << bad;
}

// A type file that is a symbolic link counts as the file it leads to: listed, read,
// changed through the link (which stays) and deleted as the link. What is no type file,
// through a link or not, is never listed, and a new type of its name is refused.
TEST_F(PhraseStore, LinkedTypeFilesAreFollowedAndOthersRefused) {
  // The link targets live in a sibling folder, which TearDown does not remove, so the test removes
  // it at the end.
  const fs::path elsewhere = dir_.parent_path() / (dir_.filename().string() + "-elsewhere");
  fs::create_directory(elsewhere);
  WriteBytes((elsewhere / "real.txt").string(), "hi\r\n");
  WriteBytes((elsewhere / "big.txt").string(), std::string(phrases::kMaxFileBytes + 1, 'x'));
  fs::create_directory(elsewhere / "folder");
  fs::create_symlink(elsewhere / "real.txt", Type("linked"));
  // "chain" is a relative link to "linked.txt" in the same folder, so it reaches "real.txt"
  // through two links. "loop" is a relative link that points to itself.
  fs::create_symlink("linked.txt", Type("chain"));
  fs::create_symlink(elsewhere / "big.txt", Type("big"));
  fs::create_symlink(elsewhere / "folder", Type("folder"));
  fs::create_symlink(elsewhere / "none.txt", Type("dangling"));
  fs::create_symlink("loop.txt", Type("loop"));
  fs::create_directory(Type("dir"));

  std::vector<std::string> names;
  for (const phrases::TypeFile& t : phrases::ListTypes(dir_.string())) names.push_back(t.name);
  // Only the two links that end at a regular file within the cap are listed.
  EXPECT_EQ(names, (std::vector<std::string>{"chain", "linked"}));
  for (const char* type : {"linked", "chain"}) {
    SCOPED_TRACE(type);
    // CreateType on an existing linked type reports Done, and reading either type gives the
    // content of "real.txt".
    EXPECT_EQ(phrases::CreateType(dir_.string(), type), phrases::Create::Done);
    std::string text;
    EXPECT_EQ(phrases::ReadFile(Type(type), &text), phrases::Read::Ok);
    EXPECT_EQ(text, ReadBytes((elsewhere / "real.txt").string()));
  }
  ASSERT_EQ(phrases::AddPhrase(Type("chain"), "more"), phrases::Change::Done);
  ASSERT_EQ(phrases::ReplacePhrase(Type("linked"), "hi", "yo"), phrases::Change::Done);
  // Both changes landed in the one target file, and neither link was replaced by a regular file.
  EXPECT_EQ(ReadBytes((elsewhere / "real.txt").string()), "yo\r\nmore\r\n");
  EXPECT_TRUE(fs::is_symlink(Type("linked")));
  EXPECT_TRUE(fs::is_symlink(Type("chain")));

  // The oversized target, the folder, the missing target, the self-link and the plain folder each
  // make CreateType report Unusable with an error text.
  for (const char* type : {"big", "folder", "dangling", "loop", "dir"}) {
    SCOPED_TRACE(type);
    std::string error;
    EXPECT_EQ(phrases::CreateType(dir_.string(), type, &error), phrases::Create::Unusable);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(fs::exists(elsewhere / "none.txt")) << "nothing made through a link";

  // Deleting a linked type removes only the link.
  ASSERT_TRUE(phrases::DeleteTypeFile(dir_.string(), "linked.txt"));
  EXPECT_FALSE(fs::is_symlink(Type("linked")));
  EXPECT_EQ(ReadBytes((elsewhere / "real.txt").string()), "yo\r\nmore\r\n") << "the linked file stays";
  fs::remove_all(elsewhere);
}

}  // namespace
