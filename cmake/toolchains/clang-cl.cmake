# Cross build for 64-bit Windows in the Microsoft ABI, as a Visual Studio project builds: clang-cl 14
# (the compiler with cl.exe's options) and lld-link 14 (link.exe's), llvm-rc as rc.exe, llvm-lib
# as lib.exe. Debian's libwine-dev stands in for the Windows SDK and the Microsoft C run-time: the
# system headers and the C run-time's headers, the import libraries, and the run-time start-up
# code (libucrtbase.a carries mainCRTStartup, libwinecrt0.a DllMainCRTStartup and _fltused).
#
# Where this machine differs from Visual Studio, and what the file does about it:
#  - There is no libcmt.lib, msvcrt.lib, msvcrtd.lib or oldnames.lib, which /MD and /MDd name in
#    every object: nothing is linked by default (/nodefaultlib), the run-time is given by name, the
#    release ucrtbase.dll for every configuration (there is no debug run-time DLL here).
#  - The run-time is the DLL one, as CMake chooses by default: /MD, and /MDd for Debug, define
#    _DLL (and _DEBUG) as with Visual Studio.
#  - No library defines __security_cookie: buffer security checks are off (/GS-).
#  - The start-up code is named (/entry) rather than found, and runs no C++ static constructors:
#    a C++ object at namespace scope with a dynamic initialiser is never constructed here.
#  - The import libraries keep their file names (libkernel32.a): a folder of links gives them the
#    kit's names (kernel32.lib), so target_link_libraries(app PRIVATE comctl32) works as with the
#    kit.
#  - The static part of the C++ run-time (operator new and delete, type_info's virtual table) is
#    in no library: clang-cl-cxxruntime.cpp, beside this file, is compiled into one. There is no
#    C++ standard library for this target (no <new>, no <exception>, no <string>).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(PLUGIN_CLANG_CL_TARGET x86_64-pc-windows-msvc)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET ${PLUGIN_CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${PLUGIN_CLANG_CL_TARGET})
set(CMAKE_LINKER lld-link-14)
set(CMAKE_AR llvm-lib-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)

set(PLUGIN_CLANG_CL_SDK_INCLUDE /usr/include/wine/wine)
set(PLUGIN_CLANG_CL_SDK_LIB /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
if(NOT EXISTS ${PLUGIN_CLANG_CL_SDK_LIB}/libucrtbase.a OR NOT EXISTS ${PLUGIN_CLANG_CL_SDK_INCLUDE}/windows/windows.h)
  message(FATAL_ERROR "clang-cl tool chain: libwine-dev's headers and libraries are missing (scripts/setup --windows)")
endif()

# The kit's library names, as links into libwine-dev's folder; made once per build tree and handed
# to the compiler checks, which run in folders of their own.
if(NOT PLUGIN_CLANG_CL_KIT_LIB)
  set(PLUGIN_CLANG_CL_KIT_LIB ${CMAKE_BINARY_DIR}/clang-cl-kit)
  file(GLOB _plugin_kit_archives ${PLUGIN_CLANG_CL_SDK_LIB}/lib*.a)
  file(MAKE_DIRECTORY ${PLUGIN_CLANG_CL_KIT_LIB})
  foreach(archive IN LISTS _plugin_kit_archives)
    get_filename_component(name ${archive} NAME)
    string(REGEX REPLACE "^lib(.*)\\.a$" "\\1.lib" name ${name})
    if(NOT EXISTS ${PLUGIN_CLANG_CL_KIT_LIB}/${name})
      file(CREATE_LINK ${archive} ${PLUGIN_CLANG_CL_KIT_LIB}/${name} SYMBOLIC)
    endif()
  endforeach()
  set(_plugin_kit_cxx ${PLUGIN_CLANG_CL_KIT_LIB}/clang-cl-cxxruntime)
  foreach(command
      "${CMAKE_CXX_COMPILER};--target=${PLUGIN_CLANG_CL_TARGET};/nologo;/c;/O2;/GS-;/GR-;/MD;/imsvc;${PLUGIN_CLANG_CL_SDK_INCLUDE}/msvcrt;/imsvc;${PLUGIN_CLANG_CL_SDK_INCLUDE}/windows;/Fo${_plugin_kit_cxx}.obj;--;${CMAKE_CURRENT_LIST_DIR}/clang-cl-cxxruntime.cpp"
      "${CMAKE_AR};/nologo;/out:${_plugin_kit_cxx}.lib;${_plugin_kit_cxx}.obj")
    execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "clang-cl tool chain: the C++ run-time's static part did not build:\n${output}")
    endif()
  endforeach()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLUGIN_CLANG_CL_KIT_LIB)

# The kit's headers are system headers (/imsvc, as the INCLUDE variable gives them to cl.exe): their
# warnings are not the project's.
# WINE_UNICODE_NATIVE makes WCHAR the compiler's 16-bit wchar_t, as the Windows SDK has it (C++
# would get char16_t otherwise, and L"..." would not be a WCHAR string).
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_INIT
      "/imsvc ${PLUGIN_CLANG_CL_SDK_INCLUDE}/msvcrt /imsvc ${PLUGIN_CLANG_CL_SDK_INCLUDE}/windows /GS- /DWINE_UNICODE_NATIVE")
endforeach()
# For clang, winnt.h defines _InterlockedCompareExchange128 inline, which clang's C++ refuses as the
# definition of one of its built-in functions: the definition gets a name of its own.
string(APPEND CMAKE_CXX_FLAGS_INIT " /D_InterlockedCompareExchange128=PluginKit_InterlockedCompareExchange128")
set(CMAKE_RC_FLAGS_INIT "/I ${PLUGIN_CLANG_CL_SDK_INCLUDE}/windows /I ${PLUGIN_CLANG_CL_SDK_INCLUDE}/msvcrt")

# In place of the default libraries: the C run-time (ucrtbase.dll with its start-up code) and the
# C++ run-time's static part; a module takes from these archives only what it uses. They are link
# options rather than standard libraries, so the compiler checks link them too.
set(_plugin_kit_link "/libpath:${PLUGIN_CLANG_CL_KIT_LIB} /nodefaultlib /manifest:no clang-cl-cxxruntime.lib ucrtbase.lib winecrt0.lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_plugin_kit_link} /entry:mainCRTStartup")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_plugin_kit_link} /entry:DllMainCRTStartup")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_plugin_kit_link} /entry:DllMainCRTStartup")

# Libraries and headers of the target come from the kit only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${PLUGIN_CLANG_CL_KIT_LIB} ${PLUGIN_CLANG_CL_SDK_INCLUDE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
