# Cross build for 64-bit Windows with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix).
# The posix thread model is the one with std::mutex, std::thread and std::condition_variable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLUGIN_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLUGIN_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLUGIN_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${PLUGIN_MINGW_TARGET}-windres)

# Libraries, headers and packages come from the mingw-w64 tree only, never from the build machine;
# programs (compilers, code generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PLUGIN_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
