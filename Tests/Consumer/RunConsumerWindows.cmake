# The Windows form of RunConsumer.cmake: installs the framework's Windows build from BUILD into a
# fresh prefix under WORK, builds the project in PROJECT against it with the mingw-w64 tool chain
# (CMake package, plugin_framework_add_plugin with its resource script and descriptor template),
# and runs its host under Wine with the prefix's bin/ (the framework's and the GCC run-time's
# DLLs) on its PATH.
# Then README's C host (the block that begins "/* chost.c"), compiled by the mingw-w64 C compiler
# as C99 with -pedantic -Werror against the install's import library, runs in a copy of the
# install's bin/ with the samples, and README's C++ host that keeps its own windows
# (attachhost.cpp), compiled by the mingw-w64 C++ compiler.
#   cmake -DBUILD=<dir> -DPROJECT=<dir> -DWORK=<dir> -DGENERATOR=<g> -DTOOLCHAIN=<file>
#         -DWINE_RUN=<scripts/wine-run> -DWINE_PREFIX=<dir> -DREADME=<README.md> -DCC=<C compiler>
#         -DCXX=<C++ compiler>
#         -P RunConsumerWindows.cmake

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

# ---- README's C host ----
file(READ "${README}" readme)

# The text of README's code block that opens with fence (its language) and first (its first line).
function(readme_block fence first out)
  string(FIND "${readme}" "```${fence}\n${first}" open)
  if(open EQUAL -1)
    message(FATAL_ERROR "README.md has no code block that begins with ${first}")
  endif()
  string(LENGTH "```${fence}\n" skip)
  math(EXPR open "${open} + ${skip}")
  string(SUBSTRING "${readme}" ${open} -1 rest)
  string(FIND "${rest}" "\n```" close)
  string(SUBSTRING "${rest}" 0 ${close} block)
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

readme_block(c "/* chost.c" chost)
set(app "${WORK}/chost")
file(COPY "${prefix}/bin/" DESTINATION "${app}")
file(WRITE "${app}/chost.c" "${chost}\n")
step("${CC}" -std=c99 -pedantic -Werror -Wall -Wextra "-I${prefix}/include/PluginFramework" "${app}/chost.c"
     "${prefix}/lib/PluginFramework.dll.a" -o "${app}/chost.exe")
step("${WINE_RUN}" --prefix "${WINE_PREFIX}" "${app}/chost.exe")
message(STATUS "${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "plug-in counter: Counter")

# ---- README's C++ host with windows of its own ----
readme_block(cpp "// attachhost.cpp" attachhost)
file(WRITE "${app}/attachhost.cpp" "${attachhost}\n")
step("${CXX}" -std=c++17 -Wall -Wextra -Werror -DUNICODE "-I${prefix}/include" "-I${prefix}/include/PluginFramework"
     "${app}/attachhost.cpp" "${prefix}/lib/PluginFramework.dll.a" "${prefix}/lib/libPluginPlatform.dll.a"
     -o "${app}/attachhost.exe")
step("${WINE_RUN}" --prefix "${WINE_PREFIX}" "${app}/attachhost.exe")
message(STATUS "${STEP_OUTPUT}")
expect("${STEP_OUTPUT}" "clock: 0, its window in the host's view: yes")
