# The fault and soak tests' plug-ins: one source built with different behaviour switches, all in
# one folder, reporting to the runtime tests' recorder.
set(FAULT_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins/faults)
set(fp ${CMAKE_CURRENT_SOURCE_DIR}/Faults)

# add_fault_plugin(<target> <reported name> [switch...]): also adds the target to
# FAULT_TEST_PLUGINS and its path, as FAULT_LIB_<REPORTED NAME>, to FAULT_TEST_PLUGIN_PATHS, the
# definitions the fault tests compile with.
set(FAULT_TEST_PLUGINS "")
set(FAULT_TEST_PLUGIN_PATHS "")
function(add_fault_plugin target name)
  add_test_plugin(NAME ${target} SOURCES ${fp}/FaultPlugin.cpp RC ${fp}/FaultPlugin.rc
    INCLUDES ${TEST_ICON_DIR} RC_DEPENDS ${TEST_ICON_DIR}/single32.ico
    LIBS PluginFramework RuntimeRecorder PluginTestWindow
    OUTPUT_DIRECTORY ${FAULT_TEST_PLUGIN_DIR} OUTPUT_NAME ${target})
  target_include_directories(${target} PRIVATE ${fp})
  target_compile_definitions(${target} PRIVATE FP_NAME="${name}" ${ARGN})
  string(TOUPPER "${name}" upper)
  set(FAULT_TEST_PLUGINS ${FAULT_TEST_PLUGINS} ${target} PARENT_SCOPE)
  set(FAULT_TEST_PLUGIN_PATHS ${FAULT_TEST_PLUGIN_PATHS} "FAULT_LIB_${upper}=\"$<TARGET_FILE:${target}>\"" PARENT_SCOPE)
endfunction()

add_fault_plugin(FaultWindowed windowed FP_WINDOW)
add_fault_plugin(FaultNoWindow nowindow)
add_fault_plugin(FaultFactoryThrows factorythrows FP_FACTORY_THROWS)
add_fault_plugin(FaultConstructorThrows ctorthrows FP_CTOR_THROWS)
add_fault_plugin(FaultForceLoadThrows forceloadthrows FP_WINDOW FP_FORCELOAD_THROWS)
add_fault_plugin(FaultWindowThrows windowthrows FP_WINDOW_THROWS)

