# Windows tests: GoogleTest built from the Debian source package with the cross compiler, and every
# test program run under Wine in a private prefix inside the build folder (scripts/wine-run).
set(PLUGIN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if(NOT EXISTS ${PLUGIN_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${PLUGIN_GOOGLETEST_SOURCE_DIR} (scripts/setup installs them)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLUGIN_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(PLUGIN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Private Wine prefix the tests run in")
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run --prefix ${PLUGIN_WINE_PREFIX})
endif()
# Tests are listed when ctest starts, not after each link: the build never runs a Windows program
# (it needs no Wine, and a cold prefix is made once, by the test run rather than by parallel links).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
