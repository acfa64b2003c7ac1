# The runtime tests' plug-ins: one source built with different behaviour switches, each library
# in one folder with the recorder they report to.
set(RUNTIME_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins/runtime)
set(rt ${CMAKE_CURRENT_SOURCE_DIR}/Runtime)

add_library(RuntimeRecorder SHARED ${rt}/Recorder.cpp)
target_include_directories(RuntimeRecorder PUBLIC ${rt})
target_link_libraries(RuntimeRecorder PRIVATE PluginPlatform)
set_target_properties(RuntimeRecorder PROPERTIES CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${RUNTIME_TEST_PLUGIN_DIR})
if(WIN32)
  set_target_properties(RuntimeRecorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RUNTIME_TEST_PLUGIN_DIR})
endif()

# add_runtime_plugin(<target> <output name> <reported name> [switch...]): also adds the target to
# RUNTIME_TEST_PLUGINS and its path, as RT_LIB_<REPORTED NAME>, to RUNTIME_TEST_PLUGIN_PATHS, the
# definitions the runtime tests compile with. Each behaviour is built in C too, against the C
# plug-in interface (RuntimePluginC.c, a library that links nothing of the framework's, only the
# recorder): the target and output name with "RuntimeC" for "Runtime", its path in
# RUNTIME_TEST_C_PLUGIN_PATHS, so the runtime tests compile a second time against those
# (FrameworkRuntimeCTest).
set(RUNTIME_TEST_PLUGINS "")
set(RUNTIME_TEST_PLUGIN_PATHS "")
set(RUNTIME_TEST_C_PLUGIN_PATHS "")
function(add_runtime_plugin target output name)
  add_test_plugin(NAME ${target} SOURCES ${rt}/RuntimePlugin.cpp RC ${rt}/RuntimePlugin.rc
    INCLUDES ${TEST_ICON_DIR} RC_DEPENDS ${TEST_ICON_DIR}/single32.ico
    LIBS PluginFramework RuntimeRecorder PluginTestWindow
    OUTPUT_DIRECTORY ${RUNTIME_TEST_PLUGIN_DIR} OUTPUT_NAME ${output})
  string(REGEX REPLACE "^Runtime" "RuntimeC" c_target ${target})
  string(REGEX REPLACE "^Runtime" "RuntimeC" c_output ${output})
  add_library(${c_target} SHARED ${rt}/RuntimePluginC.c)
  target_include_directories(${c_target} PRIVATE ${FRAMEWORK_PUBLIC_INCLUDE_DIR})
  target_link_libraries(${c_target} PRIVATE RuntimeRecorder)
  plugin_framework_plugin_settings(${c_target} OUTPUT_DIRECTORY ${RUNTIME_TEST_PLUGIN_DIR})
  set_target_properties(${c_target} PROPERTIES C_VISIBILITY_PRESET hidden OUTPUT_NAME ${c_output})
  plugin_add_resources(TARGET ${c_target} RC ${rt}/RuntimePlugin.rc
    INCLUDES ${TEST_ICON_DIR} ${FRAMEWORK_PUBLIC_INCLUDE_DIR} DEPENDS ${TEST_ICON_DIR}/single32.ico)
  foreach(each ${target} ${c_target})
    target_compile_definitions(${each} PRIVATE RT_NAME="${name}" ${ARGN})
  endforeach()
  string(TOUPPER "${name}" upper)
  set(RUNTIME_TEST_PLUGINS ${RUNTIME_TEST_PLUGINS} ${target} ${c_target} PARENT_SCOPE)
  set(RUNTIME_TEST_PLUGIN_PATHS ${RUNTIME_TEST_PLUGIN_PATHS} "RT_LIB_${upper}=\"$<TARGET_FILE:${target}>\"" PARENT_SCOPE)
  set(RUNTIME_TEST_C_PLUGIN_PATHS ${RUNTIME_TEST_C_PLUGIN_PATHS} "RT_LIB_${upper}=\"$<TARGET_FILE:${c_target}>\""
      PARENT_SCOPE)
endfunction()

add_runtime_plugin(RuntimePlain RuntimePlain plain RT_WINDOW)
add_runtime_plugin(RuntimeNoWindow RuntimeNoWindow nowindow)
add_runtime_plugin(RuntimeHelperA RuntimeSetA_Helper helperA RT_NO_FACTORY)
add_runtime_plugin(RuntimeHelperB RuntimeSetB_Plugin helperB RT_WINDOW)
add_runtime_plugin(RuntimeTwinA RuntimeTwinA twinA RT_WINDOW)
add_runtime_plugin(RuntimeTwinB RuntimeTwinB twinB RT_WINDOW)
add_runtime_plugin(RuntimeWindowFails RuntimeWindowFails windowfails RT_WINDOW RT_WINDOW_RESULT=-7)
add_runtime_plugin(RuntimeNoUI RuntimeNoUI noui RT_WINDOW RT_FORCE_ANSWER=-4)
add_runtime_plugin(RuntimeStopSends RuntimeStopSends stopsends RT_WINDOW RT_STOP_SENDS)
add_runtime_plugin(RuntimeNeverStops RuntimeNeverStops neverstops RT_WINDOW RT_NEVER_STOPS)

