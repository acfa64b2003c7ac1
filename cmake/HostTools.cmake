# Programs that run during the build (icon generators and the like).
#
#   plugin_add_host_tool(<name> SOURCES <source>... [INCLUDES <dir>...] [LIBS <target>...]
#                        [HOST_LINK <flag>...])
#
# builds <name> for the build machine, its sources seeing the headers of the INCLUDES folders, and
# sets PLUGIN_HOST_TOOL_<name> in the caller's scope to what a custom command names in COMMAND and
# DEPENDS. A native build makes an ordinary executable linked to LIBS; a cross build (Windows from
# Linux) compiles the sources with the build machine's own C++ compiler and links HOST_LINK (for
# example -lz), since the build never runs a program made for the target.

include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  find_program(PLUGIN_HOST_CXX NAMES c++ g++ clang++ REQUIRED
    DOC "C++ compiler of the build machine, for tools that run during the build")
endif()

function(plugin_add_host_tool name)
  cmake_parse_arguments(T "" "" "SOURCES;INCLUDES;LIBS;HOST_LINK" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "plugin_add_host_tool(${name}): SOURCES is required")
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${T_INCLUDES})
    if(T_LIBS)
      target_link_libraries(${name} PRIVATE ${T_LIBS})
    endif()
    set(PLUGIN_HOST_TOOL_${name} ${name} CACHE INTERNAL "")
    return()
  endif()
  set(sources)
  foreach(source ${T_SOURCES})
    get_filename_component(source "${source}" ABSOLUTE)
    list(APPEND sources "${source}")
  endforeach()
  set(includes)
  foreach(dir ${T_INCLUDES})
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND includes "-I${dir}")
  endforeach()
  set(tool ${CMAKE_BINARY_DIR}/host-tools/${name})
  add_custom_command(OUTPUT ${tool}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
    COMMAND ${PLUGIN_HOST_CXX} -std=c++17 -O2 -o ${tool} ${includes} ${sources} ${T_HOST_LINK}
    DEPENDS ${sources}
    COMMENT "Building ${name} for the build machine"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${tool})
  set(PLUGIN_HOST_TOOL_${name} ${tool} CACHE INTERNAL "")
endfunction()
