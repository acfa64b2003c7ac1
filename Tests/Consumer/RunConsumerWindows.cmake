# The Windows form of RunConsumer.cmake: installs the framework's Windows build from BUILD into a
# fresh prefix under WORK, builds the project in PROJECT against it with the mingw-w64 tool chain
# (CMake package, plugin_framework_add_plugin with its resource script and descriptor template),
# and runs its host under Wine with the prefix's bin/ (the framework's and the GCC run-time's
# DLLs) on its PATH.
#   cmake -DBUILD=<dir> -DPROJECT=<dir> -DWORK=<dir> -DGENERATOR=<g> -DTOOLCHAIN=<file>
#         -DWINE_RUN=<scripts/wine-run> -DWINE_PREFIX=<dir> -P RunConsumerWindows.cmake

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ConsumerSteps.cmake)

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")

# The tool chain looks for packages in the mingw-w64 tree only, so the package is named directly.
step(${CMAKE_COMMAND} -S "${PROJECT}" -B "${WORK}/build" -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
     "-DPluginFramework_DIR=${prefix}/lib/cmake/PluginFramework")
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
