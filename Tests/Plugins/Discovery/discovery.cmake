# The discovery and start-up tests' plug-ins; the scenario tests copy them under the names their
# descriptors use.
set(DISCOVERY_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins/discovery)
set(dp ${CMAKE_CURRENT_SOURCE_DIR}/Discovery)

# add_discovery_plugin(<target> <event name> [RC <file.rc>] [DEFINES <definition>...])
function(add_discovery_plugin target name)
  cmake_parse_arguments(D "" "RC" "DEFINES" ${ARGN})
  set(rc_args "")
  if(D_RC)
    set(rc_args RC ${dp}/${D_RC} INCLUDES ${TEST_ICON_DIR}
        RC_DEPENDS ${TEST_ICON_DIR}/multi.ico ${TEST_ICON_DIR}/single32.ico)
  endif()
  add_test_plugin(NAME ${target} SOURCES ${dp}/DiscoveryPlugin.cpp ${rc_args} LIBS PluginFramework PluginTestWindow
    OUTPUT_DIRECTORY ${DISCOVERY_TEST_PLUGIN_DIR})
  target_compile_definitions(${target} PRIVATE DP_NAME="${name}" ${D_DEFINES})
endfunction()

add_discovery_plugin(DiscoveryAlpha alpha RC Alpha.rc)
add_discovery_plugin(DiscoveryBeta beta RC Beta.rc)
add_discovery_plugin(DiscoveryNoName noname RC NoName.rc)
add_discovery_plugin(DiscoveryNoFactory nofactory DEFINES DP_NO_FACTORY)
set(DISCOVERY_TEST_PLUGINS DiscoveryAlpha DiscoveryBeta DiscoveryNoName DiscoveryNoFactory)

# Plug-ins whose build does not match the framework's: the other standard-library ABI (GCC's
# libstdc++ has two), a factory without the record, another interface version, another
# compiler's key. Each has the texts of Alpha, so only the record keeps it out.
add_discovery_plugin(CompatibleAlpha compatible RC Alpha.rc)
add_discovery_plugin(CompatibleOldAbi oldabi RC Alpha.rc DEFINES _GLIBCXX_USE_CXX11_ABI=0)
add_discovery_plugin(CompatibleNoBuildInfo nobuildinfo RC Alpha.rc DEFINES DP_NO_BUILD_INFO)
add_discovery_plugin(CompatibleOtherInterface otherinterface RC Alpha.rc DEFINES DP_INTERFACE_VERSION=999)
add_discovery_plugin(CompatibleOtherCompiler othercompiler RC Alpha.rc
  DEFINES "DP_BUILD_KEY=\"Microsoft C++ ABI, Microsoft STL at iterator debug level 0, 64-bit pointers, 2-byte wchar_t, DLL C run-time\"")
set(COMPATIBILITY_TEST_PLUGINS CompatibleAlpha CompatibleOldAbi CompatibleNoBuildInfo CompatibleOtherInterface
    CompatibleOtherCompiler)
