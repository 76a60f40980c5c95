#pragma once
// The address book "LinkmanBook/Contacts.xml": groups and contacts on three levels below
// the document element, the ContactRecord of a contact and the rules of the tree's menus
// and editors. Texts are GBK. Every change is saved whole through the safe write and kept
// only when the save succeeded.
#include <memory>
#include <string>
#include <vector>

#include "xml_doc.h"

namespace addressbook {

// Positions among element children from the document element: {} the document element,
// {g} its child g, {g, s} child s of child g, {g, s, n} child n of that.
using Path = std::vector<int>;

constexpr int kFieldCount = 10;  // nine values and the ContactPath
constexpr int kValueCount = 9;
constexpr int kMaxLevel = 3;

// GBK names of the document.
const std::string& RemarkAttribute();  // "备注"
const std::string& GroupTag();         // "team", a group on the root
const std::string& MemberTag();        // "人员", a contact, or a group below the root

// "0,2,4".
std::string FormatPath(const Path& path);
// One to three whole numbers (0 or more) joined by ","; spaces around each allowed.
bool ParsePath(const std::string& text, Path* path);

// The fields of a ContactRecord, split at "|" (a GBK trail byte is never taken for one);
// a record of fewer than ten fields is padded with empty ones.
std::vector<std::string> RecordFields(const std::string& text);
// The nine values, each followed by "|", then the ContactPath.
std::string JoinRecord(const std::vector<std::string>& values, const std::string& contactPath);

// Where PATH stands once the element at REMOVED is gone; false when PATH was that element
// or inside it.
bool ShiftAfterRemoval(Path* path, const Path& removed);

// A renamed caption: S without "[" and "]", and with them around it for a group.
std::string RenamedCaption(const std::string& typed, bool group);

struct Node {
  std::string caption;
  Path path;
  bool contact = false;
  std::vector<Node> children;
};

struct Row {
  Path path;                        // where the contact's element stands now
  std::vector<std::string> fields;  // ten; field 10 is the ContactPath as stored
};

// What a right click on a node opens.
struct MenuState {
  bool contactMenu = false;  // PopupMenu4, else PopupMenu3
  bool newGroup = true;      // N8
  bool deleteGroup = true;   // N10
};
MenuState MenuFor(const Path& node, bool contact);

enum class AddRefusal { None, TooDeep, NotGroup };
// Whether a contact may be added on the node.
AddRefusal CheckAddContact(const Path& node, bool contact);

enum class ContactRefusal { None, NameEmpty, NameBrackets, MobileInvalid, ValueBar };
// The contact editor's checks on its nine trimmed values, in order.
ContactRefusal CheckContact(const std::vector<std::string>& values);

// Backup: the file's current bytes copied to TO through the safe write.
bool CopyBookFile(const std::string& from, const std::string& to, std::string* error);

enum class RestoreOutcome { Restored, Unreadable, NotABook, WriteFailed };
// Restore: FROM must read and parse as an address book (well-formed, a document element
// with an attribute); its bytes then replace TO through the safe write.
RestoreOutcome RestoreBookFile(const std::string& from, const std::string& to, std::string* error);

class Book {
 public:
  // Loads the file; on failure *error is set and the book keeps what it held.
  bool Load(const std::string& file, std::string* error);
  bool Loaded() const { return doc_.Loaded(); }
  const std::string& File() const { return file_; }

  // The root and the elements carrying "备注" on levels 1 to 3 (an element without it is
  // left out with all it holds).
  Node Tree() const;
  // Every contact at or under the node, in document order, down to level 3.
  std::vector<Row> List(const Path& node) const;

  bool Exists(const Path& path) const;
  // A shown element whose whole content is one text.
  bool IsContact(const Path& path) const;
  bool IsGroup(const Path& path) const;
  std::string Caption(const Path& path) const;
  std::string RecordText(const Path& path) const;
  int ChildCount(const Path& path) const;

  // Changes, each saved at once. On failure *error is set and nothing changed.
  bool Rename(const Path& path, const std::string& caption, std::string* error);
  // The element at PATH, which must carry CAPTION; the root loses all it holds.
  bool Remove(const Path& path, const std::string& caption, std::string* error);
  bool AddGroup(const Path& parent, const std::string& name, Path* added, std::string* error);
  bool AddContact(const Path& parent, const std::string& name, const std::string& record, Path* added,
                  std::string* error);
  // Only a contact's element is written.
  bool EditContact(const Path& path, const std::string& name, const std::string& record, std::string* error);
  // Whether the last change failed at its save (rather than finding nothing to change).
  bool SaveFailed() const { return saveFailed_; }

 private:
  xmldoc::Element At(const xmldoc::Document& doc, const Path& path) const;
  template <typename Change>
  bool Apply(Change change, std::string* error);

  xmldoc::Document doc_;
  std::string file_;
  bool saveFailed_ = false;
};

}  // namespace addressbook
