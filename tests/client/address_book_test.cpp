// The address book without windows: the file, the tree and the listing, ContactPaths,
// the menu and editor rules, changes and their saves, and the picker's import rule.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "address_book.h"
#include "contact_import.h"
#include "gbk.h"
#include "hostile_books.h"
#include "test_support.h"

namespace {

using addressbook::Book;
using addressbook::Node;
using addressbook::Path;
using addressbook::Row;
namespace books = testsupport::books;

// Converts a UTF-8 literal into the GBK bytes the book expects for typed text. A failed conversion
// is reported as a test failure naming the input, and out is still returned as it stands.
std::string G(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(gbk::FromUtf8(utf8, &out)) << utf8;
  return out;
}

// The nine values of a contact typed in the editor (UTF-8 here, GBK for the book).
std::vector<addressbook::Value> TypedValues(const std::string& name, const std::string& mobile) {
  // Sized to kValueCount so that EditContact and CheckContact get a full set of values. Only name
  // and mobile are set; every later value stays default-constructed, which the tests treat as an
  // empty field.
  std::vector<addressbook::Value> v(addressbook::kValueCount);
  v[0] = addressbook::Typed(G(name));
  v[1] = addressbook::Typed(G(mobile));
  return v;
}

// A ContactRecord in UTF-8: name, mobile, seven empty values, the ContactPath.
std::string Rec(const std::string& name, const std::string& mobile, const std::string& path) {
  // Joins ten fields with nine bars: name, mobile, seven empty values, then the path. For example,
  // Rec("甲", "1", "0,0") gives "甲|1||||||||0,0".
  return name + "|" + mobile + "|||||||" + "|" + path;
}

// Builds a contact element named 人员 whose 备注 attribute repeats the name and whose text is the
// record. The loader reads that attribute as the caption.
std::string Contact(const std::string& name, const std::string& mobile, const std::string& path) {
  return "<人员 备注=\"" + name + "\">" + Rec(name, mobile, path) + "</人员>";
}

// Level 1: a group with a contact, a level-2 group of two contacts and another contact;
// then an element without "备注" (left out with its contact), a comment, a contact on the
// root, and a group whose level-3 group holds a level-4 contact.
const std::string kNested =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<book caption=\"[通讯录]\">\n"
    "  <team 备注=\"[同事]\">\n"
    "    " + Contact("甲", "13800000001", "0,0") + "\n"
    "    <人员 备注=\"[组内]\">" + Contact("乙", "13800000002", "0,1,0") + Contact("丙", "13800000003", "0,1,1") +
    "</人员>\n"
    "    " + Contact("丁", "13800000004", "0,2") + "\n"
    "  </team>\n"
    "  <team>" + Contact("隐", "13800000009", "1,0") + "</team>\n"
    "  <!-- a comment is no child -->\n"
    "  " + Contact("戊", "13800000005", "2") + "\n"
    "  <team 备注=\"[深]\"><人员 备注=\"[二]\"><人员 备注=\"[三]\">" + Contact("四", "1", "x") +
    "</人员></人员></team>\n"
    "</book>\n";

// Gives each test its own temporary directory. Files are written into it by name, and a Book is
// loaded from those bytes. The directory and every file in it go away with the fixture.
class AddressBookFile : public ::testing::Test {
 protected:
  // ASSERT here ends the test at once when no temporary directory could be made, so no test body
  // runs against a missing path.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
  // With the default name, each call overwrites the same Contacts.xml. A later Write therefore
  // replaces the book that an earlier one laid down.
  std::string Write(const std::string& bytes, const char* name = "Contacts.xml") {
    const std::string p = PathOf(name);
    testsupport::WriteBytes(p, bytes);
    return p;
  }
  // Uses EXPECT rather than ASSERT, so a failed load is reported and the test goes on with an
  // unloaded Book. The later checks then fail too, which shows what the book lacks.
  Book LoadedBook(const std::string& bytes) {
    Book b;
    std::string error;
    EXPECT_TRUE(b.Load(Write(bytes), &error)) << error;
    return b;
  }
  QTemporaryDir dir_;
};

// The node's caption (UTF-8), its path and its children, for comparing whole trees.
std::string Shape(const Node& n) {
  // Writes caption@path, adds "/" for every node that is no contact (the root and groups), and
  // lists children in parentheses, separated by spaces. The root's empty path formats as nothing.
  // For example, a root "[根]" holding group "[组]" with contact 张三 gives "[根]@/([组]@0/(张三@0,0))".
  std::string s = n.caption + "@" + addressbook::FormatPath(n.path) + (n.contact ? "" : "/");
  if (!n.children.empty()) {
    s += "(";
    for (size_t i = 0; i < n.children.size(); ++i) s += (i ? " " : "") + Shape(n.children[i]);
    s += ")";
  }
  return s;
}

// Pairs each listed row's first field, the name, with the path the row was found at. The
// comparison therefore checks both order and position.
std::vector<std::string> Names(const std::vector<Row>& rows) {
  std::vector<std::string> names;
  for (const Row& r : rows) names.push_back(r.fields[0] + "@" + addressbook::FormatPath(r.path));
  return names;
}

// Paths count every element child, so the element without 备注 keeps index 1 and pushes 戊 to 2 and
// [深] to 3. The comment takes no index. The level-4 contact 四 is absent, which leaves [三] with no
// children.
TEST_F(AddressBookFile, TreeAndListingFollowTheDocument) {
  Book b = LoadedBook(kNested);
  EXPECT_EQ(Shape(b.Tree()),
            "[通讯录]@/([同事]@0/(甲@0,0 [组内]@0,1/(乙@0,1,0 丙@0,1,1) 丁@0,2) 戊@2 "
            "[深]@3/([二]@3,0/([三]@3,0,0/)))");

  // Each case pairs a node with the names listed under it. Listing a group gathers the contacts
  // below it in document order. A path that reaches no node, such as {9}, lists nothing.
  struct Case {
    Path node;
    std::vector<std::string> rows;
  } cases[] = {
      {{}, {"甲@0,0", "乙@0,1,0", "丙@0,1,1", "丁@0,2", "戊@2"}},
      {{0}, {"甲@0,0", "乙@0,1,0", "丙@0,1,1", "丁@0,2"}},
      {{0, 1}, {"乙@0,1,0", "丙@0,1,1"}},
      {{0, 1, 1}, {"丙@0,1,1"}},
      {{2}, {"戊@2"}},
      {{1}, {}},         // no "备注": not listed, nor anything in it
      {{3, 0, 0}, {}},  // a level-3 group: nothing below level 3
      {{9}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(b.List(c.node)), c.rows) << addressbook::FormatPath(c.node);

  // Listing a contact's own path returns just that contact. Its row has ten fields: nine values
  // and the stored path. The stored path is read from the record text, not worked out from the
  // node's position.
  const std::vector<Row> one = b.List({0, 1, 0});
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].fields.size(), 10u);
  EXPECT_EQ(one[0].fields[1], "13800000002");
  EXPECT_EQ(one[0].fields[9], "0,1,0");

  // The level-3 group counts as a group although it lists nothing. The element without 备注 counts
  // as neither a group nor a contact.
  EXPECT_TRUE(b.IsGroup({}));
  EXPECT_TRUE(b.IsGroup({3, 0, 0}));
  EXPECT_TRUE(b.IsContact({0, 2}));
  EXPECT_FALSE(b.IsContact({1}));
  EXPECT_FALSE(b.IsGroup({1}));
}

// The root takes its caption from its first attribute, "a", and not from the later "b". A contact
// placed after a group gets the next index, 1.
TEST_F(AddressBookFile, RootCaptionWithBracketAndContactAfterGroup) {
  Book b = LoadedBook("<r a=\"[根]\" b=\"x\"><team 备注=\"[组]\">" + Contact("张三", "13800138000", "0,0") +
                      "</team>" + Contact("李四", "13900139000", "1") + "</r>");
  EXPECT_EQ(Shape(b.Tree()), "[根]@/([组]@0/(张三@0,0) 李四@1)");
  EXPECT_EQ(Names(b.List({})), (std::vector<std::string>{"张三@0,0", "李四@1"}));
  EXPECT_EQ(Names(b.List({1})), (std::vector<std::string>{"李四@1"}));
}

// RecordFields splits on every bar and pads to ten fields. It does not merge extra fields, so a
// trailing bar yields eleven. Stored text keeps its trailing space and characters outside the BMP
// unchanged.
TEST(AddressBookRecord, FieldsPathsAndCaptions) {
  struct FieldCase {
    const char* what;
    std::string text;
    std::vector<std::string> fields;
  } fields[] = {
      {"ten fields", "a|1|c|d|e|f|g|h|i|0", {"a", "1", "c", "d", "e", "f", "g", "h", "i", "0"}},
      {"short record padded", "a|1", {"a", "1", "", "", "", "", "", "", "", ""}},
      {"empty text padded", "", std::vector<std::string>(10)},
      {"a bar in a value shifts the rest", "a|1|x|y||||||0|", {"a", "1", "x", "y", "", "", "", "", "", "0", ""}},
      {"stored text as it stands", "𠀀生|1|丁 ", {"𠀀生", "1", "丁 ", "", "", "", "", "", "", ""}},
  };
  for (const FieldCase& c : fields) EXPECT_EQ(addressbook::RecordFields(c.text), c.fields) << c.what;

  // The two adjacent literals join into "n|13800138000||||||||2": nine values, then the path as a
  // tenth field.
  EXPECT_EQ(addressbook::JoinRecord({"n", "13800138000", "", "", "", "", "", "", ""}, "2"),
            "n|13800138000|||||||" "|2");

  // ParsePath accepts one to three non-negative indexes separated by commas, with spaces allowed
  // around them. It refuses an empty text, a trailing comma, four levels, a sign, letters, and a
  // number too large to hold.
  struct PathCase {
    const char* text;
    bool ok;
    Path path;
  } paths[] = {
      {"3", true, {3}},     {"1,0", true, {1, 0}}, {" 0 , 2 ,4 ", true, {0, 2, 4}},
      {"", false, {}},      {"1,", false, {}},     {"0,1,2,3", false, {}},
      {"-1", false, {}},    {"a", false, {}},      {"99999999999", false, {}},
  };
  for (const PathCase& c : paths) {
    // Starting from {7} shows that a successful parse replaces the whole path. What p holds after
    // a refusal is left unchecked.
    Path p{7};
    EXPECT_EQ(addressbook::ParsePath(c.text, &p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p, c.path) << c.text;
    }
  }
  EXPECT_EQ(addressbook::FormatPath({0, 2, 4}), "0,2,4");

  // RenamedCaption takes GBK in and out, so results are converted back with gbk::ToUtf8. Every
  // bracket is dropped from the typed text, then a group caption is wrapped in one pair. So
  // "[[a]b]" becomes "[ab]" and an empty group name becomes "[]".
  struct RenameCase {
    const char* typed;
    bool group;
    const char* caption;
  } renames[] = {
      {"[张三]", false, "张三"}, {"张三", true, "[张三]"}, {"[[a]b]", true, "[ab]"}, {"", true, "[]"},
  };
  for (const RenameCase& c : renames)
    EXPECT_EQ(gbk::ToUtf8(addressbook::RenamedCaption(G(c.typed), c.group)), c.caption) << c.typed;
}

// Per the table, the contact menu appears only on contacts. New group is offered on the root, on
// level-1 groups and on contacts, but not on groups at level 2 or deeper. Delete is refused only
// on the root.
TEST(AddressBookRules, MenusAddChecksAndContactChecks) {
  struct MenuCase {
    Path node;
    bool contact;
    bool contactMenu, newGroup, deleteGroup;
  } menus[] = {
      {{}, false, false, true, false},     // root: no delete
      {{0}, false, false, true, true},     // level 1 group
      {{0, 1}, false, false, false, true}, // level 2 group: no new group
      {{0, 1, 2}, false, false, false, true},
      {{2}, true, true, true, true},       // contact
      {{0, 1, 0}, true, true, true, true},
  };
  for (const MenuCase& c : menus) {
    const addressbook::MenuState m = addressbook::MenuFor(c.node, c.contact);
    EXPECT_EQ(m.contactMenu, c.contactMenu) << addressbook::FormatPath(c.node);
    EXPECT_EQ(m.newGroup, c.newGroup) << addressbook::FormatPath(c.node);
    EXPECT_EQ(m.deleteGroup, c.deleteGroup) << addressbook::FormatPath(c.node);
  }

  using addressbook::AddRefusal;
  // Adding a contact is allowed on the root and on a level-2 group. A level-3 node is refused as
  // TooDeep even when it is a contact, so depth is judged before kind. A level-1 contact gets
  // NotGroup.
  EXPECT_EQ(addressbook::CheckAddContact({}, false), AddRefusal::None);
  EXPECT_EQ(addressbook::CheckAddContact({0, 1}, false), AddRefusal::None);
  EXPECT_EQ(addressbook::CheckAddContact({0, 1, 2}, false), AddRefusal::TooDeep);
  EXPECT_EQ(addressbook::CheckAddContact({0, 1, 2}, true), AddRefusal::TooDeep);
  EXPECT_EQ(addressbook::CheckAddContact({2}, true), AddRefusal::NotGroup);

  using addressbook::ContactRefusal;
  // Sets the ninth value (index 8) besides name and mobile, so a bar can be placed in a value
  // other than the first two.
  auto values = [](const std::string& name, const std::string& mobile, const std::string& other = "") {
    std::vector<addressbook::Value> v = TypedValues(name, mobile);
    v[8] = addressbook::Typed(G(other));
    return v;
  };
  // Kept values are stored text (UTF-8).
  auto kept = [](const std::string& name, const std::string& mobile) {
    std::vector<addressbook::Value> v(addressbook::kValueCount);
    v[0] = addressbook::Kept(name);
    v[1] = addressbook::Kept(mobile);
    return v;
  };
  using addressbook::Typed;
  // Per the table, a mobile is 1 to 12 ASCII digits with no spaces. The name must not be empty and
  // must hold no bracket, and no value may hold a bar. The GBK case pairs a lead byte with trail
  // bytes equal to those delimiters, and it is accepted, so the checks read GBK by character
  // rather than by byte.
  struct ContactCase {
    const char* what;
    std::vector<addressbook::Value> values;
    ContactRefusal refusal;
  } contacts[] = {
      {"eleven digits", values("张三", "13800138000"), ContactRefusal::None},
      {"any 1 to 12 digits", values("a", "1"), ContactRefusal::None},
      {"empty name", values("", "13800138000"), ContactRefusal::NameEmpty},
      {"bracket in name", values("[张三", "13800138000"), ContactRefusal::NameBrackets},
      {"closing bracket", values("张]三", "13800138000"), ContactRefusal::NameBrackets},
      {"thirteen digits", values("张三", "1380013800012"), ContactRefusal::MobileInvalid},
      {"letter in mobile", values("张三", "1380013800a"), ContactRefusal::MobileInvalid},
      {"space in mobile", values("张三", "13800 138000"), ContactRefusal::MobileInvalid},
      {"empty mobile", values("张三", ""), ContactRefusal::MobileInvalid},
      {"bar in a value", values("张三", "13800138000", "a|b"), ContactRefusal::ValueBar},
      {"trail bytes of [ ] | are no delimiters",
       {Typed("\x81\x5B\x81\x5D\x81\x7C"), Typed("1"), {}, {}, {}, {}, {}, {}, Typed("\x81\x7C")},
       ContactRefusal::None},
      {"kept text GBK cannot hold", kept("𠀀生", "13800138000"), ContactRefusal::None},
      {"kept name with a bracket", kept("𠀀]", "1"), ContactRefusal::NameBrackets},
      {"kept name of spaces", kept("  ", "1"), ContactRefusal::NameEmpty},
      {"kept mobile that is no number", kept("甲", "138𠀀"), ContactRefusal::MobileInvalid},
  };
  for (const ContactCase& c : contacts) EXPECT_EQ(addressbook::CheckContact(c.values), c.refusal) << c.what;
}

// ShiftAfterRemoval refuses a path that was removed or lies under the removed node. A later
// sibling at the removed level drops by one, so {2,0,1} less {1} becomes {1,0,1}. Other branches
// and ancestors stay as they are. Removing the root {} refuses its descendants but keeps {}
// itself.
TEST(AddressBookRules, PathsAfterARemoval) {
  struct Case {
    Path path, removed;
    bool kept;
    Path after;
  } cases[] = {
      {{3}, {1}, true, {2}},        {{1}, {1}, false, {}},       {{1, 4}, {1}, false, {}},
      {{0, 5}, {1}, true, {0, 5}},  {{2, 0, 1}, {1}, true, {1, 0, 1}},
      {{0, 2, 4}, {0, 1}, true, {0, 1, 4}}, {{1, 2}, {0, 1}, true, {1, 2}},
      {{0}, {0, 1}, true, {0}},     {{}, {0}, true, {}},         {{2}, {}, false, {}},
      {{}, {}, true, {}},
  };
  for (const Case& c : cases) {
    Path p = c.path;
    EXPECT_EQ(addressbook::ShiftAfterRemoval(&p, c.removed), c.kept)
        << addressbook::FormatPath(c.path) << " less " << addressbook::FormatPath(c.removed);
    if (c.kept) {
      EXPECT_EQ(p, c.after) << addressbook::FormatPath(c.path);
    }
  }
}

// A new element's path is the parent's path plus its former child count. The stored-path argument
// goes into the record unchanged, as RecordText shows for 丁. Each call saves the file.
TEST_F(AddressBookFile, ChangesAreSavedAndPathsOfNewElements) {
  Book b = LoadedBook("<r a=\"[根]\"><team 备注=\"[甲]\"/><team 备注=\"[乙]\"/>" +
                      Contact("丙", "1", "2") + "</r>");
  std::string error;
  Path added;
  // On the root with three children: 3.
  ASSERT_TRUE(b.AddContact({}, TypedValues("丁", "2"), "3", &added, &error)) << error;
  EXPECT_EQ(added, (Path{3}));
  // In the empty level-1 group at 1: 1,0.
  ASSERT_TRUE(b.AddContact({1}, TypedValues("戊", "3"), "1,0", &added, &error)) << error;
  EXPECT_EQ(added, (Path{1, 0}));
  // A level-2 group under group 0, then four contacts in it: the next is 0,0,4.
  ASSERT_TRUE(b.AddGroup({0}, G("子"), &added, &error)) << error;
  EXPECT_EQ(added, (Path{0, 0}));
  // Four contacts in the new group take indexes 0 to 3, so the last add reports {0,0,3} and
  // ChildCount reports 4.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(b.AddContact({0, 0}, TypedValues("x", "1"), "", &added, &error));
  EXPECT_EQ(added, (Path{0, 0, 3}));
  EXPECT_EQ(b.ChildCount({0, 0}), 4);

  // Groups stand on levels 1 and 2 only; contacts on levels 1 to 3.
  EXPECT_FALSE(b.AddGroup({0, 0}, G("深"), &added, &error));
  // {0,0,0} is the first x contact, a level-3 node, so a contact cannot go under it.
  EXPECT_FALSE(b.AddContact({0, 0, 0}, TypedValues("y", "1"), "", &added, &error));
  EXPECT_FALSE(b.AddContact({2}, TypedValues("y", "1"), "", &added, &error)) << "not on a contact";

  // A second Book reads the saved file, so the shape below is what was written to disk, not the
  // in-memory tree.
  Book reread;
  ASSERT_TRUE(reread.Load(b.File(), &error)) << error;
  EXPECT_EQ(Shape(reread.Tree()), "[根]@/([甲]@0/([子]@0,0/(x@0,0,0 x@0,0,1 x@0,0,2 x@0,0,3)) "
                                  "[乙]@1/(戊@1,0) 丙@2 丁@3)");
  EXPECT_EQ(reread.RecordText({3}), Rec("丁", "2", "3"));
  const std::string bytes = testsupport::ReadBytes(b.File());
  // Level-1 groups are written as team elements and deeper groups as 人员 elements, the same element
  // name that contacts use.
  EXPECT_NE(bytes.find("<team 备注=\"[甲]\">"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("<人员 备注=\"[子]\">"), std::string::npos) << "deeper groups are 人员";

  // Renaming writes the first attribute on every level, the root's too.
  ASSERT_TRUE(b.Rename({}, G("[新根]"), &error));
  ASSERT_TRUE(b.Rename({0, 0, 3}, G("末"), &error));
  ASSERT_TRUE(reread.Load(b.File(), &error));
  EXPECT_EQ(reread.Caption({}), "[新根]");
  EXPECT_EQ(reread.Caption({0, 0, 3}), "末");
  EXPECT_EQ(reread.RecordText({0, 0, 3}), Rec("x", "1", "")) << "the record keeps its name";
}

TEST_F(AddressBookFile, DeletingAGroupTakesItsSubtree) {
  Book b = LoadedBook(kNested);
  std::string error;
  // Remove takes the caption the caller saw and refuses when the node's caption differs. A shifted
  // path then cannot delete another element.
  EXPECT_FALSE(b.Remove({0}, "[别的]", &error)) << "the caption must match";
  ASSERT_TRUE(b.Remove({0}, "[同事]", &error)) << error;
  Book reread;
  ASSERT_TRUE(reread.Load(b.File(), &error));
  // After group 0 goes, its later siblings shift down one index: the element without 备注 to 0, 戊 to
  // 1, [深] to 2. The element without 备注 still takes an index but is not shown.
  EXPECT_EQ(Shape(reread.Tree()), "[通讯录]@/(戊@1 [深]@2/([二]@2,0/([三]@2,0,0/)))");
  EXPECT_EQ(Names(reread.List({})), (std::vector<std::string>{"戊@1"}));
  const std::string bytes = testsupport::ReadBytes(b.File());
  for (const char* gone : {"甲", "乙", "丙", "丁", "组内"}) EXPECT_EQ(bytes.find(gone), std::string::npos) << gone;
  EXPECT_NE(bytes.find("隐"), std::string::npos) << "the element without 备注 stays";

  // The root keeps itself and its attributes.
  ASSERT_TRUE(b.Remove({}, "[通讯录]", &error));
  ASSERT_TRUE(reread.Load(b.File(), &error));
  EXPECT_EQ(Shape(reread.Tree()), "[通讯录]@/");
}

// Contact paths shift after a removal, but stored record paths are never rewritten: 王五 keeps "2,0"
// while it now sits at 1,0. Edits are judged by the path given, and a node that is no contact, the
// root, or a missing index is refused.
TEST_F(AddressBookFile, AStalePathNeverWritesAnotherElement) {
  // 李四 was stored as 1 and 王五 as 2; the contact at 0 is deleted.
  Book b = LoadedBook("<r a=\"[根]\">" + Contact("张三", "1", "0") + Contact("李四", "2", "1") +
                      "<team 备注=\"[组]\">" + Contact("王五", "3", "2,0") + "</team></r>");
  std::string error;
  ASSERT_TRUE(b.Remove({0}, "张三", &error));
  // The stored path 1 now names the group: refused, nothing written.
  const std::string before = testsupport::ReadBytes(b.File());
  EXPECT_FALSE(b.EditContact({1}, TypedValues("李四改", "9"), "1", &error));
  EXPECT_FALSE(b.EditContact({}, TypedValues("x", "9"), "", &error));
  EXPECT_FALSE(b.EditContact({5}, TypedValues("x", "9"), "", &error));
  // Comparing the file bytes shows that the refused edits left the file unwritten.
  EXPECT_EQ(testsupport::ReadBytes(b.File()), before);
  // The current path reaches the contact.
  ASSERT_TRUE(b.EditContact({0}, TypedValues("李四改", "9"), "0", &error)) << error;
  Book reread;
  ASSERT_TRUE(reread.Load(b.File(), &error));
  EXPECT_EQ(Names(reread.List({})), (std::vector<std::string>{"李四改@0", "王五@1,0"}));
  EXPECT_EQ(reread.RecordText({1, 0}), Rec("王五", "3", "2,0"));
  EXPECT_EQ(reread.Caption({1}), "[组]");
}

// Each failing load must leave the tree and file name of the book already loaded, and must set an
// error. The cases cover files that are missing or malformed, a root with no caption attribute, an
// empty file, files with entity declarations, and paths that are no regular file.
TEST_F(AddressBookFile, FailedLoadsKeepWhatWasLoaded) {
  Book b = LoadedBook(kNested);
  const std::string shape = Shape(b.Tree());
  const std::string good = b.File();

  // A FIFO and a folder, both with .xml names, make Load meet paths that are not regular files;
  // the FIFO case also shows that opening it does not block.
  ASSERT_EQ(mkfifo(PathOf("fifo.xml").c_str(), 0600), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.xml")));
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", PathOf("none.xml")},
      {"not well-formed", Write("<r a=\"x\"><team></r>", "bad.xml")},
      {"root without an attribute", Write("<r><team 备注=\"[a]\"/></r>", "bare.xml")},
      {"empty file", Write("", "empty.xml")},
      {"entity declarations", Write("<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                    "<r x=\"&b;\"/>", "dtd.xml")},
      {"external entity", Write("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r x=\"1\">&e;</r>",
                                "xxe.xml")},
      {"a FIFO never blocks", PathOf("fifo.xml")},
      {"a folder", PathOf("folder.xml")},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(b.Load(c.path, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(Shape(b.Tree()), shape) << c.what;
    EXPECT_EQ(b.File(), good) << c.what;
  }
  // A Book that never loaded reports Loaded() false and refuses changes such as Rename.
  Book never;
  std::string error;
  EXPECT_FALSE(never.Load(PathOf("none.xml"), &error));
  EXPECT_FALSE(never.Loaded());
  EXPECT_FALSE(never.Rename({}, "x", &error));
}

// The bytes are GBK throughout: captions are converted with G, and the loop swaps every remaining
// UTF-8 element and attribute name for its GBK form.
TEST_F(AddressBookFile, GbkDeclaredFileKeepsItsEncoding) {
  const std::string file = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<r a=\"" + G("[我的]") + "\"><team " +
                           G("备注") + "=\"" + G("[家人]") + "\"/>" + "<人员 备注=\"x\">a&lt;b&amp;c|1||||||||0</人员>" +
                           "</r>\n";
  // The element and attribute names above that are still UTF-8 must be GBK as well.
  std::string bytes = file;
  for (const char* name : {"人员", "备注"}) {
    const std::string u = name, g = G(name);
    // Each find starts again from the beginning. This ends because a GBK replacement never
    // contains the UTF-8 bytes being sought.
    for (size_t at; (at = bytes.find(u)) != std::string::npos;) bytes.replace(at, u.size(), g);
  }
  Book b = LoadedBook(bytes);
  EXPECT_EQ(Shape(b.Tree()), "[我的]@/([家人]@0/ x@1)");
  // Character references in the record, &lt; and &amp;, come back decoded in the field.
  EXPECT_EQ(b.List({1})[0].fields[0], "a<b&c") << "character references are decoded";

  std::string error;
  Path added;
  // A name with a quote and "<" must be escaped when saved and read back exactly, as the reread
  // below checks.
  ASSERT_TRUE(b.AddContact({0}, TypedValues("王\"五<", "13800138000"), "0,0", &added, &error)) << error;
  const std::string saved = testsupport::ReadBytes(b.File());
  // rfind(..., 0) == 0 checks only a prefix: the saved file still starts with the GBK declaration.
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u) << saved;
  EXPECT_NE(saved.find(G("[家人]")), std::string::npos);
  EXPECT_NE(saved.find(G("王")), std::string::npos);
  // Finding no UTF-8 form of an existing caption shows that the whole file was written in GBK.
  EXPECT_EQ(saved.find("家人"), std::string::npos) << "no UTF-8 in a GBK file";

  Book reread;
  ASSERT_TRUE(reread.Load(b.File(), &error)) << error;
  EXPECT_EQ(Shape(reread.Tree()), "[我的]@/([家人]@0/(王\"五<@0,0) x@1)");
  EXPECT_EQ(reread.RecordText({0, 0}), Rec("王\"五<", "13800138000", "0,0"));
  EXPECT_EQ(reread.List({1})[0].fields[0], "a<b&c");
}

// Capping the file size at 16 bytes makes every save fail partway. SIGXFSZ is ignored, so the
// write returns an error instead of ending the process. The old limit is restored before the
// checks, but SIGXFSZ stays ignored afterwards.
TEST_F(AddressBookFile, AFailedSaveLeavesFileAndBookWhole) {
  Book b = LoadedBook(kNested);
  const std::string before = testsupport::ReadBytes(b.File());
  const std::string shape = Shape(b.Tree());
  // Writes beyond a few bytes fail, as on a full disk.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::string error;
  Path added;
  const bool added1 = b.AddContact({}, TypedValues("新", "1"), "5", &added, &error);
  const bool renamed = b.Rename({0}, G("[改]"), &error);
  const bool removed = b.Remove({0}, "[同事]", &error);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(added1);
  EXPECT_FALSE(renamed);
  EXPECT_FALSE(removed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(testsupport::ReadBytes(b.File()), before);
  EXPECT_EQ(Shape(b.Tree()), shape);
  QDir d(dir_.path());
  // Exactly one file, Contacts.xml, remains, so a failed save leaves no partial file behind.
  EXPECT_EQ(d.entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST_F(AddressBookFile, StoredTextIsKeptExactlyAndOnlyTypedValuesAreConverted) {
  // Stored captions and fields may hold characters GBK lacks, such as 𠀀 and an emoji. They are
  // kept byte for byte.
  Book b = LoadedBook(books::NonGbk());
  EXPECT_EQ(Shape(b.Tree()), "[𠀀的通讯录]@/([𠀀组]@0/(𠀀生@0,0) 王五@1)");
  const std::vector<std::string> f = b.Fields({0, 0});
  EXPECT_EQ(f[0], "𠀀生");
  EXPECT_EQ(f[4], "北京😀路");
  EXPECT_EQ(b.ContactCount(), 2);

  // Only the mobile number typed; the rest kept.
  std::vector<addressbook::Value> v;
  // Every field starts as Kept and only the mobile becomes Typed. The stored name, address and
  // other fields are written back unchanged, with no round trip through GBK.
  for (int i = 0; i < addressbook::kValueCount; ++i) v.push_back(addressbook::Kept(f[static_cast<size_t>(i)]));
  v[1] = addressbook::Typed("13912345678");
  std::string error;
  ASSERT_TRUE(b.EditContact({0, 0}, v, "0,0", &error)) << error;
  Book reread;
  ASSERT_TRUE(reread.Load(b.File(), &error)) << error;
  EXPECT_EQ(reread.RecordText({0, 0}), "𠀀生|13912345678|先生|𠀀@example.com|北京😀路|公司|010-1|||0,0");
  EXPECT_EQ(reread.Caption({0, 0}), "𠀀生") << "the name kept is the name stored";
  EXPECT_EQ(Shape(reread.Tree()), Shape(b.Tree()));

  // In a GBK file such characters are character references, and stay so across a save.
  const std::string gbkFile = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<r a=\"[&#x20000;" + G("根") + "]\"><" +
                              G("人员") + " " + G("备注") + "=\"&#x20000;\">&#x20000;|1||||||||0</" + G("人员") +
                              "></r>\n";
  Book g = LoadedBook(gbkFile);
  EXPECT_EQ(g.Caption({}), "[𠀀根]");
  // The name is kept and the mobile typed. resize fills the remaining values with defaults to
  // reach kValueCount.
  std::vector<addressbook::Value> w = {addressbook::Kept("𠀀"), addressbook::Typed("2")};
  w.resize(addressbook::kValueCount);
  ASSERT_TRUE(g.EditContact({0}, w, "0", &error)) << error;
  const std::string saved = testsupport::ReadBytes(g.File());
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u) << saved;
  // In a GBK file, U+20000 is written back as a decimal character reference: 0x20000 is 131072.
  EXPECT_NE(saved.find("&#131072;|2|"), std::string::npos) << saved;
  ASSERT_TRUE(reread.Load(g.File(), &error)) << error;
  EXPECT_EQ(reread.RecordText({0}), "𠀀|2||||||||0");
  EXPECT_EQ(reread.Caption({}), "[𠀀根]");
}

// CheckShape counts attributes the way the parser reads the document. Quoted values, comments,
// CDATA and processing instructions add no attributes. UTF-16 and declared GBK are decoded before
// counting. An unknown encoding or a document type declaration is refused.
TEST(AddressBookShape, LimitsAreMeasuredAsTheParserReadsTheText) {
  const int per = xmldoc::kLimits.attributesPerElement;
  auto attributes = [](int n, const std::string& value) {
    std::string s = "<r";
    for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=\"" + value + "\"";
    return s + "/>";
  };
  // Turns ASCII into UTF-16LE by putting a zero byte after each character, optionally after the
  // byte-order mark FF FE.
  auto utf16 = [](const std::string& ascii, bool bom) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool admitted;
  } cases[] = {
      {"the most attributes", attributes(per, "x"), true},
      {"one more", attributes(per + 1, "x"), false},
      {"\"=\" and \">\" inside values are no attributes", attributes(per, "a=b>c='d'"), true},
      {"single quotes", "<r" + [&] {
         std::string s;
         for (int i = 0; i <= per; ++i) s += " a" + std::to_string(i) + "='\"='";
         return s;
       }() + "/>", false},
      {"markup inside a comment counts for nothing", "<r a=\"x\"><!-- " + attributes(per + 1, "x") + " --></r>", true},
      {"nor inside CDATA", "<r a=\"x\"><![CDATA[" + attributes(per + 1, "x") + "]]></r>", true},
      {"nor inside a processing instruction", "<?pi " + attributes(per + 1, "x") + "?><r a=\"x\"/>", true},
      {"UTF-16 with a byte-order mark", utf16(attributes(per + 1, "x"), true), false},
      {"UTF-16 without one", utf16(attributes(per + 1, "x"), false), false},
      {"UTF-16, within the limit", utf16(attributes(per, "x"), true), true},
      {"a declared GBK file", "<?xml version=\"1.0\" encoding=\"GBK\"?>" + attributes(per + 1, G("值")), false},
      {"an encoding nothing reads", "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><r a=\"x\"/>", false},
      {"a document type declaration", "<!DOCTYPE r><r a=\"x\"/>", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(xmldoc::CheckShape(c.bytes, xmldoc::kLimits, &error), c.admitted) << c.what << ": " << error;
    if (!c.admitted) {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
  // What is admitted parses: the measure and the parser read the same text.
  xmldoc::Document d;
  std::string error;
  EXPECT_TRUE(d.LoadBytes(utf16(attributes(per, "x"), true), &error)) << error;
  EXPECT_TRUE(d.LoadBytes("<?xml version=\"1.0\" encoding=\"GBK\"?>" + attributes(per, G("值")), &error)) << error;
  EXPECT_EQ(d.Root().FirstAttribute(), "值");
}

TEST_F(AddressBookFile, WhatIsSavedLoadsAgain) {
  const xmldoc::Limits& l = xmldoc::kLimits;
  std::string error;
  // Texts count as the document holds them: an escaped "&" is one byte.
  const std::string amps = "<r a=\"x\"><人员 备注=\"a\">" + [&] {
    std::string t;
    for (int64_t i = 0; i < l.textSize; ++i) t += "&amp;";
    return t;
  }() + "</人员></r>";
  EXPECT_TRUE(xmldoc::CheckShape(amps, l, &error)) << error;
  // textSize/4 + 1 references to U+20000, each four bytes in UTF-8, decode to more than textSize
  // bytes, so the text is refused.
  const std::string refs = "<r a=\"x\">" + [&] {
    std::string t;
    for (int64_t i = 0; i <= l.textSize / 4; ++i) t += "&#x20000;";
    return t;
  }() + "</r>";
  EXPECT_FALSE(xmldoc::CheckShape(refs, l, &error));

  // Values that the file escapes to more than the limit are saved and load again.
  Book b = LoadedBook("<r a=\"[根]\"/>");
  std::vector<addressbook::Value> v = TypedValues("甲", "1");
  // textSize/2 ampersands are escaped in the file, so the file grows past twice textSize. On
  // reload each one counts as a single byte, keeping the field within the limit.
  v[4] = addressbook::Typed(std::string(static_cast<size_t>(l.textSize) / 2, '&'));
  Path added;
  ASSERT_TRUE(b.AddContact({}, v, "0", &added, &error)) << error;
  EXPECT_GT(testsupport::ReadBytes(b.File()).size(), static_cast<size_t>(l.textSize) * 2);
  Book reread;
  ASSERT_TRUE(reread.Load(b.File(), &error)) << error;
  EXPECT_EQ(reread.Fields({0})[4].size(), static_cast<size_t>(l.textSize) / 2);

  // A change the next load would refuse is not saved: a record over the limit, or an
  // element beyond the most a book may hold.
  const std::string before = testsupport::ReadBytes(b.File());
  // A value of textSize bytes, plus the name, mobile, bars and path in the same record, makes
  // record text over the limit. The save is refused before the file is touched.
  v[4] = addressbook::Typed(std::string(static_cast<size_t>(l.textSize), 'x'));
  EXPECT_FALSE(b.AddContact({}, v, "1", &added, &error));
  EXPECT_TRUE(b.SaveFailed());
  EXPECT_NE(error.find("超过上限（有一段文字超过"), std::string::npos) << error;
  EXPECT_EQ(b.ContactCount(), 1) << "the book keeps what it held";
  EXPECT_TRUE(testsupport::ReadBytes(b.File()) == before) << "the file is unchanged";
  Book full;
  // The filled book admits one more contact, and the group after it goes past the element limit.
  // The reread count of 1 shows the contact was saved and the group was not.
  ASSERT_TRUE(full.Load(Write(books::Filled("<a/>", static_cast<size_t>(l.nodes - 3) * 4 + 19), "full.xml"), &error));
  EXPECT_TRUE(full.AddContact({}, TypedValues("乙", "2"), "0", &added, &error)) << error;
  EXPECT_FALSE(full.AddGroup({}, G("组"), &added, &error));
  EXPECT_NE(error.find("元素超过"), std::string::npos) << error;
  ASSERT_TRUE(reread.Load(full.File(), &error)) << error;
  EXPECT_EQ(reread.ContactCount(), 1);
}

// RestoreBookFile asks only when the chosen file lists no contacts and the current book lists
// some. It passes the current count: kNested lists five contacts, since the element without 备注 and
// the level-4 contact are not counted. A file that is no book is refused without asking.
TEST_F(AddressBookFile, RestoreAsksOnlyWhenABookWithContactsWouldBecomeEmpty) {
  const std::string withContacts = "<r a=\"[根]\">" + Contact("甲", "1", "0") + Contact("乙", "2", "1") + "</r>";
  const std::string groupsOnly = "<r a=\"[根]\"><team 备注=\"[组]\"/></r>";
  struct Case {
    const char* what;
    std::string chosen;
    std::string now;  // empty: no book
    bool answer;
    int64_t asked;  // the count the question names; 0: no question
    addressbook::RestoreOutcome outcome;
  } cases[] = {
      {"a book with contacts", withContacts, kNested, false, 0, addressbook::RestoreOutcome::Restored},
      {"an SVG over contacts, declined", books::Svg(), kNested, false, 5, addressbook::RestoreOutcome::Declined},
      {"an SVG over contacts, accepted", books::Svg(), kNested, true, 5, addressbook::RestoreOutcome::Restored},
      {"groups only over contacts", groupsOnly, withContacts, false, 2, addressbook::RestoreOutcome::Declined},
      {"nothing over nothing", books::Svg(), groupsOnly, false, 0, addressbook::RestoreOutcome::Restored},
      {"no book yet", books::Svg(), "", false, 0, addressbook::RestoreOutcome::Restored},
      {"not a book", "<svg/>", kNested, true, 0, addressbook::RestoreOutcome::NotABook},
  };
  for (const Case& c : cases) {
    const std::string from = Write(c.chosen, "chosen.xml");
    const std::string to = PathOf("Contacts.xml");
    // The target is removed first, so the "no book yet" case starts with no file and every other
    // case writes its own current book.
    QFile::remove(QString::fromStdString(to));
    if (!c.now.empty()) Write(c.now);
    int64_t asked = 0;
    std::string error;
    const addressbook::RestoreOutcome o = addressbook::RestoreBookFile(
        from, to, [&](int64_t n) { return asked = n, c.answer; }, &error);
    EXPECT_EQ(o, c.outcome) << c.what << ": " << error;
    EXPECT_EQ(asked, c.asked) << c.what;
    const bool replaced = o == addressbook::RestoreOutcome::Restored;
    // The target takes the chosen bytes only when the outcome is Restored. Otherwise it keeps
    // exactly the bytes it held.
    EXPECT_EQ(testsupport::ReadBytes(to), replaced ? c.chosen : c.now) << c.what;
  }
}

TEST(ContactImport, VerificationNumberByThePickersRule) {
  // Each picked row carries the mobile "n" followed by its row index, so entries show which rows
  // went in.
  auto picked = [](std::vector<size_t> rows) {
    std::vector<PickedRow> p;
    for (size_t r : rows) p.push_back({r, "n" + std::to_string(r)});
    return p;
  };
  struct Case {
    const char* what;
    size_t rowCount;
    std::vector<PickedRow> rows;
    bool on;
    const char* interval;
    std::vector<std::string> entries;
    int steps;
  } cases[] = {
      {"box off, three of five", 5, picked({0, 2, 4}), false, "x", {"n0", "n2", "n4"}, 3},
      {"interval over the row count: V first", 5, picked({1, 3}), true, "100", {"V", "n1", "n3"}, 3},
      {"interval 2, all five", 5, picked({0, 1, 2, 3, 4}), true, "2",
       {"V", "n0", "n1", "V", "n2", "n3", "V", "n4"}, 8},
      {"interval 2, row 2 not picked", 5, picked({0, 1, 3, 4}), true, "2", {"V", "n0", "n1", "n3", "n4"}, 5},
      {"interval 2, row 0 not picked", 5, picked({1, 2, 3, 4}), true, "2", {"n1", "n2", "n3", "n4"}, 4},
      {"interval 0: V once before row 0", 3, picked({0, 1, 2}), true, "0", {"V", "n0", "n1", "n2"}, 4},
      {"interval 0 without row 0", 3, picked({1, 2}), true, "0", {"n1", "n2"}, 2},
      {"negative interval", 3, picked({0, 1, 2}), true, "-2", {"V", "n0", "n1", "n2"}, 4},
      {"equal row count and interval", 2, picked({0, 1}), true, "2", {"V", "n0", "n1"}, 3},
      {"empty mobile adds nothing", 3, {{0, ""}, {1, "n1"}, {2, ""}}, true, "1", {"V", "V", "n1", "V"}, 6},
      {"nothing picked", 3, {}, false, "", {}, 0},
  };
  // In every case, progressSteps equals the entries plus the picked rows whose mobile is empty.
  // Those rows add no entry but still take a step: three V plus three rows give 6. With the box
  // off, the interval text is not read.
  for (const Case& c : cases) {
    VerificationSetting v;
    v.on = c.on;
    v.number = "V";
    v.intervalText = c.interval;
    Batch b;
    ASSERT_TRUE(BuildPickedBatch(c.rowCount, c.rows, v, &b)) << c.what;
    EXPECT_EQ(b.entries, c.entries) << c.what;
    EXPECT_EQ(b.progressSteps, c.steps) << c.what;
  }
  // With the box on, an interval text that is not a whole number makes BuildPickedBatch fail and
  // leave the batch's existing entries untouched.
  for (const char* bad : {"", "abc", "1.5", "10x"}) {
    VerificationSetting v{true, "V", bad};
    Batch b;
    b.entries = {"kept"};
    EXPECT_FALSE(BuildPickedBatch(5, picked({0}), v, &b)) << bad;
    EXPECT_EQ(b.entries, std::vector<std::string>{"kept"}) << bad;
  }
}

}  // namespace
