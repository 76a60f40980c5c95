#pragma once
// One run of the address book's reader on untrusted bytes, with its promises checked: a
// loaded book lists as many rows as it counts contacts, and a change saves a file that
// loads again into the same tree; one that keeps every stored value writes them back byte
// for byte and changes no other contact.
// Shared by the libFuzzer target and the corpus replay test.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "address_book.h"

namespace book_fuzz {

// Captions and paths of the whole tree, for comparing two loads.
inline std::string Shape(const addressbook::Node& n) {
  std::string s = n.caption + "@" + addressbook::FormatPath(n.path) + (n.contact ? ";" : "/(");
  for (const addressbook::Node& c : n.children) s += Shape(c);
  return n.contact ? s : s + ")";
}

// An empty string when every promise held, else the one broken.
inline std::string Check(const uint8_t* data, size_t size, const std::string& scratch) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = scratch + "/Contacts.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string error;
  addressbook::Book b;
  if (!b.Load(file, &error)) return std::string();
  const std::vector<addressbook::Row> rows = b.List({});
  if (static_cast<int64_t>(rows.size()) != b.ContactCount()) return "rows and the count differ";

  if (rows.empty()) {
    // A contact added on the root.
    std::vector<addressbook::Value> v(addressbook::kValueCount);
    v[0] = addressbook::Typed("n");
    v[1] = addressbook::Typed("1");
    addressbook::Path added;
    if (!b.AddContact({}, v, "0", &added, &error))
      return b.SaveFailed() ? std::string() : "no contact added: " + error;
    addressbook::Book again;
    if (!again.Load(file, &error)) return "a saved book does not load: " + error;
    if (again.ContactCount() != 1 || again.RecordText(added) != "n|1||||||||0") return "the added contact differs";
    if (Shape(again.Tree()) != Shape(b.Tree())) return "the saved book loads into another tree";
    return std::string();
  }
  // The first contact written again with every value kept.
  const addressbook::Row& first = rows.front();
  std::vector<addressbook::Value> kept;
  for (int i = 0; i < addressbook::kValueCount; ++i)
    kept.push_back(addressbook::Kept(first.fields[static_cast<size_t>(i)]));
  const std::string path = addressbook::FormatPath(first.path);
  if (!b.EditContact(first.path, kept, path, &error)) return b.SaveFailed() ? std::string() : "no edit: " + error;
  addressbook::Book again;
  if (!again.Load(file, &error)) return "a saved book does not load: " + error;
  std::vector<std::string> expected(first.fields.begin(), first.fields.begin() + addressbook::kValueCount);
  if (again.RecordText(first.path) != addressbook::JoinRecord(expected, path)) return "a kept value changed";
  if (Shape(again.Tree()) != Shape(b.Tree())) return "the saved book loads into another tree";
  const std::vector<addressbook::Row> after = again.List({});
  if (after.size() != rows.size()) return "contacts were lost";
  for (size_t i = 1; i < rows.size(); ++i)
    if (after[i].fields != rows[i].fields || after[i].path != rows[i].path) return "another contact changed";
  return std::string();
}

}  // namespace book_fuzz
