// The part of the Microsoft C++ run-time that Visual Studio links statically into every module
// (its msvcrt.lib holds it) and that libwine-dev has no library for: the global operator new and
// delete over the C run-time's heap, and type_info's virtual table, which the run-time type
// information of every polymorphic class names. clang-cl.cmake compiles it into a library of the
// build tree's kit folder; a module takes from it only what it uses.
#include <stdlib.h>

extern "C" int __cdecl _callnewh(size_t size);

void* __cdecl operator new(size_t size) {
  for (;;) {
    if (void* block = malloc(size != 0 ? size : 1))
      return block;
    // Without a C++ standard library there is no std::bad_alloc to throw: when the new handler
    // cannot make room (or there is none), the process ends, as an uncaught bad_alloc would end it.
    if (_callnewh(size) == 0)
      abort();
  }
}
void* __cdecl operator new[](size_t size) { return operator new(size); }
void __cdecl operator delete(void* block) noexcept { free(block); }
void __cdecl operator delete[](void* block) noexcept { free(block); }
void __cdecl operator delete(void* block, size_t) noexcept { free(block); }
void __cdecl operator delete[](void* block, size_t) noexcept { free(block); }

// type_info as the compiler lays it out: the virtual destructor, then the run-time's data (the
// undecorated name once it is asked for, the decorated name).
class type_info {
public:
  virtual ~type_info();

private:
  mutable void* mpUndecorated = nullptr;
  char maDecorated[1] = {0};
};
type_info::~type_info() {}

// The table is written where an object is made, so one is made here, never called.
type_info* PluginKitTypeInfoTable() { return new type_info; }
