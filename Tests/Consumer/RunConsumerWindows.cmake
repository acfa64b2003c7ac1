# The Windows form of RunConsumer.cmake: installs the framework's Windows build from BUILD with
# --strip into a fresh prefix under WORK (the GCC run-time's DLLs, RUNTIME_DLLS, must come out
# smaller and still run), and builds against it with the tool chain file the install carries:
#  - the project in PROJECT (CMake package, plugin_framework_add_plugin with its resource script
#    and descriptor template), whose host runs under Wine with the prefix's bin/ on WINEPATH;
#  - README's guide: the guide's Hello and host as for Linux, built and run by the Windows scripts
#    (build-for-windows.sh, run-with-wine.sh), with `wine` being scripts/wine-run;
#  - README's C host (the block that begins "/* chost.c"), compiled by the mingw-w64 C compiler as
#    C99 with -pedantic -Werror against the install's import library, run in a copy of the
#    install's bin/ with the samples, and README's C++ host that keeps its own windows
#    (attachhost.cpp), compiled by the mingw-w64 C++ compiler;
#  - README's C host once more, through find_package's PluginFramework::Host, by README's script
#    with the clang-cl tool chain file the install carries, in Debug and Release;
#  - README's plug-ins of the C plug-in interface (in C, and with the C++ layer), built with
#    mingw-w64 and with clang-cl by their guides' scripts and run in pluginhost.exe; the guide's
#    Hello, a plug-in of AbstractPlugin, refused for clang-cl by plugin_framework_add_plugin;
#  - the exit statuses README gives for pluginhost, as a Linux shell sees them under Wine, with the
#    libraries SEGFAULT_LIBRARY (crashes) and EXIT_LIBRARY (calls exit(3)) among the plug-ins.
#   cmake -DBUILD=<dir> -DPROJECT=<dir> -DWORK=<dir> -DGENERATOR=<g> -DWINE_RUN=<scripts/wine-run>
#         -DWINE_PREFIX=<dir> -DREADME=<README.md> -DCC=<C compiler> -DCXX=<C++ compiler>
#         -DRUNTIME_DLLS=<dll|dll|...> -DSEGFAULT_LIBRARY=<dll> -DEXIT_LIBRARY=<dll>
#         -P RunConsumerWindows.cmake

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ConsumerSteps.cmake)

file(REMOVE_RECURSE "${WORK}")
# The guide installs into $HOME/pluginframework-windows; HOME is a folder of this run.
set(home "${WORK}/home")
set(prefix "${home}/pluginframework-windows")
step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" --strip)

string(REPLACE "|" ";" runtime_dlls "${RUNTIME_DLLS}")
foreach(dll IN LISTS runtime_dlls)
  get_filename_component(name "${dll}" NAME)
  file(SIZE "${dll}" before)
  file(SIZE "${prefix}/bin/${name}" after)
  if(NOT after LESS before)
    message(FATAL_ERROR "--strip left ${name} as it was (${after} bytes, the tool chain's has ${before})")
  endif()
  message(STATUS "${name}: ${before} bytes, stripped ${after}")
endforeach()

# The tool chain file and the package folder are all that a cross build is given.
set(sdk "${prefix}/lib/cmake/PluginFramework")
step(${CMAKE_COMMAND} -S "${PROJECT}" -B "${WORK}/build" -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${sdk}/mingw-w64.cmake"
     "-DPluginFramework_DIR=${sdk}")
step(${CMAKE_COMMAND} --build "${WORK}/build")

# The descriptor names the DLL that the build made.
file(READ "${WORK}/build/plugins/greeter.xml" descriptor)
expect("${descriptor}" "<dll name=\"Greeter.dll\"/>")
if(NOT EXISTS "${WORK}/build/plugins/Greeter.dll")
  message(FATAL_ERROR "Greeter.dll is not in the plug-in folder")
endif()

# Wine takes the Windows PATH from WINEPATH: the prefix's bin/, in Wine's form of the path.
string(REPLACE "/" "\\" bin "Z:${prefix}/bin")
set(ENV{WINEPATH} "${bin}")
step("${WINE_RUN}" --prefix "${WINE_PREFIX}" "${WORK}/build/consumerhost.exe")
message(STATUS "${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "plug-in greeter: Greeter" "window: Hello from a plug-in built against the installed framework")
unset(ENV{WINEPATH})

# ---- README's guide, for Windows ----
set(guide "${WORK}/guide")
readme_guide("${README}" "${guide}" Hello.cpp Hello.rc hello.xml.in CMakeLists.txt myhost.cpp plugins.xml
             build-for-windows.sh run-with-wine.sh)
# The guide's "wine" is the runner of the tests, in their prefix.
file(WRITE "${WORK}/wrap/wine" "#!/bin/sh\nexec \"${WINE_RUN}\" --prefix \"${WINE_PREFIX}\" \"$@\"\n")
file(CHMOD "${WORK}/wrap/wine" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
set(shell ${CMAKE_COMMAND} -E env "HOME=${home}" "PATH=${WORK}/wrap:$ENV{PATH}" "CMAKE_GENERATOR=${GENERATOR}"
    --unset=CXXFLAGS --unset=LDFLAGS --unset=WINEPATH sh -e)

guide_script(build-for-windows.sh "${guide}" ${shell})
file(READ "${guide}/build-windows/plugins/hello.xml" descriptor)
expect("${descriptor}" "<dll name=\"Hello.dll\"/>")

# The guide has the user add the plug-in to pluginhost's plugins.xml.
file(READ "${prefix}/bin/plugins.xml" configuration)
string(REPLACE "</plugins>" "  <plugin id=\"hello\" active=\"yes\"/>\n</plugins>" configuration "${configuration}")
file(WRITE "${prefix}/bin/plugins.xml" "${configuration}")
guide_script(run-with-wine.sh "${guide}" ${shell})
message(STATUS "the guide's scripts under Wine:\n${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "plug-in hello: Hello" "hello says: Hello from my first plug-in!"
       "hello.xml (hello): registered" "[hello] Hello from my first plug-in!")

# ---- README's plug-ins of the C plug-in interface, for Windows ----
# Each guide's script builds its plug-in with mingw-w64 and with the clang-cl tool chain file (the
# C++ layer's in Debug and Release too) and runs every build in pluginhost.exe.
add_plugins_to("${prefix}/bin/plugins.xml" helloc hellocpp)
interface_guide("${README}" "${WORK}" helloc FILES helloc.c helloc.rc helloc.xml.in CMakeLists.txt
                SCRIPTS build-for-windows.sh run-with-wine.sh SHELL ${shell}
                OUTPUT "[helloc] Hello from a plug-in in C!" TIMES 2)
interface_guide("${README}" "${WORK}" hellocpp FILES HelloCpp.cpp HelloCpp.rc hellocpp.xml.in CMakeLists.txt
                SCRIPTS build-for-windows.sh run-with-wine.sh SHELL ${shell}
                OUTPUT "[hellocpp] Hello from C++ of any compiler!" TIMES 3)

# A plug-in of AbstractPlugin (the guide's Hello) is refused for clang-cl when it configures.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${guide}" -B "${WORK}/hello-clang-cl" -G "${GENERATOR}"
                        "-DCMAKE_TOOLCHAIN_FILE=${sdk}/clang-cl.cmake" "-DPluginFramework_DIR=${sdk}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the guide's Hello configured with clang-cl:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " err "${err}")
expect("${err}" "plugin_framework_add_plugin(Hello): a plug-in of AbstractPlugin" "the Itanium C++ ABI"
       "the Microsoft C++ ABI" "C_INTERFACE")

# ---- README's C host ----
readme_block("${README}" c "/* chost.c" chost)
set(app "${WORK}/chost")
file(COPY "${prefix}/bin/" DESTINATION "${app}")
file(WRITE "${app}/chost.c" "${chost}\n")
step("${CC}" -std=c99 -pedantic -Werror -Wall -Wextra "-I${prefix}/include/PluginFramework" "${app}/chost.c"
     "${prefix}/lib/PluginFramework.dll.a" -o "${app}/chost.exe")
step("${WINE_RUN}" --prefix "${WINE_PREFIX}" "${app}/chost.exe")
message(STATUS "${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "plug-in counter: Counter")

# ---- README's C host through find_package, built by the clang-cl tool chain in two configurations ----
# PluginFramework::Host links PluginFramework.lib and nothing of the platform, forces no definition,
# and copies the DLLs beside each configuration's program.
readme_block("${README}" cmake "# chost/CMakeLists.txt" chost_project)
readme_block("${README}" sh "# chost/build-with-clang-cl.sh" chost_build)
set(project "${WORK}/chost-cmake")
file(WRITE "${project}/CMakeLists.txt" "${chost_project}\n")
file(WRITE "${project}/chost.c" "${chost}\n")
file(WRITE "${project}/build-with-clang-cl.sh" "${chost_build}\n")
guide_script(build-with-clang-cl.sh "${project}" ${shell})
message(STATUS "README's C host, built by clang-cl, Debug:\n${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "plug-in counter: Counter")
# Every DLL of the install's bin/ and the probe program were copied beside each configuration's
# program; the satellites, never linked, have no import library.
file(GLOB dlls RELATIVE "${prefix}/bin" "${prefix}/bin/*.dll")
list(REMOVE_ITEM dlls pluginhostDEU.dll)
list(APPEND dlls PluginProbe.exe)
file(GLOB satellite_imports "${prefix}/lib/*PluginFrameworkENU*" "${prefix}/lib/*PluginFrameworkDEU*")
if(satellite_imports)
  message(FATAL_ERROR "the install has import libraries of the satellites: ${satellite_imports}")
endif()
foreach(config Debug Release)
  foreach(dll IN LISTS dlls)
    if(NOT EXISTS "${project}/build/${config}/${dll}")
      message(FATAL_ERROR "$<TARGET_RUNTIME_DLLS> did not bring ${dll} beside the ${config} build of README's C host")
    endif()
  endforeach()
  file(READ "${project}/build/CMakeFiles/impl-${config}.ninja" rules)
  expect("${rules}" "/lib/PluginFramework.lib" "/entry:mainCRTStartup")
  foreach(unwanted "PluginFramework.dll.a" "PluginPlatform.dll.a" "DUNICODE" "D_UNICODE" "std:c")
    string(FIND "${rules}" "${unwanted}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the ${config} build of README's C host has ${unwanted}:\n${rules}")
    endif()
  endforeach()
endforeach()
step("${WINE_RUN}" --prefix "${WINE_PREFIX}" "${project}/build/Release/chost.exe")
expect("${STEP_OUTPUT}" "plug-in counter: Counter")

# ---- README's C++ host with windows of its own ----
readme_block("${README}" cpp "// attachhost.cpp" attachhost)
file(WRITE "${app}/attachhost.cpp" "${attachhost}\n")
step("${CXX}" -std=c++17 -Wall -Wextra -Werror -DUNICODE "-I${prefix}/include" "-I${prefix}/include/PluginFramework"
     "${app}/attachhost.cpp" "${prefix}/lib/PluginFramework.dll.a" "${prefix}/lib/libPluginPlatform.dll.a"
     -o "${app}/attachhost.exe")
step("${WINE_RUN}" --prefix "${WINE_PREFIX}" "${app}/attachhost.exe")
message(STATUS "${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "clock: 0, its window in the host's view: yes")

# ---- pluginhost's exit statuses, as README gives them ----
# A case: name, the library added as plug-in "bad" (or none), the command, the status, what standard
# error says.
set(cases
  "usage||frobnicate|2|"
  "failure||show|1|"
  "crash|${SEGFAULT_LIBRARY}|list|5|exception 0xC0000005, access violation"
  "exit|${EXIT_LIBRARY}|list|3|it called exit")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 library)
  list(GET case 2 command)
  list(GET case 3 status)
  list(GET case 4 said)
  set(app "${WORK}/status/${name}")
  file(COPY "${prefix}/bin/" DESTINATION "${app}")
  set(arguments ${command})
  if(command STREQUAL "show")
    list(APPEND arguments nosuch)
  endif()
  # Such a library takes pluginhost down only where it is examined in pluginhost's own process.
  if(library)
    list(APPEND arguments --in-process-probe)
  endif()
  if(library)
    file(COPY_FILE "${library}" "${app}/plugins/Bad.dll")
    file(WRITE "${app}/plugins/bad.xml"
      "<plugin id=\"bad\" active=\"yes\" forceload=\"false\" stayloaded=\"false\"><dll name=\"Bad.dll\"/></plugin>\n")
    file(READ "${app}/plugins.xml" configuration)
    string(REPLACE "</plugins>" "<plugin id=\"bad\" active=\"yes\"/></plugins>" configuration "${configuration}")
    file(WRITE "${app}/plugins.xml" "${configuration}")
  endif()
  execute_process(COMMAND "${WINE_RUN}" --prefix "${WINE_PREFIX}" "${app}/pluginhost.exe" ${arguments}
                  TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result STREQUAL status)
    message(FATAL_ERROR "pluginhost ${arguments} (${name}) ended with ${result}, not ${status}:\n${out}\n${err}")
  endif()
  if(said)
    expect("${err}" "${said}")
  endif()
  message(STATUS "pluginhost ${arguments} (${name}): ${result}")
endforeach()
