#pragma once
// Starting, listing and ending processes. Programs are started from an argument vector,
// never through a shell. Only processes of the calling user are ever ended.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace proc {

// What a started program ended with: its exit code, or -1 when a signal ended it. Called
// on the thread that reaps the child, never on the caller's.
using ExitHandler = std::function<void(int exitCode)>;

// Starts argv[0] (a path, or a name looked up in PATH) with the given arguments and
// returns at once; the child is reaped in the background, then ended is called when given.
// False (and *error) when the program cannot be started. *pid, if given, receives the
// child's id.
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
