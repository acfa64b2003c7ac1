#ifndef PLUGINFRAMEWORK_PLUGIN_BUILD_KEY_H
#define PLUGINFRAMEWORK_PLUGIN_BUILD_KEY_H
/* What a plug-in library was built with, as discovery and the load read it before they create any
   object of the library: the framework's interface version and a build key that names what
   decides the layout of the plug-in object and who allocates it. The framework computes its own
   key from this same header, so the two agree exactly when the layouts agree: the C++ ABI (not
   the compiler: GCC and clang share one), the standard library and its ABI, pointer and wchar_t
   sizes, and on Windows the C run-time. PLUGIN_IMPLEMENT_FACTORY (PluginSDK.h) exports it; a
   library that writes its factory by hand writes PLUGIN_IMPLEMENT_BUILD_INFO beside it. C and
   C++. */

#include "FrameworkExport.h"
#include "PluginFrameworkVersion.h"

/* The headers that define the standard library's and the run-time's own macros. */
#ifdef __cplusplus
#include <cstdlib>
#else
#include <stdlib.h>
#endif

#define PLUGIN_BUILD_KEY_STRING2(x) #x
#define PLUGIN_BUILD_KEY_STRING(x) PLUGIN_BUILD_KEY_STRING2(x)

#if defined(_MSC_VER)
#define PLUGIN_BUILD_KEY_CXXABI "Microsoft C++ ABI"
#else
#define PLUGIN_BUILD_KEY_CXXABI "Itanium C++ ABI"
#endif

#if defined(__GLIBCXX__)
#if defined(_GLIBCXX_DEBUG)
#define PLUGIN_BUILD_KEY_DEBUG " in debug mode"
#else
#define PLUGIN_BUILD_KEY_DEBUG ""
#endif
#if _GLIBCXX_USE_CXX11_ABI
#define PLUGIN_BUILD_KEY_STDLIB "libstdc++ with the C++11 string and list ABI" PLUGIN_BUILD_KEY_DEBUG
#else
#define PLUGIN_BUILD_KEY_STDLIB "libstdc++ with the old string and list ABI" PLUGIN_BUILD_KEY_DEBUG
#endif
#elif defined(_LIBCPP_VERSION)
#define PLUGIN_BUILD_KEY_STDLIB "libc++ ABI " PLUGIN_BUILD_KEY_STRING(_LIBCPP_ABI_VERSION)
#elif defined(_MSVC_STL_VERSION) || defined(_CPPLIB_VER)
#define PLUGIN_BUILD_KEY_STDLIB "Microsoft STL at iterator debug level " PLUGIN_BUILD_KEY_STRING(_ITERATOR_DEBUG_LEVEL)
#elif defined(__cplusplus)
#define PLUGIN_BUILD_KEY_STDLIB "an unknown C++ standard library"
#else
#define PLUGIN_BUILD_KEY_STDLIB "no C++ standard library"
#endif

#if defined(_WIN64) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8)
#define PLUGIN_BUILD_KEY_POINTER "64-bit pointers"
#elif defined(_WIN32) || (defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4)
#define PLUGIN_BUILD_KEY_POINTER "32-bit pointers"
#else
#define PLUGIN_BUILD_KEY_POINTER "pointers of unknown size"
#endif

#if defined(_MSC_VER) || (defined(__SIZEOF_WCHAR_T__) && __SIZEOF_WCHAR_T__ == 2)
#define PLUGIN_BUILD_KEY_WCHAR "2-byte wchar_t"
#elif defined(__SIZEOF_WCHAR_T__) && __SIZEOF_WCHAR_T__ == 4
#define PLUGIN_BUILD_KEY_WCHAR "4-byte wchar_t"
#else
#define PLUGIN_BUILD_KEY_WCHAR "wchar_t of unknown size"
#endif

/* Who allocates: a plug-in's objects are freed by the framework's run-time and the other way
   round. */
#if defined(_MSC_VER)
#if defined(_DLL) && defined(_DEBUG)
#define PLUGIN_BUILD_KEY_RUNTIME ", debug DLL C run-time"
#elif defined(_DLL)
#define PLUGIN_BUILD_KEY_RUNTIME ", DLL C run-time"
#elif defined(_DEBUG)
#define PLUGIN_BUILD_KEY_RUNTIME ", debug static C run-time"
#else
#define PLUGIN_BUILD_KEY_RUNTIME ", static C run-time"
#endif
#elif defined(_WIN32) && defined(_UCRT)
#define PLUGIN_BUILD_KEY_RUNTIME ", UCRT C run-time"
#elif defined(_WIN32)
#define PLUGIN_BUILD_KEY_RUNTIME ", MSVCRT C run-time"
#else
#define PLUGIN_BUILD_KEY_RUNTIME ""
#endif

#if defined(__USING_SJLJ_EXCEPTIONS__)
#define PLUGIN_BUILD_KEY_EXCEPTIONS ", setjmp/longjmp exceptions"
#else
#define PLUGIN_BUILD_KEY_EXCEPTIONS ""
#endif

#define PLUGINFRAMEWORK_BUILD_KEY                                                             \
  PLUGIN_BUILD_KEY_CXXABI ", " PLUGIN_BUILD_KEY_STDLIB ", " PLUGIN_BUILD_KEY_POINTER ", " \
      PLUGIN_BUILD_KEY_WCHAR PLUGIN_BUILD_KEY_RUNTIME PLUGIN_BUILD_KEY_EXCEPTIONS

/* Room for a key; a longer one does not compile. */
#define PLUGIN_BUILD_KEY_CAPACITY 192

/* The exported record. Its first two fields keep their place in every interface version. */
typedef struct PluginBuildInfo {
  unsigned int mnSize;
  unsigned int mnInterfaceVersion;
  char msBuildKey[PLUGIN_BUILD_KEY_CAPACITY];
} PluginBuildInfo;

/* The record's exported name, for GetProcAddress. */
#define PLUGIN_BUILD_INFO_EXPORT "PluginFrameworkBuildInfo"

#ifdef __cplusplus
#define PLUGIN_BUILD_INFO_LINKAGE extern "C"
#else
#define PLUGIN_BUILD_INFO_LINKAGE
#endif

/* Defines and exports the record with what this translation unit is compiled with. */
#define PLUGIN_IMPLEMENT_BUILD_INFO                                                      \
  PLUGIN_BUILD_INFO_LINKAGE PLUGINFRAMEWORK_PLUGIN_EXPORT const PluginBuildInfo          \
      PluginFrameworkBuildInfo = {sizeof(PluginBuildInfo), PLUGINFRAMEWORK_INTERFACE_VERSION, \
                                  PLUGINFRAMEWORK_BUILD_KEY};

#endif
