# The plug-in runtime's benchmark runs the runtime tests' plug-in, and the counter sample for the
# unload under a flood of starts and stops.
add_executable(RuntimeBench ${CMAKE_CURRENT_LIST_DIR}/RuntimeBench.cpp)
# The test seam is in the framework's test build only.
target_link_libraries(RuntimeBench PRIVATE benchmark::benchmark PluginFrameworkTesting RuntimeRecorder ${CMAKE_DL_LIBS})
target_compile_definitions(RuntimeBench PRIVATE RT_LIB_PLAIN="$<TARGET_FILE:RuntimePlain>"
  RT_LIB_PLAINC="$<TARGET_FILE:RuntimeCPlain>" SAMPLE_COUNTER_LIBRARY="$<TARGET_FILE:SampleCounter>")
add_dependencies(RuntimeBench RuntimePlain RuntimeCPlain SampleCounter)
