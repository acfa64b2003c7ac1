# Builds a one-script project whose folder has an absolute path starting with "/d" (under /dev/shm),
# a path the resource compiler would read as one of its options if it were not marked as the input.
#   cmake -DMODULE=<PluginResources.cmake> -DGENERATOR=<g> -DCXX=<compiler> -P RunResourcePath.cmake

string(RANDOM LENGTH 12 tag)
set(work "/dev/shm/pluginrc-${tag}")
execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${work}/src" RESULT_VARIABLE made
                OUTPUT_QUIET ERROR_QUIET)
if(NOT made EQUAL 0)
  message(STATUS "skipped: no folder can be made under /dev/shm here")
  return()
endif()
file(WRITE "${work}/src/probe.rc" "STRINGTABLE\nBEGIN\n  1 \"probe\"\nEND\n")
file(WRITE "${work}/src/probe.cpp" "int ProbeResources() { return 1; }\n")
file(WRITE "${work}/src/CMakeLists.txt" "cmake_minimum_required(VERSION 3.16)
project(ResourcePath CXX)
include(\"${MODULE}\")
add_library(probe SHARED probe.cpp)
plugin_add_resources(TARGET probe RC probe.rc)
")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${work}/src" -B "${work}/build" -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX}
  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(configured EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}/build"
                  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE err)
endif()
file(REMOVE_RECURSE "${work}")
if(NOT configured EQUAL 0 OR NOT built EQUAL 0)
  message(FATAL_ERROR "a resource script under ${work} did not build:\n${out}\n${err}")
endif()
