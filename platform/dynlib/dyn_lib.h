#pragma once
// Shared libraries opened on first use, so that a program loads at its start only what its
// first window needs, and a library it never calls is never loaded.
//
// DYNLIB_FUNCTION(soname, name), at namespace scope (never the global one), declares an
// object `name` in that namespace that calls the library's function `name` with the
// signature of its header's declaration. Unqualified calls of `name` in that namespace then
// reach it: the object hides the global declaration (and, being no function, it is not
// overloaded with it by argument-dependent lookup). The library is opened, and the function
// looked up, on the first call; a call throws dynlib::Missing when either cannot be found.
// `name.get()` is the function itself, where one is handed on as a value (a callback).
// Each such function is also listed under its library, for dynlib::Load.
#include <stdexcept>
#include <string>
#include <utility>

namespace dynlib {

struct Missing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens soname once (later calls give the same answer); false with *error when it cannot.
bool Open(const char* soname, std::string* error = nullptr);

// The address of the function (or variable) `name` of soname; throws Missing when it
// cannot be found.
void* Require(const char* soname, const char* name);

// Adds name to the symbols listed under soname; true. Run by static initializers, before
// main.
bool List(const char* soname, const char* name);

// Opens soname and looks up every symbol listed under it; false with *error (naming the
// library or the first symbol missing) when one cannot be found. After a true answer no
// call of a function declared for soname throws, so that a unit which loads its library
// before it starts its work never stops halfway.
bool Load(const char* soname, std::string* error = nullptr);

// The call of the objects below: through what their get() gives.
template <class Object>
struct CallThrough {
  template <class... Args>
  decltype(auto) operator()(Args&&... args) const {
    return static_cast<const Object&>(*this).get()(std::forward<Args>(args)...);
  }
};

}  // namespace dynlib

#define DYNLIB_FUNCTION(soname, name)                                                    \
  struct name##_from_library : ::dynlib::CallThrough<name##_from_library> {              \
    using Function = decltype(&::name);                                                  \
    Function get() const {                                                               \
      static const Function f = reinterpret_cast<Function>(::dynlib::Require(soname, #name)); \
      return f;                                                                          \
    }                                                                                    \
    static inline const bool listed = ::dynlib::List(soname, #name);                     \
  };                                                                                     \
  inline constexpr name##_from_library name {}
