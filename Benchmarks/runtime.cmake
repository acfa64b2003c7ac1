# The plug-in runtime's benchmark runs the runtime tests' plug-in.
add_executable(RuntimeBench ${CMAKE_CURRENT_LIST_DIR}/RuntimeBench.cpp)
target_link_libraries(RuntimeBench PRIVATE benchmark::benchmark PluginFramework RuntimeRecorder ${CMAKE_DL_LIBS})
target_include_directories(RuntimeBench PRIVATE ${PROJECT_SOURCE_DIR}/Library ${PROJECT_SOURCE_DIR}/Library/Manager)
target_compile_definitions(RuntimeBench PRIVATE RT_LIB_PLAIN="$<TARGET_FILE:RuntimePlain>")
add_dependencies(RuntimeBench RuntimePlain)
