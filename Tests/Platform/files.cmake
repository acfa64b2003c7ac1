# The files test, and on Windows its access-list cases (FilesTest.win32.cpp): they set a file's
# owner and access entries through the system, which only that build can.
plugin_add_gtest(PlatformFilesTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/FilesTest.cpp LIBS PluginPlatform)
if(WIN32)
  target_sources(PlatformFilesTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FilesTest.win32.cpp)
  target_link_libraries(PlatformFilesTest PRIVATE advapi32)
endif()
