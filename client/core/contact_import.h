#pragma once
// Mobile numbers of the contacts picked from the address book, with the VerificationNumber
// placed by the picker's own rule.
#include <cstddef>
#include <string>
#include <vector>

#include "recipient_batch.h"

struct PickedRow {
  size_t row = 0;      // position in the picker's list, from 0
  std::string mobile;  // the row's mobile value, trimmed
};

// PICKED are the selected rows in row order, out of ROW_COUNT rows in all. With the
// verification on, V stands first when there are fewer rows than the interval, else before
// the selected rows at 0, I, 2I, ... until the first such position that is not selected.
// A row without a mobile value adds no entry. One progress step per picked row and per V.
// False when the interval is needed and is no whole number; nothing is added then.
bool BuildPickedBatch(size_t rowCount, const std::vector<PickedRow>& picked, const VerificationSetting& v,
                      Batch* out);
