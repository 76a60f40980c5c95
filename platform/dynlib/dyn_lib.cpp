#include "dyn_lib.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <vector>

namespace dynlib {
namespace {

struct Opened {
  void* handle = nullptr;
  std::string error;
};

std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The symbols listed under each library.
std::map<std::string, std::vector<const char*>>& Listed() {
  static auto* listed = new std::map<std::string, std::vector<const char*>>;
  return *listed;
}

// Every library asked for, opened or not. Never destroyed: a thread may still call into a
// library while the program ends.
const Opened& Get(const char* soname) {
  static auto* libraries = new std::map<std::string, Opened>;
  std::lock_guard<std::mutex> guard(Lock());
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

// The address of name in soname, or null with *error.
void* Find(const char* soname, const char* name, std::string* error) {
  const Opened& lib = Get(soname);
  if (!lib.handle) {
    *error = lib.error;
    return nullptr;
  }
  void* f = dlsym(lib.handle, name);
  if (!f) *error = std::string("no ") + name + " in " + soname;
  return f;
}

}  // namespace

bool Open(const char* soname, std::string* error) {
  const Opened& lib = Get(soname);
  if (!lib.handle && error) *error = lib.error;
  return lib.handle != nullptr;
}

void* Require(const char* soname, const char* name) {
  std::string error;
  void* f = Find(soname, name, &error);
  if (!f) throw Missing(error);
  return f;
}

bool List(const char* soname, const char* name) {
  std::lock_guard<std::mutex> guard(Lock());
  Listed()[soname].push_back(name);
  return true;
}

bool Load(const char* soname, std::string* error) {
  std::string why;
  if (!Open(soname, &why)) {
    if (error) *error = why;
    return false;
  }
  std::vector<const char*> names;
  {
    std::lock_guard<std::mutex> guard(Lock());
    names = Listed()[soname];
  }
  for (const char* name : names) {
    if (!Find(soname, name, &why)) {
      if (error) *error = why;
      return false;
    }
  }
  return true;
}

}  // namespace dynlib
