#pragma once
// Shared libraries opened on first use, so that a program loads at its start only what its
// first window needs, and a library it never calls is never loaded.
//
// DYNLIB_FUNCTION(soname, name), at namespace scope (never the global one), declares an
// object `name` in that namespace that calls the library's function `name` with the
// signature of its header's declaration. Unqualified calls of `name` in that namespace then
// reach it: the object hides the global declaration (and, being no function, it is not
// overloaded with it by argument-dependent lookup). `name.get()` is the function itself,
// where one is handed on as a value (a callback). Each such function is listed under its
// library, and a unit calls dynlib::Load for the library before its work: then every
// function it declared is there. A call before that opens the library and looks the
// function up itself, and throws dynlib::Missing when either cannot be found.
//
// A function is taken only from the library it is declared for, never from one that
// library depends on: the declaration names the library that really has it.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dynlib {

struct Missing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens soname (once; later calls give the same answer) and looks up every function
// listed under it; false with *error (naming the library or the first function missing)
// when one cannot be found.
bool Load(const char* soname, std::string* error = nullptr);

// The functions listed under soname so far.
std::vector<std::string> Listed(const char* soname);

// The address of the function `name` of soname; throws Missing when it cannot be found.
void* Require(const char* soname, const char* name);

// Adds name to the functions listed under soname; true. Run by static initializers,
// before main.
bool List(const char* soname, const char* name);

}  // namespace dynlib

#define DYNLIB_FUNCTION(soname, name)                                                    \
  struct name##_from_library {                                                           \
    using Function = decltype(&::name);                                                  \
    Function get() const {                                                               \
      static const Function f = reinterpret_cast<Function>(::dynlib::Require(soname, #name)); \
      return f;                                                                          \
    }                                                                                    \
    template <class... Args>                                                             \
    decltype(auto) operator()(Args&&... args) const {                                    \
      return get()(std::forward<Args>(args)...);                                         \
    }                                                                                    \
    static inline const bool listed = ::dynlib::List(soname, #name);                     \
  };                                                                                     \
  inline constexpr name##_from_library name {}
