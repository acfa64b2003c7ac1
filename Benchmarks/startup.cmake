# The start-up benchmark copies one of the discovery tests' plug-ins under many names. Its run
# path names the build's library folder absolutely, because it re-runs a copy of itself from the
# generated folder.
add_executable(StartupBench ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_link_libraries(StartupBench PRIVATE benchmark::benchmark PluginFramework PluginTestSupport)
set_target_properties(StartupBench PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
target_compile_definitions(StartupBench PRIVATE STARTUP_PLUGIN_FILE="$<TARGET_FILE:DiscoveryAlpha>")
add_dependencies(StartupBench DiscoveryAlpha PluginFrameworkENU PluginFrameworkDEU)

# The worst documents the XML loader admits, one per limit.
add_executable(BoundedInputBench ${CMAKE_CURRENT_LIST_DIR}/BoundedInputBench.cpp)
target_link_libraries(BoundedInputBench PRIVATE benchmark::benchmark PluginPlatform PluginTestSupport)
