# The framework's soname carries its interface version, and whatever links the framework (a
# plug-in, the test build's users) needs exactly that name, so the test build of the library,
# with the same soname, stands in for the shipped one.
#   cmake -DREADELF=<readelf> -DEXPECTED=<soname> -DLIBRARIES=<a;b> -DUSERS=<x;y> -P CheckSoname.cmake
foreach(library ${LIBRARIES})
  execute_process(COMMAND ${READELF} -d ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]]*)\\]")
    message(FATAL_ERROR "${library} has no soname:\n${dynamic}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL EXPECTED)
    message(FATAL_ERROR "${library}: soname ${CMAKE_MATCH_1}, expected ${EXPECTED}")
  endif()
endforeach()
foreach(user ${USERS})
  execute_process(COMMAND ${READELF} -d ${user} OUTPUT_VARIABLE dynamic)
  string(FIND "${dynamic}" "[${EXPECTED}]" needed)
  if(needed LESS 0)
    message(FATAL_ERROR "${user} does not need ${EXPECTED}:\n${dynamic}")
  endif()
endforeach()
message(STATUS "soname ${EXPECTED}")
