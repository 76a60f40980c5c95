#pragma once
// Whether an allocation of the reader process has failed (its memory limit was reached).
namespace sheet {
bool AllocationFailed();
}  // namespace sheet
