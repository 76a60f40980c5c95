#pragma once
// The address book "LinkmanBook/Contacts.xml": groups and contacts on three levels below
// the document element, the ContactRecord of a contact and the rules of the tree's menus
// and editors. Every change is saved whole through the safe write and kept only when the
// save succeeded.
//
// Texts: what the book reads out (captions, records, their fields) is the document's own
// text in UTF-8, exactly as stored, so that a character GBK cannot hold is never lost;
// what the user typed comes in as GBK and is converted once, where it is written.
#include <cstdint>
#include <functional>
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

// "0,2,4".
std::string FormatPath(const Path& path);
// One to three whole numbers (0 or more) joined by ","; spaces around each allowed.
bool ParsePath(const std::string& text, Path* path);

// The fields of a stored ContactRecord (UTF-8), split at "|"; a record of fewer than ten
// fields is padded with empty ones.
std::vector<std::string> RecordFields(const std::string& stored);
// The nine values, each followed by "|", then the ContactPath (all in one encoding).
std::string JoinRecord(const std::vector<std::string>& values, const std::string& contactPath);

// Where PATH stands once the element at REMOVED is gone; false when PATH was that element
// or inside it.
bool ShiftAfterRemoval(Path* path, const Path& removed);

// A renamed caption (GBK): S without "[" and "]", and with them around it for a group.
std::string RenamedCaption(const std::string& typed, bool group);

struct Node {
  std::string caption;  // stored
  Path path;
  bool contact = false;
  std::vector<Node> children;
};

struct Row {
  Path path;                        // where the contact's element stands now
  std::vector<std::string> fields;  // stored, ten or more; field 10 is the ContactPath
};

// A value of the contact editor: typed by the user (GBK, trimmed), or kept, the stored
// text of a field the user left as it was, written back byte for byte.
struct Value {
  std::string text;
  bool kept = false;
};
inline Value Typed(std::string gbkText) { return {std::move(gbkText), false}; }
inline Value Kept(std::string stored) { return {std::move(stored), true}; }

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
// The contact editor's checks on its nine values, in order.
ContactRefusal CheckContact(const std::vector<Value>& values);

// Backup: the file's current bytes copied to TO through the safe write.
bool CopyBookFile(const std::string& from, const std::string& to, std::string* error);

enum class RestoreOutcome { Restored, Unreadable, NotABook, Declined, WriteFailed };
// Restore: FROM must read and parse as an address book within the document's limits
// (well-formed, a document element with an attribute). When it holds no contact while the
// book at TO holds some, CONFIRM is asked with their number; false leaves TO as it is.
// FROM's bytes then replace TO through the safe write.
RestoreOutcome RestoreBookFile(const std::string& from, const std::string& to,
                               const std::function<bool(int64_t contactsNow)>& confirm, std::string* error);

class Book {
 public:
  // Loads the file; on failure *error is set and the book keeps what it held.
  bool Load(const std::string& file, std::string* error);
  // The same on bytes already read; the book then has no file to save to.
  bool LoadBytes(const std::string& bytes, std::string* error);
  bool Loaded() const { return doc_.Loaded(); }
  const std::string& File() const { return file_; }

  // The root and the elements carrying "备注" on levels 1 to 3 (an element without it is
  // left out with all it holds).
  Node Tree() const;
  // Every contact at or under the node, in document order, down to level 3.
  std::vector<Row> List(const Path& node) const;
  // How many rows List({}) gives.
  int64_t ContactCount() const;

  bool Exists(const Path& path) const;
  // A shown element whose whole content is one text.
  bool IsContact(const Path& path) const;
  bool IsGroup(const Path& path) const;
  std::string Caption(const Path& path) const;
  std::string RecordText(const Path& path) const;
  // RecordFields of a contact's record; ten empty fields for anything else.
  std::vector<std::string> Fields(const Path& path) const;
  int ChildCount(const Path& path) const;

  // Changes, each saved at once. On failure *error is set and nothing changed.
  // CAPTION and NAME are typed (GBK).
  bool Rename(const Path& path, const std::string& caption, std::string* error);
  // The element at PATH, which must carry the stored CAPTION; the root loses all it holds.
  bool Remove(const Path& path, const std::string& caption, std::string* error);
  bool AddGroup(const Path& parent, const std::string& name, Path* added, std::string* error);
  // A contact of the nine VALUES (the first its name) and CONTACT_PATH.
  bool AddContact(const Path& parent, const std::vector<Value>& values, const std::string& contactPath,
                  Path* added, std::string* error);
  // Only a contact's element is written.
  bool EditContact(const Path& path, const std::vector<Value>& values, const std::string& contactPath,
                   std::string* error);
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
