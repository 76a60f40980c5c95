#pragma once
// A RecipientList: the numbers the next send of one tab goes to, in the order added (GBK).
#include <cstddef>
#include <string>
#include <vector>

class RecipientList {
 public:
  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const std::string& At(size_t i) const { return entries_[i]; }
  const std::vector<std::string>& Entries() const { return entries_; }

  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  void Append(std::vector<std::string> batch);  // the entries are moved in
  // Removes the entries at ROWS (any order, repeats and rows past the end ignored); linear.
  void RemoveRows(const std::vector<size_t>& rows);
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
};
