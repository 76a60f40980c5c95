#include "dyn_lib.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>

namespace dynlib {
namespace {

struct Opened {
  void* handle = nullptr;
  link_map* map = nullptr;  // the library itself, among those it brought
  std::string error;
};

std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// The functions listed under each library.
std::map<std::string, std::vector<std::string>>& Lists() {
  static auto* lists = new std::map<std::string, std::vector<std::string>>;
  return *lists;
}

// Every library asked for, opened or not. Never destroyed: a thread may still call into a
// library while the program ends.
const Opened& Get(const char* soname) {
  static auto* libraries = new std::map<std::string, Opened>;
  std::lock_guard<std::mutex> guard(Lock());
  auto [it, added] = libraries->try_emplace(soname);
  Opened& lib = it->second;
  if (added) {
    lib.handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle || dlinfo(lib.handle, RTLD_DI_LINKMAP, &lib.map) != 0) {
      const char* why = dlerror();
      lib.error = std::string("cannot load ") + soname + (why ? std::string(": ") + why : std::string());
      lib.handle = nullptr;
    }
  }
  return lib;
}

// The address of name in soname itself, or null with *error. dlsym also finds what the
// library's own dependencies define; that is not the library's.
void* Find(const char* soname, const char* name, std::string* error) {
  const Opened& lib = Get(soname);
  if (!lib.handle) {
    *error = lib.error;
    return nullptr;
  }
  void* f = dlsym(lib.handle, name);
  Dl_info info;
  link_map* owner = nullptr;
  if (!f || !dladdr1(f, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != lib.map) {
    *error = std::string("no ") + name + " in " + soname;
    return nullptr;
  }
  return f;
}

}  // namespace

bool Load(const char* soname, std::string* error) {
  std::string why;
  const Opened& lib = Get(soname);
  bool loaded = lib.handle != nullptr;
  if (!loaded) why = lib.error;
  for (const std::string& name : Listed(soname))
    if (loaded && !Find(soname, name.c_str(), &why)) loaded = false;
  if (!loaded && error) *error = why;
  return loaded;
}

std::vector<std::string> Listed(const char* soname) {
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Lists().find(soname);
  return it == Lists().end() ? std::vector<std::string>() : it->second;
}

void* Require(const char* soname, const char* name) {
  std::string error;
  void* f = Find(soname, name, &error);
  if (!f) throw Missing(error);
  return f;
}

bool List(const char* soname, const char* name) {
  std::lock_guard<std::mutex> guard(Lock());
  Lists()[soname].push_back(name);
  return true;
}

}  // namespace dynlib
