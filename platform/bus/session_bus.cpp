#include "session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace bus {
namespace {

// An address of no transport: libdbus and GDBus both fail on it without trying anything.
const char kNone[] = "disabled:";

}  // namespace

bool SessionBusExists() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && address[0]) return std::strncmp(address, kNone, sizeof kNone - 1) != 0;
  // The address both clients look for when the variable is unset.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return false;
  struct stat st;
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

void NeverAutolaunch() {
  if (!SessionBusExists()) setenv("DBUS_SESSION_BUS_ADDRESS", kNone, 1);
}

}  // namespace bus
