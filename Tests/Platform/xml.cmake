# The XML tests read their fixtures from the source tree and write generated files to a
# temporary folder of their own.
plugin_add_gtest(PlatformXmlTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlTest.cpp LIBS PluginPlatform)
target_compile_definitions(PlatformXmlTest PRIVATE XML_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/xml")
if(WIN32)
  # The loopback listener that tells whether a load reached for the network.
  target_link_libraries(PlatformXmlTest PRIVATE ws2_32)
endif()
