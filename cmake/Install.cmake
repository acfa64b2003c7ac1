# What "cmake --install" lays out besides the libraries, headers and tools that their own folders
# install: the CMake package (imported targets PluginFramework::Framework,
# PluginFramework::Platform, PluginFramework::Host, PluginFramework::PluginInterface and
# PluginFramework::plugin-icon, the plug-in build function, the icon tool's source for cross
# builds), and a pkg-config file for Linux, for Windows the tool chain files (mingw-w64's, which
# the framework is built with, and clang-cl's for projects of the Microsoft ABI).
include(CMakePackageConfigHelpers)

set(PLUGIN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/PluginFramework)

# Imported names that match the aliases the project itself links to.
set_target_properties(PluginFramework PROPERTIES EXPORT_NAME Framework)
set_target_properties(PluginPlatform PROPERTIES EXPORT_NAME Platform)

install(EXPORT PluginFrameworkTargets NAMESPACE PluginFramework:: DESTINATION ${PLUGIN_PACKAGE_DIR})

# The files in bin/ that a Windows host needs beside it at run time besides the framework's and
# the platform's DLLs: the satellites, loaded by name, the GCC run-time and the probe program,
# which the framework starts from its own folder (PluginFrameworkConfig.cmake gives them to
# $<TARGET_RUNTIME_DLLS:...>, so one copy step puts everything in place).
set(PLUGIN_PACKAGE_RUNTIME_DLLS "")
if(WIN32)
  foreach(satellite PluginFrameworkENU PluginFrameworkDEU)
    get_target_property(name ${satellite} OUTPUT_NAME)
    list(APPEND PLUGIN_PACKAGE_RUNTIME_DLLS ${name}${CMAKE_SHARED_MODULE_SUFFIX})
  endforeach()
  foreach(dll IN LISTS PLUGIN_MINGW_RUNTIME_DLLS)
    get_filename_component(name ${dll} NAME)
    list(APPEND PLUGIN_PACKAGE_RUNTIME_DLLS ${name})
  endforeach()
  list(APPEND PLUGIN_PACKAGE_RUNTIME_DLLS PluginProbe${CMAKE_EXECUTABLE_SUFFIX})
endif()
# The compiler the framework was built with and its C++ ABI, which plug-ins of AbstractPlugin
# must share (plugin_framework_add_plugin checks).
include(PluginFrameworkSDK)
_plugin_framework_cxx_abi(PLUGIN_PACKAGE_CXX_ABI)
set(PLUGIN_PACKAGE_CXX_COMPILER "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PluginFrameworkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/PluginFrameworkConfig.cmake INSTALL_DESTINATION ${PLUGIN_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
# Compatible are the releases of one interface version (the top CMakeLists.txt sets it).
configure_file(${CMAKE_CURRENT_LIST_DIR}/PluginFrameworkConfigVersion.cmake.in
  ${CMAKE_BINARY_DIR}/PluginFrameworkConfigVersion.cmake @ONLY)
install(FILES
  ${CMAKE_BINARY_DIR}/PluginFrameworkConfig.cmake
  ${CMAKE_BINARY_DIR}/PluginFrameworkConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/PluginFrameworkSDK.cmake
  ${CMAKE_CURRENT_LIST_DIR}/PluginResources.cmake
  ${CMAKE_CURRENT_LIST_DIR}/HostTools.cmake
  DESTINATION ${PLUGIN_PACKAGE_DIR})
# The icon tool's sources: a cross build of plug-ins compiles them for its build machine.
install(FILES ${PROJECT_SOURCE_DIR}/Tools/PluginIcon.cpp ${PROJECT_SOURCE_DIR}/Platform/src/IconFile.cpp
  ${PROJECT_SOURCE_DIR}/Platform/src/IconFile.h DESTINATION ${PLUGIN_PACKAGE_DIR})

# No pkg-config file for Windows: builds there go through the CMake package (which the Windows
# consumer test covers); the file's flags, its libxml2 and zlib and plugin-rc are Linux's. A cross
# build of a user's project takes the tool chain the framework was built with, from the package.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64.cmake ${PROJECT_SOURCE_DIR}/cmake/toolchains/clang-cl.cmake
          ${PROJECT_SOURCE_DIR}/cmake/toolchains/clang-cl-cxxruntime.cpp
          DESTINATION ${PLUGIN_PACKAGE_DIR})
  return()
endif()

# The prefix is found from the file's own place, so the package can be installed anywhere.
file(RELATIVE_PATH PLUGIN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PLUGIN_PC_TO_PREFIX "${PLUGIN_PC_TO_PREFIX}")
# The plug-in flags of plugin_framework_plugin_settings, for the compiler that built the framework:
# clang makes no unique symbols and knows no switch for them.
set(PLUGIN_PC_PLUGIN_CFLAGS "-fPIC -fvisibility=hidden -fvisibility-inlines-hidden")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(APPEND PLUGIN_PC_PLUGIN_CFLAGS " -fno-gnu-unique")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/PluginFramework.pc.in ${CMAKE_BINARY_DIR}/PluginFramework.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/PluginFramework.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
