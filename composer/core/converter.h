#pragma once
// The outside sound converter "wta" in the composer's folder, run from an argument vector
// and awaited with a time limit.
#include <functional>
#include <string>

constexpr int kConverterLimitMs = 120000;

// Direction 1: wav2amr <wav> <amr> MR102; any other: amr2wav <amr> <wav>. Waits for the
// converter, calling pump about every 20 ms meanwhile, and ends it after limitMs. True only
// when it exited with status 0 and left a non-empty output file; otherwise *detail says why.
bool RunConverter(const std::string& wavPath, const std::string& amrPath, int direction, std::string* detail,
                  const std::function<void()>& pump = {}, int limitMs = kConverterLimitMs);
