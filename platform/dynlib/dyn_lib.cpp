#include "dyn_lib.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace dynlib {
namespace {

struct Opened {
  void* handle = nullptr;
  std::string error;
};

// Every library asked for, opened or not. Never destroyed: a thread may still call into a
// library while the program ends.
const Opened& Get(const char* soname) {
  static auto* lock = new std::mutex;
  static auto* libraries = new std::map<std::string, Opened>;
  std::lock_guard<std::mutex> guard(*lock);
  auto [it, added] = libraries->try_emplace(soname);
  if (added) {
    it->second.handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!it->second.handle) {
      const char* why = dlerror();
      it->second.error = std::string("cannot load ") + soname + (why ? std::string(": ") + why : std::string());
    }
  }
  return it->second;
}

}  // namespace

bool Open(const char* soname, std::string* error) {
  const Opened& lib = Get(soname);
  if (!lib.handle && error) *error = lib.error;
  return lib.handle != nullptr;
}

void* Require(const char* soname, const char* name) {
  const Opened& lib = Get(soname);
  if (!lib.handle) throw Missing(lib.error);
  void* f = dlsym(lib.handle, name);
  if (!f) throw Missing(std::string("no ") + name + " in " + soname);
  return f;
}

}  // namespace dynlib
