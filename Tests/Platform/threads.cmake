# A second module for the messaging tests: it registers message strings in its own static
# initialisation and defines a thread class with a message map, so the tests can check that ids
# agree across modules and that a map in a library that is unloaded later works.
add_library(PlatformTestMessageModule SHARED ${CMAKE_CURRENT_LIST_DIR}/MessageModule.cpp)
target_link_libraries(PlatformTestMessageModule PRIVATE PluginPlatform)

plugin_add_gtest(PlatformMessagesTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessagesTest.cpp
                 LIBS PluginPlatform ${CMAKE_DL_LIBS})
target_compile_definitions(PlatformMessagesTest PRIVATE
  MESSAGE_MODULE_PATH="$<TARGET_FILE:PlatformTestMessageModule>")
add_dependencies(PlatformMessagesTest PlatformTestMessageModule)
