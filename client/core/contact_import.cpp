/*
 * Builds the send batch from the picked address-book rows and inserts the verification number by
 * the picker's interval rule.
 */
#include "contact_import.h"

bool BuildPickedBatch(size_t rowCount, const std::vector<PickedRow>& picked, const VerificationSetting& v,
                      Batch* out) {
  long long interval = 0;
  if (v.on && !ParseWholeNumber(v.intervalText, &interval)) return false;
  Batch b;
  const bool leadOnly = v.on && static_cast<long long>(rowCount) < interval;
  if (leadOnly) {
    b.entries.push_back(v.number);
    ++b.progressSteps;
  }
  long long k = 0;
  for (const PickedRow& r : picked) {
    // k advances only on a match. With interval 3 and picked rows 0, 4, 6, V goes before row 0
    // only, because row 4 never equals 3.
    if (v.on && !leadOnly && static_cast<long long>(r.row) == interval * k) {
      b.entries.push_back(v.number);
      ++b.progressSteps;
      ++k;
    }
    ++b.progressSteps;
    if (!r.mobile.empty()) b.entries.push_back(r.mobile);
  }
  *out = std::move(b);
  return true;
}
