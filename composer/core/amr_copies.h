#pragma once
// Which AMR page sounds of an opened message get a WAV copy: one conversion for each file
// (the pages that name one entry share it, and a link to its copy), as long as the copies'
// sound stays within the message's budget.
#include <cstdint>
#include <string>
#include <vector>

// Decoded sound the WAV copies of one message may hold: 32 MiB, about 35 minutes, 35 times
// the longest recording the composer makes (60 s), and about a second of converting.
constexpr int64_t kWavCopyBudgetBytes = 32LL << 20;

struct WavCopyGroup {
  std::string first;                 // the name converted
  std::vector<std::string> sharers;  // names of the same file, whose copies link to first's
  int64_t pcmBytes = 0;              // what its frames decode to; 0 when it is no AMR file
};

// Groups names (bare names in folder, in their order) by the file they are, and keeps the
// groups whose sound fits in what the groups before them left of budget. A file that is no
// AMR file costs nothing here: the converter refuses it. *leftOut, when given, receives the
// names that get no copy for the budget, in their order.
std::vector<WavCopyGroup> PlanWavCopies(const std::string& folder, const std::vector<std::string>& names,
                                        int64_t budget, std::vector<std::string>* leftOut = nullptr);

// Gives sharer's WAV copy (its name from WavCopyName) a link to first's copy; false when it
// cannot (no copy of first, or a file system without links), and sharer then has none.
bool ShareWavCopy(const std::string& folder, const std::string& first, const std::string& sharer);
