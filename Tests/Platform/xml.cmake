# The XML tests read their fixtures from the source tree and write generated files to a
# temporary folder of their own.
plugin_add_gtest(PlatformXmlTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlTest.cpp LIBS PluginPlatform)
target_compile_definitions(PlatformXmlTest PRIVATE XML_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/xml")
if(WIN32)
  # The loopback listener that tells whether a load reached for the network.
  target_link_libraries(PlatformXmlTest PRIVATE ws2_32)

  # Windows: the MSXML part of the XML document service and the check before parsing, compiled in
  # directly (MsxmlDocumentTest.win32.cpp). They include no Platform header, so they are tested
  # before the Platform library builds for Windows. The fixtures of xml/ are copied beside it.
  add_executable(MsxmlDocumentTest ${CMAKE_CURRENT_LIST_DIR}/MsxmlDocumentTest.win32.cpp
    ${PROJECT_SOURCE_DIR}/Platform/src/win32/MsxmlDocument.win32.cpp ${PROJECT_SOURCE_DIR}/Platform/src/XmlCheck.cpp
    ${PROJECT_SOURCE_DIR}/Platform/src/Utf8.cpp)
  target_include_directories(MsxmlDocumentTest PRIVATE ${PROJECT_SOURCE_DIR}/Platform/src/win32 ${PROJECT_SOURCE_DIR}/Platform/src
                             ${PROJECT_SOURCE_DIR}/Platform/include)  # XmlLimit.h, which includes nothing
  target_compile_definitions(MsxmlDocumentTest PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  target_link_libraries(MsxmlDocumentTest PRIVATE GTest::gtest GTest::gtest_main ole32 oleaut32 uuid ws2_32)
  add_custom_target(MsxmlFixtures
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_LIST_DIR}/xml ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/xml
    COMMENT "XML fixtures beside MsxmlDocumentTest")
  add_dependencies(MsxmlDocumentTest MsxmlFixtures PluginTestRuntime)
  gtest_discover_tests(MsxmlDocumentTest DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endif()
