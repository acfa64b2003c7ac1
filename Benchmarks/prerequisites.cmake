# The prerequisite benchmark starts the framework on copies of one of the discovery tests'
# plug-ins, as StartupBench does, with the same run path.
add_executable(PrerequisitesBench ${CMAKE_CURRENT_LIST_DIR}/PrerequisitesBench.cpp)
target_link_libraries(PrerequisitesBench PRIVATE benchmark::benchmark PluginFramework PluginTestSupport)
set_target_properties(PrerequisitesBench PROPERTIES BUILD_RPATH "${CMAKE_BINARY_DIR}/lib")
target_compile_definitions(PrerequisitesBench PRIVATE PREREQUISITES_PLUGIN_FILE="$<TARGET_FILE:DiscoveryAlpha>")
add_dependencies(PrerequisitesBench DiscoveryAlpha PluginFrameworkENU PluginFrameworkDEU)
