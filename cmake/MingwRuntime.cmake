# One GCC run-time for the whole process: libstdc++, libgcc and winpthread as DLLs beside the
# executables, as mingw-built applications ship. Our modules hand standard library objects,
# exceptions and threads to each other; static copies per module would each keep their own thread
# table, so one thread would have a different std::thread::id in each module (Tests/Toolchain checks).
set(PLUGIN_MINGW_RUNTIME_DLLS)
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${name} is")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND PLUGIN_MINGW_RUNTIME_DLLS "${path}")
endforeach()

set(_copies)
foreach(dll IN LISTS PLUGIN_MINGW_RUNTIME_DLLS)
  get_filename_component(name "${dll}" NAME)
  add_custom_command(OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}
    DEPENDS ${dll}
    COMMENT "GCC run-time ${name} beside the executables")
  list(APPEND _copies ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
endforeach()
# Executables depend on it (add_dependencies), so building any one of them alone also brings it.
add_custom_target(MingwRuntime ALL DEPENDS ${_copies})
unset(_copies)

install(FILES ${PLUGIN_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
# They come with their symbols (libstdc++-6.dll has some 20 MB of them): "cmake --install --strip"
# strips them as it strips the targets.
foreach(dll IN LISTS PLUGIN_MINGW_RUNTIME_DLLS)
  get_filename_component(name "${dll}" NAME)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"${CMAKE_STRIP} could not strip ${name}\")
  endif()
endif()")
endforeach()

# plugin_copy_dlls(<target> <folder> [TARGETS <library>...] [FILES <dll>...]): a target that keeps
# copies of the libraries' DLLs and of the files in folder, for the programs there that import
# them (Windows looks in a program's own folder first).
function(plugin_copy_dlls target folder)
  cmake_parse_arguments(C "" "" "TARGETS;FILES" ${ARGN})
  set(dlls ${C_FILES})
  foreach(library IN LISTS C_TARGETS)
    list(APPEND dlls $<TARGET_FILE:${library}>)
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dlls} ${folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${C_TARGETS} ${C_FILES}
    COMMENT "The DLLs beside the programs in ${folder}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
