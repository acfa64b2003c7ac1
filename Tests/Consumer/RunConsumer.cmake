# Installs the framework from BUILD into a fresh prefix under WORK, builds the project in
# PROJECT against it (CMake package) and a host with pkg-config's flags, and runs the project's
# host. Fails on the first step that does not work.
#   cmake -DBUILD=<dir> -DPROJECT=<dir> -DWORK=<dir> -DGENERATOR=<g> -DCXX=<compiler>
#         [-DSANITIZE=<flags>] -P RunConsumer.cmake

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(STEP_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE} -fno-omit-frame-pointer")
endif()
step(${CMAKE_COMMAND} -S "${PROJECT}" -B "${WORK}/build" -G "${GENERATOR}" -DCMAKE_PREFIX_PATH=${prefix}
     -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}"
     "-DCMAKE_SHARED_LINKER_FLAGS=${flags}")
step(${CMAKE_COMMAND} --build "${WORK}/build")
step("${WORK}/build/consumerhost")
message(STATUS "${STEP_OUTPUT}")
foreach(expected "plug-in greeter: Greeter" "window: Hello from a plug-in built against the installed framework")
  string(FIND "${STEP_OUTPUT}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the consumer host did not print \"${expected}\":\n${STEP_OUTPUT}")
  endif()
endforeach()

# Without CMake: the pkg-config file's flags compile and link the same host.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
step(${PKG_CONFIG} --cflags --libs PluginFramework)
string(STRIP "${STEP_OUTPUT}" pcflags)
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(sanflags UNIX_COMMAND "${flags}")
step(${CXX} ${sanflags} "${PROJECT}/host.cpp" -o "${WORK}/pkgconfighost" ${pcflags})
message(STATUS "pkg-config host linked")
