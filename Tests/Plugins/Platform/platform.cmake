# The platform layer's own test libraries (included by Tests/Plugins/CMakeLists.txt, whose
# add_test_plugin builds them). On Windows they keep the "lib" prefix that mingw gives DLLs, so
# a test names a library the same way on both systems, with Platform::kLibrarySuffix.
include(HostTools)

# Generates the .ico files the resource scripts embed; it runs during the build, and writes them
# with the platform's .ico writer.
set(make_test_icon_sources ${CMAKE_CURRENT_LIST_DIR}/../tools/make_test_icon.cpp
  ${PROJECT_SOURCE_DIR}/Platform/src/IconFile.cpp)
if(CMAKE_CROSSCOMPILING)
  plugin_add_host_tool(make_test_icon SOURCES ${make_test_icon_sources} INCLUDES ${PROJECT_SOURCE_DIR}/Platform/src
    HOST_LINK -lz)
else()
  find_package(ZLIB REQUIRED)
  plugin_add_host_tool(make_test_icon SOURCES ${make_test_icon_sources} INCLUDES ${PROJECT_SOURCE_DIR}/Platform/src
    LIBS ZLIB::ZLIB)
endif()
set(TEST_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
function(add_test_icon file)
  add_custom_command(OUTPUT ${TEST_ICON_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TEST_ICON_DIR}
    COMMAND ${PLUGIN_HOST_TOOL_make_test_icon} ${TEST_ICON_DIR}/${file} ${ARGN}
    DEPENDS ${PLUGIN_HOST_TOOL_make_test_icon}
    VERBATIM)
endfunction()
add_test_icon(multi.ico 16:4 32:8 48:32 64:24)
add_test_icon(withpng.ico 24:8 128:png)
add_test_icon(single32.ico 32:32)

# The platform layer's own test libraries, in one folder of their own.
set(PLATFORM_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins/platform)
set(dir ${CMAKE_CURRENT_LIST_DIR})

add_test_plugin(NAME PluginTestDependency SOURCES ${dir}/Dependency.cpp RC ${dir}/Dependency.rc
  INCLUDES ${TEST_ICON_DIR} RC_DEPENDS ${TEST_ICON_DIR}/single32.ico
  OUTPUT_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
add_test_plugin(NAME PluginTestStrings SOURCES ${dir}/Strings.cpp RC ${dir}/Strings.rc
  INCLUDES ${TEST_ICON_DIR} RC_DEPENDS ${TEST_ICON_DIR}/multi.ico ${TEST_ICON_DIR}/withpng.ico
  LIBS PluginTestDependency OUTPUT_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
add_test_plugin(NAME PluginTestEntry SOURCES ${dir}/Entry.cpp RC ${dir}/Entry.rc
  OUTPUT_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
add_test_plugin(NAME PluginTestInitFail SOURCES ${dir}/InitFail.cpp OUTPUT_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
add_test_plugin(NAME PluginTestUnresolved SOURCES ${dir}/Unresolved.cpp OUTPUT_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
if(WIN32)
  # A DLL cannot be linked with an undefined symbol; what the loader finds missing instead is an
  # import that the DLL it names does not export: an import library that claims the dependency
  # library has the function.
  find_program(PLUGIN_DLLTOOL NAMES ${PLUGIN_MINGW_TARGET}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
  set(nowhere_def ${CMAKE_CURRENT_BINARY_DIR}/nowhere.def)
  set(nowhere_lib ${CMAKE_CURRENT_BINARY_DIR}/libnowhere.a)
  file(WRITE ${nowhere_def} "LIBRARY libPluginTestDependency.dll\nEXPORTS\n  PluginTestNowhereDefined\n")
  add_custom_command(OUTPUT ${nowhere_lib}
    COMMAND ${PLUGIN_DLLTOOL} -d ${nowhere_def} -l ${nowhere_lib}
    DEPENDS ${nowhere_def}
    VERBATIM)
  add_custom_target(PluginTestNowhereImports DEPENDS ${nowhere_lib})
  add_dependencies(PluginTestUnresolved PluginTestNowhereImports PluginTestDependency)
  target_link_libraries(PluginTestUnresolved PRIVATE ${nowhere_lib})
endif()

# A dependency that exists at link time only: it lives in a folder that no run path names (on
# Windows: not the importing library's folder), and it is linked by its path, so that the build
# adds no run path for it either.
add_test_plugin(NAME PluginTestGone SOURCES ${dir}/Gone.cpp OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testplugins/unreachable)
add_test_plugin(NAME PluginTestMissingDep SOURCES ${dir}/MissingDep.cpp OUTPUT_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
add_dependencies(PluginTestMissingDep PluginTestGone)
if(WIN32)
  target_link_libraries(PluginTestMissingDep PRIVATE PluginTestGone)
else()
  target_link_options(PluginTestMissingDep PRIVATE -Wl,--no-as-needed $<TARGET_FILE:PluginTestGone>)
endif()

# Language libraries libPluginTestLang<ABBREVIATION> with the system's library suffix, each
# saying which one it is in string 1.
set(PLATFORM_TEST_LANG_DIR ${CMAKE_BINARY_DIR}/testplugins/lang)
set(PLATFORM_TEST_LANG_TARGETS "")
foreach(abbreviation ENU DEU DES LOC)
  add_test_plugin(NAME PluginTestLang${abbreviation} SOURCES ${dir}/Lang.cpp RC ${dir}/Lang.rc
    RC_DEFINES ABBREVIATION=${abbreviation} OUTPUT_DIRECTORY ${PLATFORM_TEST_LANG_DIR})
  list(APPEND PLATFORM_TEST_LANG_TARGETS PluginTestLang${abbreviation})
endforeach()

# A seven-byte text file named like a library.
file(MAKE_DIRECTORY ${PLATFORM_TEST_PLUGIN_DIR})
file(WRITE ${PLATFORM_TEST_PLUGIN_DIR}/libPluginTestNotALibrary${CMAKE_SHARED_LIBRARY_SUFFIX} "garbage")

set(PLATFORM_TEST_PLUGINS PluginTestDependency PluginTestStrings PluginTestEntry PluginTestInitFail
    PluginTestUnresolved PluginTestMissingDep ${PLATFORM_TEST_LANG_TARGETS} PARENT_SCOPE)
set(PLATFORM_TEST_PLUGIN_DIR ${PLATFORM_TEST_PLUGIN_DIR} PARENT_SCOPE)
set(PLATFORM_TEST_LANG_DIR ${PLATFORM_TEST_LANG_DIR} PARENT_SCOPE)
