#pragma once
// Starting, listing and ending processes. Programs are started from an argument vector,
// never through a shell. Only processes of the calling user are ever ended.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace proc {

// What a child's descriptors 0, 1 and 2 are: descriptors of ours, or /dev/null (kNullDevice).
// It has no other descriptor.
constexpr int kNullDevice = -1;
struct ChildOptions {
  int in = kNullDevice;
  int out = kNullDevice;
  int err = kNullDevice;
  bool searchPath = false;        // argv[0] without a "/" is looked up in PATH; else it is a full path
  bool emptyEnvironment = false;  // else the caller's environment
};

// A child program, started from an argument vector (never through a shell) as the leader of a
// process group of its own, with every signal at its default and none blocked. Its end is read
// whatever the caller's signal settings: a SIGCHLD the caller ignores is set back to its
// default first, since then the system would reap the child itself and drop its status. The
// object going ends the child's group and reaps the child, unless it was reaped before.
class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // False (and *error) when the program cannot be started.
  bool Start(const std::vector<std::string>& argv, const ChildOptions& options, std::string* error);
  // The child's id (also its group's); 0 once it was reaped or before it starts.
  pid_t Pid() const { return pid_; }
  // Waits until the child ends or deadline passes; true when it ended and was reaped.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Waits for the child's end however long it takes.
  void Wait();
  // Ends the child's group at once (SIGKILL) and reaps the child.
  void End();
  // The wait status of a reaped child (as waitpid gives it).
  int Status() const { return status_; }
  // Its exit code, or -1 when a signal ended it.
  int ExitCode() const;

 private:
  bool Reaped(int options);
  pid_t pid_ = 0;
  int status_ = 0;
};

// The file `name` in the folder of the calling program's own executable, where the programs
// of this installation are found; empty when that folder cannot be read.
std::string BesideOwnExecutable(const std::string& name);

// A program of this installation that a unit starts: `name` beside our own executable, or
// the program set by its full path (tests, whose programs live elsewhere). Safe to use from
// any thread; a static one may be set at start.
class SiblingProgram {
 public:
  explicit SiblingProgram(std::string name) : name_(std::move(name)) {}
  // Empty when our own folder cannot be read.
  std::string Path();
  // An empty path goes back to the one beside our executable.
  void Set(const std::string& path);

 private:
  std::mutex lock_;
  const std::string name_;
  std::string path_;
};

// What a started program ended with: its exit code, or -1 when a signal ended it. Called
// on the thread that reaps the child, never on the caller's.
using ExitHandler = std::function<void(int exitCode)>;

// Starts argv[0] (a path, or a name looked up in PATH) as a Child with the given arguments,
// our standard output and error and no input, and returns at once; the child is reaped in the
// background, then ended is called when given. False (and *error) when the program cannot be
// started. *pid, if given, receives the child's id.
bool Start(const std::vector<std::string>& argv, std::string* error = nullptr, pid_t* pid = nullptr,
           ExitHandler ended = {});

// Opens a file or URL with the desktop's default handler (xdg-open); ended as for Start.
// The opener ends with 3 when it found no program for the target (no browser installed).
bool OpenWithDesktop(const std::string& fileOrUrl, std::string* error = nullptr, ExitHandler ended = {});

struct ProcessInfo {
  pid_t pid = 0;
  std::string exe;  // path of the executable (/proc/<pid>/exe); empty when unreadable
  uid_t uid = 0;    // real user id
};

// The running processes in the order /proc lists them. Processes whose details cannot be
// read (they ended meanwhile) are left out.
std::vector<ProcessInfo> ListProcesses();

// Last component of an executable path, without the " (deleted)" mark that the system
// adds once the file was replaced.
std::string ExecutableBaseName(const std::string& exePath);

// Ends, at once, every other process of the calling user whose executable is the file
// `name` in the folder of the calling process's own executable (also when that file has
// been replaced since it started). A program of the same name elsewhere, another
// installation's, is left alone. An empty name, or one with a "/", ends nothing. Returns
// how many were ended.
int EndOthersNamed(const std::string& name);

// EndOthersNamed(name), then ends the calling process with exit code 0 when its own
// executable has that name; returns (having ended only the others) when it has not.
void EndOthersThenSelf(const std::string& name);

}  // namespace proc
