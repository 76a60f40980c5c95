/*
 * Keeps an ordered list of recipient strings. Append moves a batch in, and RemoveRows drops marked
 * positions by moving the entries it keeps forward in one pass.
 */
#include "recipient_list.h"

#include <iterator>

void RecipientList::Append(std::vector<std::string> batch) {
  if (entries_.empty()) {
    entries_ = std::move(batch);
    return;
  }
  entries_.insert(entries_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
}

void RecipientList::RemoveRows(const std::vector<size_t>& rows) {
  if (rows.empty()) return;
  std::vector<bool> drop(entries_.size(), false);
  for (size_t r : rows)
    if (r < drop.size()) drop[r] = true;
  // out trails i, and each kept entry moves down to out, so order holds and one resize cuts the
  // tail.
  size_t out = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (drop[i]) continue;
    if (out != i) entries_[out] = std::move(entries_[i]);
    ++out;
  }
  entries_.resize(out);
}
