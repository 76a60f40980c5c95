/*
 * Keeps an address book held in an xmldoc document of groups and contacts, where only element
 * children that carry the "备注" attribute count and walks stop three levels below the document
 * element. Tree, List and ContactCount build views with the recursive walkers, and paths are raw
 * child indices that At resolves again. Every change runs through Apply: it edits a copy, saves
 * the copy, and swaps it in only after the save succeeds. Typed GBK values become UTF-8 only where
 * they are written, and kept values are written back unchanged.
 */
#include "address_book.h"

#include "fun_common.h"
#include "gbk.h"
#include "recipient_batch.h"
#include "safe_file.h"

namespace addressbook {
namespace {

// The document's names (UTF-8).
const std::string kRemark = "备注";
const std::string kGroupTag = "team";    // a group on the root
const std::string kMemberTag = "人员";  // a contact, or a group below the root

// An element without the attribute is skipped together with its whole subtree, but it still takes
// up an index, so paths stay raw child positions.
bool Shown(const xmldoc::Element& e) { return e.Valid() && e.HasAttribute(kRemark); }

// A value as the document stores it.
std::string Stored(const Value& v) { return v.kept ? v.text : gbk::ToUtf8(v.text); }

// Whether a value holds the ASCII character C: typed GBK is stepped through whole
// characters; in stored UTF-8 no byte of another character is ASCII.
bool Holds(const Value& v, char c) {
  // A one-character, NUL-terminated needle for gbk::Find.
  const char what[2] = {c, 0};
  return v.kept ? v.text.find(c) != std::string::npos : gbk::Find(v.text, what) != std::string::npos;
}

// Contacts among the children of a group at AT, and in their groups down to level 3.
template <typename Visit>
void VisitContacts(const xmldoc::Element& group, Path* at, const Visit& visit) {
  // A group already at level 3 has children only at level 4, so it is not entered; from the root,
  // at size 0, its children are level 1.
  if (static_cast<int>(at->size()) >= kMaxLevel) return;
  at->push_back(0);
  // The index advances on hidden siblings too, so the slot always equals the child's real
  // position.
  for (xmldoc::Element c = group.FirstChild(); c.Valid(); c = c.NextSibling(), ++at->back()) {
    if (!Shown(c)) continue;
    if (c.IsTextOnly())
      visit(*at, c);
    else
      VisitContacts(c, at, visit);
  }
  // Popping restores AT, so the caller's path is unchanged when the recursion returns.
  at->pop_back();
}

void AddNodes(const xmldoc::Element& group, Node* node) {
  if (static_cast<int>(node->path.size()) >= kMaxLevel) return;
  int i = 0;
  for (xmldoc::Element c = group.FirstChild(); c.Valid(); c = c.NextSibling(), ++i) {
    if (!Shown(c)) continue;
    Node child;
    // The caption is the first attribute, not necessarily "备注".
    child.caption = c.FirstAttribute();
    child.path = node->path;
    child.path.push_back(i);
    child.contact = c.IsTextOnly();
    if (!child.contact) AddNodes(c, &child);
    node->children.push_back(std::move(child));
  }
}

}  // namespace

std::string FormatPath(const Path& path) {
  std::string s;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(path[i]);
  }
  return s;
}

// For example " 0, 2 " gives {0,2}. Empty pieces, signs and more than three pieces are refused,
// and *path is written only on success.
bool ParsePath(const std::string& text, Path* path) {
  const std::vector<std::string> pieces = SplitByDelimiter(TrimEntry(text), ",");
  if (pieces.empty() || static_cast<int>(pieces.size()) > kMaxLevel) return false;
  Path p;
  for (const std::string& piece : pieces) {
    long long v = 0;
    const std::string t = TrimEntry(piece);
    if (t.empty() || t[0] == '-' || t[0] == '+' || !ParseWholeNumber(t, &v)) return false;
    p.push_back(static_cast<int>(v));
  }
  *path = std::move(p);
  return true;
}

// "a|b" gives a, b and eight empty fields. A record with more bars keeps every field, so rows can
// have more than ten. An empty record gives ten empty fields.
std::vector<std::string> RecordFields(const std::string& stored) {
  std::vector<std::string> f;
  if (!stored.empty()) {
    size_t from = 0;
    for (size_t bar; (bar = stored.find('|', from)) != std::string::npos; from = bar + 1)
      f.emplace_back(stored, from, bar - from);
    f.emplace_back(stored, from, std::string::npos);
  }
  if (f.size() < static_cast<size_t>(kFieldCount)) f.resize(kFieldCount);
  return f;
}

// Always nine bars, so values {"A","138"} with path "x" give "A|138||||||||x". Values past the
// ninth are dropped.
std::string JoinRecord(const std::vector<std::string>& values, const std::string& contactPath) {
  std::string r;
  for (int i = 0; i < kValueCount; ++i) {
    if (i < static_cast<int>(values.size())) r += values[static_cast<size_t>(i)];
    r += '|';
  }
  return r + contactPath;
}

// Removing the root clears all its children, so only the root path survives.
bool ShiftAfterRemoval(Path* path, const Path& removed) {
  if (removed.empty()) return path->empty();
  const size_t d = removed.size() - 1;
  // PATH is shorter than REMOVED, so it is an ancestor or sits elsewhere, and its indices cannot
  // shift.
  if (path->size() <= d) return true;
  for (size_t i = 0; i < d; ++i)
    if ((*path)[i] != removed[i]) return true;
  // For removed {1,2}: path {1,2,5} is inside it and gives false, path {1,4,0} becomes {1,3,0},
  // and path {0,5} stays as it is.
  if ((*path)[d] == removed[d]) return false;
  if ((*path)[d] > removed[d]) --(*path)[d];
  return true;
}

std::string RenamedCaption(const std::string& typed, bool group) {
  const std::string s = StripBrackets(typed);
  return group ? "[" + s + "]" : s;
}

MenuState MenuFor(const Path& node, bool contact) {
  MenuState m;
  if (contact) {
    m.contactMenu = true;
    return m;
  }
  // The root cannot be deleted. A group at level 2 or deeper offers no new group, which matches
  // AddGroup's refusal.
  if (node.empty()) m.deleteGroup = false;
  if (node.size() >= 2) m.newGroup = false;
  return m;
}

AddRefusal CheckAddContact(const Path& node, bool contact) {
  // Depth is checked first, so a contact on level 3 reports TooDeep, not NotGroup.
  if (static_cast<int>(node.size()) >= kMaxLevel) return AddRefusal::TooDeep;
  if (contact) return AddRefusal::NotGroup;
  return AddRefusal::None;
}

// The first failing check is the one reported. The bar check matters because a "|" in any value
// would split the record into extra fields.
ContactRefusal CheckContact(const std::vector<Value>& values) {
  const Value name = values.empty() ? Value() : values[0];
  if (TrimEntry(name.text).empty()) return ContactRefusal::NameEmpty;
  if (Holds(name, '[') || Holds(name, ']')) return ContactRefusal::NameBrackets;
  if (values.size() < 2 || !IsDigitString(values[1].text)) return ContactRefusal::MobileInvalid;
  for (const Value& v : values)
    if (Holds(v, '|')) return ContactRefusal::ValueBar;
  return ContactRefusal::None;
}

bool CopyBookFile(const std::string& from, const std::string& to, std::string* error) {
  std::string bytes;
  return xmldoc::ReadFileBytes(from, &bytes, error) && safefile::WriteFile(to, bytes, error);
}

// FROM is parsed before anything is written. Confirmation is asked only when FROM is empty and TO
// currently holds contacts. A missing confirm callback counts as a refusal.
RestoreOutcome RestoreBookFile(const std::string& from, const std::string& to,
                               const std::function<bool(int64_t contactsNow)>& confirm, std::string* error) {
  std::string bytes;
  if (!xmldoc::ReadFileBytes(from, &bytes, error)) return RestoreOutcome::Unreadable;
  Book chosen;
  if (!chosen.LoadBytes(bytes, error)) return RestoreOutcome::NotABook;
  if (chosen.ContactCount() == 0) {
    // The book as it stands on disk; one that cannot be read has nothing to lose here.
    Book now;
    std::string ignored;
    const int64_t contacts = now.Load(to, &ignored) ? now.ContactCount() : 0;
    if (contacts > 0 && !(confirm && confirm(contacts))) return RestoreOutcome::Declined;
  }
  if (!safefile::WriteFile(to, bytes, error)) return RestoreOutcome::WriteFailed;
  return RestoreOutcome::Restored;
}

// Loading goes into a temporary that is swapped in, so a failed load keeps the old document. file_
// is where Apply saves.
bool Book::Load(const std::string& file, std::string* error) {
  xmldoc::Document d;
  if (!d.LoadFile(file, error)) return false;
  doc_.Swap(d);
  file_ = file;
  return true;
}

bool Book::LoadBytes(const std::string& bytes, std::string* error) {
  xmldoc::Document d;
  if (!d.LoadBytes(bytes, error)) return false;
  doc_.Swap(d);
  file_.clear();
  return true;
}

// The document is a parameter so that Apply's changes can resolve paths in the copy. The walk
// stops at the first invalid step and returns that invalid element.
xmldoc::Element Book::At(const xmldoc::Document& doc, const Path& path) const {
  xmldoc::Element e = doc.Root();
  for (int p : path) {
    if (!e.Valid()) break;
    e = e.Child(p);
  }
  return e;
}

Node Book::Tree() const {
  Node root;
  const xmldoc::Element r = doc_.Root();
  if (!r.Valid()) return root;
  root.caption = r.FirstAttribute();
  AddNodes(r, &root);
  return root;
}

std::vector<Row> Book::List(const Path& node) const {
  std::vector<Row> rows;
  const xmldoc::Element e = At(doc_, node);
  // Paths deeper than level 3 are outside the book's view and give no rows.
  if (!e.Valid() || static_cast<int>(node.size()) > kMaxLevel) return rows;
  if (!node.empty() && !Shown(e)) return rows;
  if (!node.empty() && e.IsTextOnly()) {
    rows.push_back({node, RecordFields(e.Text())});
    return rows;
  }
  // Two walks: the first counts the contacts so the second can reserve the rows exactly.
  Path at = node;
  int64_t count = 0;
  VisitContacts(e, &at, [&](const Path&, const xmldoc::Element&) { ++count; });
  rows.reserve(static_cast<size_t>(count));
  VisitContacts(e, &at, [&](const Path& p, const xmldoc::Element& c) { rows.push_back({p, RecordFields(c.Text())}); });
  return rows;
}

int64_t Book::ContactCount() const {
  int64_t n = 0;
  Path at;
  if (doc_.Root().Valid()) VisitContacts(doc_.Root(), &at, [&](const Path&, const xmldoc::Element&) { ++n; });
  return n;
}

bool Book::Exists(const Path& path) const { return At(doc_, path).Valid(); }

bool Book::IsContact(const Path& path) const {
  const xmldoc::Element e = At(doc_, path);
  // The root is never a contact, even when its content is text only.
  return !path.empty() && Shown(e) && e.IsTextOnly();
}

bool Book::IsGroup(const Path& path) const {
  const xmldoc::Element e = At(doc_, path);
  if (path.empty()) return e.Valid();
  return Shown(e) && !e.IsTextOnly();
}

std::string Book::Caption(const Path& path) const { return At(doc_, path).FirstAttribute(); }

std::string Book::RecordText(const Path& path) const { return IsContact(path) ? At(doc_, path).Text() : ""; }

std::vector<std::string> Book::Fields(const Path& path) const { return RecordFields(RecordText(path)); }

int Book::ChildCount(const Path& path) const { return At(doc_, path).ChildCount(); }

// saveFailed_ is cleared on every call, so SaveFailed describes only the latest change. A failed
// change or save leaves doc_ untouched, because only the copy was edited.
template <typename Change>
bool Book::Apply(Change change, std::string* error) {
  saveFailed_ = false;
  if (!doc_.Loaded()) {
    if (error) *error = "the address book is not loaded";
    return false;
  }
  // The copy is checked for Loaded; a copy that did not load is reported as out of memory.
  std::unique_ptr<xmldoc::Document> next = doc_.Copy();
  if (!next->Loaded()) {
    if (error) *error = "out of memory";
    return false;
  }
  // When the change refuses, it has set *error itself.
  if (!change(*next)) return false;
  if (!next->SaveFile(file_, error)) {
    saveFailed_ = true;
    return false;
  }
  // The copy is swapped in only after the save succeeds, so memory never gets ahead of the file.
  doc_.Swap(*next);
  return true;
}

bool Book::Rename(const Path& path, const std::string& caption, std::string* error) {
  return Apply(
      [&](xmldoc::Document& d) {
        xmldoc::Element e = At(d, path);
        if (!e.Valid() || (!path.empty() && !Shown(e))) {
          if (error) *error = "the element to rename no longer exists";
          return false;
        }
        e.SetFirstAttribute(gbk::ToUtf8(caption));
        return true;
      },
      error);
}

bool Book::Remove(const Path& path, const std::string& caption, std::string* error) {
  return Apply(
      [&](xmldoc::Document& d) {
        xmldoc::Element e = At(d, path);
        // The stored caption must match, so that a path made stale by an earlier change cannot
        // delete a different element.
        if (!e.Valid() || e.FirstAttribute() != caption || (!path.empty() && !Shown(e))) {
          if (error) *error = "the element to delete no longer exists";
          return false;
        }
        // The root itself stays in place; only its children are removed.
        if (path.empty()) {
          e.RemoveAllChildren();
          return true;
        }
        Path parent(path.begin(), path.end() - 1);
        return At(d, parent).RemoveChild(path.back());
      },
      error);
}

bool Book::AddGroup(const Path& parent, const std::string& name, Path* added, std::string* error) {
  int position = 0;
  const bool ok = Apply(
      [&](xmldoc::Document& d) {
        xmldoc::Element p = At(d, parent);
        const bool group = p.Valid() && (parent.empty() || (Shown(p) && !p.IsTextOnly()));
        // A parent at level 2 or deeper is refused, so a new group lands on level 2 at most and
        // contacts still fit on level 3.
        if (!group || static_cast<int>(parent.size()) >= kMaxLevel - 1) {
          if (error) *error = "no group to add to";
          return false;
        }
        // The child count before the append is the new element's index; AddContact relies on the
        // same rule.
        position = p.ChildCount();
        // A group directly under the root uses kGroupTag; a deeper group uses kMemberTag.
        xmldoc::Element g = p.AppendChild(parent.empty() ? kGroupTag : kMemberTag);
        if (!g.Valid()) return false;
        g.SetAttribute(kRemark, gbk::ToUtf8("[" + name + "]"));
        return true;
      },
      error);
  // *added is written only after the save succeeded.
  if (ok && added) {
    *added = parent;
    added->push_back(position);
  }
  return ok;
}

namespace {

// The stored record of VALUES and the ContactPath.
std::string StoredRecord(const std::vector<Value>& values, const std::string& contactPath) {
  std::vector<std::string> stored;
  for (int i = 0; i < kValueCount && i < static_cast<int>(values.size()); ++i)
    stored.push_back(Stored(values[static_cast<size_t>(i)]));
  // Only the ContactPath is converted here; the values were already made stored by Stored.
  return JoinRecord(stored, gbk::ToUtf8(contactPath));
}

std::string StoredName(const std::vector<Value>& values) { return values.empty() ? "" : Stored(values[0]); }

}  // namespace

bool Book::AddContact(const Path& parent, const std::vector<Value>& values, const std::string& contactPath,
                      Path* added, std::string* error) {
  int position = 0;
  const bool ok = Apply(
      [&](xmldoc::Document& d) {
        xmldoc::Element p = At(d, parent);
        const bool group = p.Valid() && (parent.empty() || (Shown(p) && !p.IsTextOnly()));
        // A parent on levels 0 to 2 is allowed, so a contact lands on level 3 at most.
        if (!group || static_cast<int>(parent.size()) >= kMaxLevel) {
          if (error) *error = "no group to add to";
          return false;
        }
        position = p.ChildCount();
        xmldoc::Element c = p.AppendChild(kMemberTag);
        if (!c.Valid()) return false;
        c.SetAttribute(kRemark, StoredName(values));
        c.SetText(StoredRecord(values, contactPath));
        return true;
      },
      error);
  if (ok && added) {
    *added = parent;
    added->push_back(position);
  }
  return ok;
}

bool Book::EditContact(const Path& path, const std::vector<Value>& values, const std::string& contactPath,
                       std::string* error) {
  return Apply(
      [&](xmldoc::Document& d) {
        xmldoc::Element e = At(d, path);
        // The attribute and the record text are both rewritten, so the caption always follows the
        // name.
        if (path.empty() || !Shown(e) || !e.IsTextOnly()) {
          if (error) *error = "the contact no longer exists";
          return false;
        }
        e.SetAttribute(kRemark, StoredName(values));
        e.SetText(StoredRecord(values, contactPath));
        return true;
      },
      error);
}

}  // namespace addressbook
