#pragma once
// Shared by the sound tests: the fake sound backend installed, warnings collected, a
// scratch folder, WAV files made to order and a bounded wait.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_sound.h"
#include "riff.h"
#include "sound_warning.h"
#include "temp_folder.h"

namespace soundtest {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits up to 5 s for pred.
template <class F>
bool WaitFor(F pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// n bytes of 16-bit samples counting up from first.
inline std::string Ramp(size_t bytes, uint16_t first = 0) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i + 1 < bytes; i += 2) riff::PutLe16(&s[i], static_cast<uint16_t>(first + i / 2));
  return s;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_shared<sound::FakeBackend>();
    previous_ = sound::SetBackend(fake_);
    SetWarningSink([this](const std::string& s) {
      std::lock_guard<std::mutex> l(mu_);
      warnings_.push_back(s);
    });
    ForgetDeviceOpenError();
    ASSERT_TRUE(tmp_.Valid());
  }
  void TearDown() override {
    SetWarningSink(nullptr);
    sound::SetBackend(previous_);
  }
  std::vector<std::string> Warnings() {
    std::lock_guard<std::mutex> l(mu_);
    return warnings_;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Fills n capture blocks one by one, each once the capture thread has queued it.
  void FillBlocks(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(WaitFor([&] { return fake_->Queued(sound::Direction::kCapture) > 0; }));
      ASSERT_EQ(fake_->FillCapture(1), 1);
    }
  }

  std::shared_ptr<sound::FakeBackend> fake_;
  std::shared_ptr<sound::Backend> previous_;
  std::mutex mu_;
  std::vector<std::string> warnings_;
  testsupport::TempFolder tmp_{"sound_test"};
  const std::string dir_ = tmp_.Str();
};

}  // namespace soundtest
