// An update killed at every step (while staging, backing up, committing, between any two
// renames, while undoing, while repairing), and the next start's repair: the installation
// is then byte for byte the whole old one or the whole new one, its version with it, with
// no leftover of the attempt and the user's own files untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "rar_extract.h"
#include "rar_writer.h"
#include "release_archives.h"
#include "test_support.h"
#include "update_commit.h"

namespace fs = std::filesystem;
using extract::Step;
using releasearchives::Snapshot;
using rarwriter::File;

namespace {

void WriteBytes(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  testsupport::WriteBytes(p, data);
}

// Runs body in a child process; true when the hook killed it, false when it ran to its end.
bool KilledInChild(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "no child";
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
  }
  return WIFSIGNALED(status);
}

// A hook that kills the process at its n-th call (0: never), and fails the first replace
// of failRel when given.
extract::StepHook KillAt(int n, const std::string& failRel = "") {
  auto calls = std::make_shared<int>(0);
  auto failed = std::make_shared<bool>(false);
  return [=](Step step, const std::string& rel) {
    if (++*calls == n) raise(SIGKILL);
    if (step == Step::kReplace && rel == failRel && !*failed) return *failed = true;
    return false;
  };
}

class UpdateRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory-backed where there is such a folder: the hundreds of updates run here flush
    // every file, which a disk makes slow.
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/update_repair_XXXXXX" : "/tmp/update_repair_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    install_ = root_ / "install";
    archive_ = root_ / "update.rar";
    WriteBytes(archive_, rarwriter::Rar4({File("smsdesk", "new smsdesk"), File("Aptrove", "new Aptrove"),
                                          File("Vexmora\\Vexorin", "new Vexorin"), File("Vexmora\\wta", "new wta"),
                                          File("phrase\\common.txt", "new phrases"),
                                          File("picture\\skin\\a.bmp", "new picture"),
                                          File("readme.txt", std::string(70000, 'r'))}));
  }
  void TearDown() override { fs::remove_all(root_); }

  // Version 6.8 with the user's address book, phrases and settings beside the programs.
  void OldInstallation() {
    fs::remove_all(install_);
    WriteBytes(install_ / "Notice_info.ini", "[Notice_info]\r\nVersion=6.8\r\nNotice=n1\r\n\r\n");
    WriteBytes(install_ / "smsdesk", "old smsdesk");
    fs::permissions(install_ / "smsdesk", fs::perms(0755));
    WriteBytes(install_ / "Aptrove", "old Aptrove");
    WriteBytes(install_ / "Vexmora" / "Vexorin", "old Vexorin");
    WriteBytes(install_ / "phrase" / "common.txt", "old phrases");
    WriteBytes(install_ / "phrase" / "mine.txt", "the user's phrases");
    WriteBytes(install_ / "address.db", "the user's address book");
    WriteBytes(install_ / "Company_Info.ini", "[showNotic]\r\nboo=hide\r\n");
  }

  extract::Options Update(const extract::StepHook& hook) const {
    extract::Options o;
    o.programs = {"smsdesk", "Aptrove", "Vexmora/Vexorin", "Vexmora/wta"};
    o.alongside = {{"Notice_info.ini", "[Notice_info]\r\nVersion=7.0\r\nNotice=n1\r\n\r\n"}};
    o.failStep = hook;
    return o;
  }

  // Extracts in a child that the hook may kill; true when it was killed.
  bool KilledUpdate(const extract::StepHook& hook) {
    return KilledInChild([&] {
      extract::Result r = extract::ExtractRar(archive_.string(), install_.string(), Update(hook));
      _exit(r.ok ? 0 : 3);  // a failed update is judged by the tree it leaves
    });
  }

  fs::path root_, install_, archive_;
};

TEST_F(UpdateRepairTest, KilledAtAnyStepTheNextStartLeavesAWholeInstallation) {
  OldInstallation();
  const auto before = Snapshot(install_);
  extract::Result r = extract::ExtractRar(archive_.string(), install_.string(), Update({}));
  ASSERT_TRUE(r.ok) << r.error;
  const auto after = Snapshot(install_);
  ASSERT_NE(before, after);
  EXPECT_EQ(after.at("Notice_info.ini"), "420:file:[Notice_info]\r\nVersion=7.0\r\nNotice=n1\r\n\r\n");
  EXPECT_EQ(after.at("phrase/mine.txt"), before.at("phrase/mine.txt"));

  // A replace failing midway is undone by the update itself, or by the repair when the
  // undoing is killed too.
  for (const char* failRel : {"", "phrase/common.txt"}) {
    int olds = 0, news = 0, n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string("killed at step ") + std::to_string(n) + " failing " + failRel);
      OldInstallation();
      const bool killed = KilledUpdate(KillAt(n, failRel));
      extract::RepairResult repair = extract::RepairUpdate(install_.string());
      EXPECT_TRUE(repair.ok) << repair.error;
      const auto now = Snapshot(install_);
      EXPECT_TRUE(now == before || now == after);
      olds += now == before;
      news += now == after;
      if (!killed) {
        EXPECT_EQ(now, *failRel ? before : after);
        break;
      }
    }
    EXPECT_GT(n, 20) << "every file staged, backed up and replaced is a step";
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, *failRel ? 0 : 1);
  }
}

// The repair itself killed at each of its steps, then run again at the next start.
TEST_F(UpdateRepairTest, KilledRepairIsRepairedAgain) {
  OldInstallation();
  const auto before = Snapshot(install_);
  ASSERT_TRUE(extract::ExtractRar(archive_.string(), install_.string(), Update({})).ok);
  const auto after = Snapshot(install_);
  int repairs = 0;
  // Kill points of the update after its commit (forwards) and while it undoes a failure.
  for (const char* failRel : {"", "Vexmora/wta"}) {
    for (int n = 1;; ++n) {
      OldInstallation();
      if (!KilledUpdate(KillAt(n, failRel))) break;
      // Without a record the repair only removes the staging folder: shown above.
      bool recorded = false;
      for (const auto& e : fs::recursive_directory_iterator(install_)) {
        const std::string name = e.path().filename().string();
        recorded = recorded || name == "commit" || name == "undo";
      }
      if (!recorded) continue;
      const fs::path killedState = root_ / "killed";
      fs::remove_all(killedState);
      fs::copy(install_, killedState, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      for (int m = 1;; ++m) {
        SCOPED_TRACE(std::string("update killed at ") + std::to_string(n) + ", repair at " + std::to_string(m));
        fs::remove_all(install_);
        fs::copy(killedState, install_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const bool killed = KilledInChild([&] { extract::RepairUpdate(install_.string(), false, KillAt(m)); });
        ++repairs;
        extract::RepairResult again = extract::RepairUpdate(install_.string());
        EXPECT_TRUE(again.ok) << again.error;
        const auto now = Snapshot(install_);
        EXPECT_TRUE(now == before || now == after);
        if (!killed) break;
      }
    }
  }
  EXPECT_GT(repairs, 30);
}

// Leftovers of a download and of a staging that never committed go; the installation's
// own files, a link that looks like a staging folder and what it leads to stay. While
// an updater holds the lock the repair waits for another start.
TEST_F(UpdateRepairTest, LeftoversGoAndNothingElse) {
  OldInstallation();
  const auto before = Snapshot(install_);
  WriteBytes(root_ / "outside" / "keep.txt", "outside");
  WriteBytes(install_ / ".download-Ab12Cd", std::string(5000, 'p'));
  WriteBytes(install_ / ".staging-Xy34Zw" / "new" / "smsdesk", "half a new smsdesk");
  WriteBytes(install_ / ".staging-Xy34Zw" / "commit.tmp", "update rec");
  fs::create_directory_symlink(root_ / "outside", install_ / ".staging-link");
  auto withLeftovers = Snapshot(install_);
  {
    extract::UpdateLock updater;
    ASSERT_TRUE(updater.TryLock(install_.string()));
    extract::UpdateLock second;
    EXPECT_FALSE(second.TryLock(install_.string()));
    extract::RepairResult busy = extract::RepairUpdate(install_.string());
    EXPECT_TRUE(busy.ok);
    EXPECT_EQ(Snapshot(install_), withLeftovers);
  }
  extract::RepairResult r = extract::RepairUpdate(install_.string());
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.undone.size(), 1u);
  EXPECT_TRUE(fs::is_symlink(install_ / ".staging-link"));
  fs::remove(install_ / ".staging-link");
  EXPECT_EQ(Snapshot(install_), before);
  EXPECT_EQ(releasearchives::Snapshot(root_ / "outside").size(), 1u);
}

// A record that is damaged (not one the update wrote) is left alone with its staging
// folder, and the repair says so.
TEST_F(UpdateRepairTest, DamagedRecordIsLeftAlone) {
  OldInstallation();
  WriteBytes(install_ / ".staging-Qr56St" / "old" / "0", "old smsdesk");
  WriteBytes(install_ / ".staging-Qr56St" / "commit", "update record 1\nF 1 7 smsdesk\nE 00000000\n");
  const auto before = Snapshot(install_);
  extract::RepairResult r = extract::RepairUpdate(install_.string());
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("unreadable update record"), std::string::npos) << r.error;
  EXPECT_EQ(Snapshot(install_), before);
}

}  // namespace
