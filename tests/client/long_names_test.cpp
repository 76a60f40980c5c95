// The files the user names, saved under names as long as the system allows (255 bytes):
// settings, phrase types and address books, each through the writer that saves it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "address_book.h"
#include "gbk.h"
#include "ini_store.h"
#include "phrases.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// n times a three-byte character.
std::string Chinese(size_t n) {
  std::string s;
  // Each "语" is three bytes in UTF-8, so Chinese(85) is 255 bytes, the longest name the test uses.
  for (size_t i = 0; i < n; ++i) s += "语";
  return s;
}

// What the folder holds, so that a temporary file left there shows.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // The directory iterator never yields "." or "..", so a folder holding just the saved file gives
  // a one-name list.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Sorting makes the result independent of the order the file system lists entries in.
  std::sort(names.begin(), names.end());
  return names;
}

// Each case gets its own temporary folder, so the listing after it can only hold what that case's
// writer left.
TEST(LongFileNames, EveryWriterSavesUnderANameOf255Bytes) {
  struct Case {
    const char* what;
    std::string name;  // of the file saved
    // Saves into path, then reads it back as its reader does; false on any failure.
    std::function<bool(const std::string& folder, const std::string& path, std::string* error)> saveAndRead;
  };
  // 83 characters of three bytes plus "ab" give 251 bytes; ".txt" brings the file name to 255,
  // which the loop asserts.
  const std::string type = Chinese(83) + "ab";  // with ".txt", 255 bytes
  const Case cases[] = {
      {"settings", Chinese(85),
       [](const std::string&, const std::string& path, std::string* error) {
         IniStore ini;
         ini.WriteString("Options", "Name", "x");
         if (!ini.SaveFile(path, error)) return false;
         IniStore back;
         return back.LoadFile(path, error) && back.ReadString("Options", "Name", "") == "x";
       }},
      {"settings, ASCII name", std::string(251, 'n') + ".ini",
       [](const std::string&, const std::string& path, std::string* error) {
         IniStore ini;
         ini.WriteString("Options", "Name", "y");
         // The second save writes over a file already there under the full-length name; both saves
         // must succeed, and the folder check after the loop then shows that neither left another
         // file beside it.
         return ini.SaveFile(path, error) && ini.SaveFile(path, error);
       }},
      {"phrase type", type + ".txt",
       [&](const std::string& folder, const std::string& path, std::string* error) {
         // The phrase module must build exactly the 255-byte path from the folder and the type
         // name, or the writes below would go to another file.
         if (phrases::TypePath(folder, type) != path) return false;
         if (phrases::AddPhrase(path, "hi", error) != phrases::Change::Done) return false;
         if (phrases::ReplacePhrase(path, "hi", "ho", error) != phrases::Change::Done) return false;
         // The listing must report the type by its name without ".txt", and report only that one
         // file.
         const std::vector<phrases::TypeFile> types = phrases::ListTypes(folder);
         std::string text;
         // The replaced phrase is read back with a CR LF line end.
         return types.size() == 1 && types[0].name == type && phrases::ReadFile(path, &text, error) == phrases::Read::Ok &&
                text == "ho\r\n";
       }},
      {"address book", Chinese(83) + "ab.xml",
       [](const std::string&, const std::string& path, std::string* error) {
         // 83 characters of three bytes, "ab" and ".xml" make the 255-byte name the book is saved
         // under when a group is added.
         testsupport::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<book caption=\"[通讯录]\"/>\n");
         addressbook::Book book;
         addressbook::Path added;
         std::string group;
         // The group name is given to AddGroup in GBK, so the UTF-8 literal is converted first;
         // the reloaded book's first node, path {0}, must show it in brackets.
         gbk::FromUtf8("同事", &group);
         if (!book.Load(path, error) || !book.AddGroup({}, group, &added, error)) return false;
         addressbook::Book back;
         return back.Load(path, error) && back.Caption({0}) == "[同事]";
       }},
      {"address book backup", Chinese(85),
       [](const std::string& folder, const std::string& path, std::string* error) {
         // The backup copies from a short-named book into the 255-byte name.
         const std::string book = folder + "/b.xml";
         const std::string bytes = "<?xml version=\"1.0\"?>\n<book caption=\"[通讯录]\"/>\n";
         testsupport::WriteBytes(book, bytes);
         if (!addressbook::CopyBookFile(book, path, error)) return false;
         // The source book is removed so that the folder listing checked afterwards holds only the
         // copy.
         fs::remove(book);
         return testsupport::ReadBytes(path) == bytes;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A miscounted name fails here instead of quietly testing a shorter one.
    ASSERT_EQ(c.name.size(), 255u);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/" + c.name;
    std::string error;
    EXPECT_TRUE(c.saveAndRead(folder, path, &error)) << error;
    // Any temporary file a writer left beside the saved one would show as a second entry.
    EXPECT_EQ(Entries(folder), std::vector<std::string>{c.name}) << "the file alone, no temporary one";
  }
}

}  // namespace
