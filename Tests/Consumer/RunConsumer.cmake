# Installs the framework from BUILD into a fresh prefix under WORK and builds against it, as a
# user outside the tree does: the project in PROJECT (CMake package, and its host consumerhost with
# pkg-config's flags), and the project that README's guide consists of (the guide's Hello and the
# guide's host), both ways, with the guide's own commands. Runs each host and pluginhost with the
# guide's Hello. Fails on the first step that does not work.
#   cmake -DBUILD=<dir> -DPROJECT=<dir> -DREADME=<README.md> -DWORK=<dir> -DGENERATOR=<g>
#         -DCXX=<compiler> [-DSANITIZE=<flags>] -P RunConsumer.cmake

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ConsumerSteps.cmake)

file(REMOVE_RECURSE "${WORK}")
# The guide installs into $HOME/pluginframework; HOME is a folder of this run.
set(home "${WORK}/home")
set(prefix "${home}/pluginframework")
step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE} -fno-omit-frame-pointer")
endif()

# ---- The project in PROJECT ----
step(${CMAKE_COMMAND} -S "${PROJECT}" -B "${WORK}/build" -G "${GENERATOR}" -DCMAKE_PREFIX_PATH=${prefix}
     -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}"
     "-DCMAKE_SHARED_LINKER_FLAGS=${flags}")
step(${CMAKE_COMMAND} --build "${WORK}/build")
step("${WORK}/build/consumerhost")
message(STATUS "${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "plug-in greeter: Greeter" "window: Hello from a plug-in built against the installed framework")

# Without CMake: the pkg-config file's flags compile and link the same host.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
step(${PKG_CONFIG} --cflags --libs PluginFramework)
string(STRIP "${STEP_OUTPUT}" pcflags)
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(sanflags UNIX_COMMAND "${flags}")
step(${CXX} ${sanflags} "${PROJECT}/consumerhost.cpp" -o "${WORK}/pkgconfighost" ${pcflags})
message(STATUS "pkg-config host linked")

# libxml2 and zlib are the libraries' own business: no installed header uses them, so neither their
# .pc files nor their flags are asked of a user; a static link gets them from Libs.private.
step(${PKG_CONFIG} --print-requires PluginFramework)
string(STRIP "${STEP_OUTPUT}" public_requires)
step(${PKG_CONFIG} --print-requires-private PluginFramework)
string(STRIP "${STEP_OUTPUT}" private_requires)
if(NOT public_requires STREQUAL "" OR NOT private_requires STREQUAL "")
  message(FATAL_ERROR "PluginFramework.pc requires packages: ${public_requires} ${private_requires}")
endif()
# With only the framework's own .pc file in reach, as on a machine without libxml2's development files.
step(${CMAKE_COMMAND} -E env "PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig" --unset=PKG_CONFIG_PATH
     ${PKG_CONFIG} --cflags --libs PluginFramework)
expect("${STEP_OUTPUT}" "-lPluginFramework")
step(${PKG_CONFIG} --static --libs PluginFramework)
expect("${STEP_OUTPUT}" "-lxml2" "-lz")

# The package is found by version: a release of its interface version, not another.
file(MAKE_DIRECTORY "${WORK}/versions")
file(WRITE "${WORK}/versions/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(Versions LANGUAGES CXX)
find_package(PluginFramework 0.1 REQUIRED)
message(STATUS \"found \${PluginFramework_VERSION}, interface \${PluginFramework_INTERFACE_VERSION}\")
foreach(version 0.0.1 99.0)
  find_package(PluginFramework \${version} QUIET)
  if(PluginFramework_FOUND)
    message(FATAL_ERROR \"PluginFramework \${version} was found\")
  endif()
endforeach()
")
step(${CMAKE_COMMAND} -S "${WORK}/versions" -B "${WORK}/versions/build" -DCMAKE_PREFIX_PATH=${prefix})
expect("${STEP_OUTPUT}" "found ")

# ---- README's guide ----
# The .sh blocks are the guide's commands, run as they stand.
set(guide "${WORK}/guide")
readme_guide("${README}" "${guide}" Hello.cpp Hello.rc hello.xml.in CMakeLists.txt myhost.cpp plugins.xml
             build-with-cmake.sh try-in-pluginhost.sh build-with-pkg-config.sh)

# The guide's commands say "c++" and $HOME; c++ is the compiler of this build, with its
# instrumentation, for CMake too.
file(WRITE "${WORK}/wrap/c++" "#!/bin/sh\nexec \"${CXX}\" ${flags} \"$@\"\n")
file(CHMOD "${WORK}/wrap/c++" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
set(shell ${CMAKE_COMMAND} -E env "HOME=${home}" "PATH=${WORK}/wrap:$ENV{PATH}" "CXX=${WORK}/wrap/c++"
    "CMAKE_GENERATOR=${GENERATOR}" --unset=CXXFLAGS --unset=LDFLAGS --unset=PKG_CONFIG_PATH sh -e)
set(said "hello says: Hello from my first plug-in!")

function(guide_step script)
  guide_script(${script} "${guide}" ${shell})
  set(STEP_OUTPUT "${STEP_OUTPUT}" PARENT_SCOPE)
endfunction()

guide_step(build-with-cmake.sh)
execute_process(COMMAND "${guide}/build/myhost" WORKING_DIRECTORY "${guide}" TIMEOUT 120
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the guide's host built with CMake failed (${result}):\n${out}\n${err}")
endif()
expect("${out}" "plug-in hello: Hello" "${said}")
message(STATUS "the guide's host, CMake:\n${out}")

# The guide's Hello in pluginhost: the guide has the user add it to pluginhost's plugins.xml.
file(READ "${prefix}/bin/plugins.xml" configuration)
string(REPLACE "</plugins>" "  <plugin id=\"hello\" active=\"yes\"/>\n</plugins>" configuration "${configuration}")
file(WRITE "${prefix}/bin/plugins.xml" "${configuration}")
guide_step(try-in-pluginhost.sh)
expect("${STEP_OUTPUT}" "hello.xml (hello): registered" "[hello] Hello from my first plug-in!")
message(STATUS "pluginhost with the guide's Hello, CMake:\n${STEP_OUTPUT}")

guide_step(build-with-pkg-config.sh)
expect("${STEP_OUTPUT}" "plug-in hello: Hello" "${said}")
message(STATUS "the guide's host, pkg-config:\n${STEP_OUTPUT}")

# The plug-in built with pkg-config carries its texts and icon, so pluginhost registers and runs it.
file(COPY "${guide}/build-pc/plugins/libHello.so" "${guide}/build-pc/plugins/hello.xml"
     DESTINATION "${prefix}/bin/plugins")
step("${prefix}/bin/pluginhost" check)
expect("${STEP_OUTPUT}" "hello.xml (hello): registered")
step("${prefix}/bin/pluginhost" show hello)
expect("${STEP_OUTPUT}" "Says hello.")
step("${prefix}/bin/pluginhost" run hello --seconds 3)
expect("${STEP_OUTPUT}" "[hello] Hello from my first plug-in!")
message(STATUS "pluginhost with the guide's Hello, pkg-config:\n${STEP_OUTPUT}")

# The same plug-in built by clang against the framework that GCC built: one C++ ABI and one
# standard library, so one build key, and it is registered and runs. (Not with the sanitizers,
# whose run-times differ between the two compilers.)
find_program(CLANGXX NAMES clang++-14 clang++)
if(NOT SANITIZE AND CLANGXX AND NOT CXX MATCHES "clang")
  file(MAKE_DIRECTORY "${WORK}/clang")
  step(${CLANGXX} -shared -fPIC -fvisibility=hidden -fvisibility-inlines-hidden "${guide}/Hello.cpp"
       "${guide}/build-pc/Hello.res.cpp" -o "${WORK}/clang/libHello.so" ${pcflags})
  file(COPY "${WORK}/clang/libHello.so" DESTINATION "${prefix}/bin/plugins")
  step("${prefix}/bin/pluginhost" check)
  expect("${STEP_OUTPUT}" "hello.xml (hello): registered")
  step("${prefix}/bin/pluginhost" run hello --seconds 3)
  expect("${STEP_OUTPUT}" "[hello] Hello from my first plug-in!")
  message(STATUS "pluginhost with the guide's Hello built by clang:\n${STEP_OUTPUT}")
endif()

# ---- The C interfaces: a C program through PluginFramework::Host, and README's plug-ins of the C
# plug-in interface (in C, and with the C++ layer) ----
# Each guide's script builds its plug-in with GCC and with clang and runs both builds in pluginhost.
# Not with the sanitizers: these builds name their compilers, without the instrumentation, and
# clang's sanitizer run-times are not GCC's.
if(SANITIZE)
  return()
endif()
# A C program through PluginFramework::Host: the C header and the framework's library, nothing else.
file(MAKE_DIRECTORY "${WORK}/chost")
file(WRITE "${WORK}/chost/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(CHost LANGUAGES C)
find_package(PluginFramework 0.1 REQUIRED)
add_executable(chostversion chostversion.c)
target_link_libraries(chostversion PRIVATE PluginFramework::Host)
")
file(WRITE "${WORK}/chost/chostversion.c" "#include <stdio.h>
#include <string.h>
#include \"PluginHost.h\"
int main(void) {
  printf(\"framework %s, interface %d\\n\", PluginFrameworkVersion(), PluginFrameworkInterfaceVersion());
  return strcmp(PluginFrameworkVersion(), PLUGINFRAMEWORK_VERSION_STRING) != 0;
}
")
step(${CMAKE_COMMAND} -S "${WORK}/chost" -B "${WORK}/chost/build" -G "${GENERATOR}" -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build "${WORK}/chost/build")
step("${WORK}/chost/build/chostversion")
expect("${STEP_OUTPUT}" "framework ")

add_plugins_to("${prefix}/bin/plugins.xml" helloc hellocpp)
interface_guide("${README}" "${WORK}" helloc FILES helloc.c helloc.rc helloc.xml.in CMakeLists.txt
                SCRIPTS build-with-gcc-and-clang.sh try-in-pluginhost.sh SHELL ${shell}
                OUTPUT "[helloc] Hello from a plug-in in C!" TIMES 2)
expect_times("${STEP_OUTPUT}" "helloc.xml (helloc): registered" 2)
interface_guide("${README}" "${WORK}" hellocpp FILES HelloCpp.cpp HelloCpp.rc hellocpp.xml.in CMakeLists.txt
                SCRIPTS build-with-gcc-and-clang.sh SHELL ${shell}
                OUTPUT "[hellocpp] Hello from C++ of any compiler!" TIMES 2)
