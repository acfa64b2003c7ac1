# Plug-ins of the C interface with a wrong entry or table (HostilePlugin.c), each with Alpha's
# texts, so only the table keeps it out; they link nothing of the framework's.
set(HOSTILE_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins/hostile)
set(hp ${CMAKE_CURRENT_SOURCE_DIR}/Hostile)
set(HOSTILE_TEST_PLUGINS "")
set(HOSTILE_TEST_PLUGIN_PATHS "")
# add_hostile_plugin(<name> [definition...]): target Hostile<name>, its path as HOSTILE_<NAME>.
function(add_hostile_plugin name)
  set(target Hostile${name})
  add_library(${target} SHARED ${hp}/HostilePlugin.c)
  target_include_directories(${target} PRIVATE ${FRAMEWORK_PUBLIC_INCLUDE_DIR})
  plugin_framework_plugin_settings(${target} OUTPUT_DIRECTORY ${HOSTILE_TEST_PLUGIN_DIR})
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden)
  plugin_add_resources(TARGET ${target} RC ${CMAKE_CURRENT_SOURCE_DIR}/Discovery/Alpha.rc
    INCLUDES ${TEST_ICON_DIR} ${FRAMEWORK_PUBLIC_INCLUDE_DIR}
    DEPENDS ${TEST_ICON_DIR}/multi.ico ${TEST_ICON_DIR}/single32.ico)
  string(TOLOWER "${name}" lower)
  target_compile_definitions(${target} PRIVATE HT_NAME="${lower}" ${ARGN})
  string(TOUPPER "${name}" upper)
  set(HOSTILE_TEST_PLUGINS ${HOSTILE_TEST_PLUGINS} ${target} PARENT_SCOPE)
  set(HOSTILE_TEST_PLUGIN_PATHS ${HOSTILE_TEST_PLUGIN_PATHS} "HOSTILE_${upper}=\"$<TARGET_FILE:${target}>\"" PARENT_SCOPE)
endfunction()

add_hostile_plugin(Plain)
add_hostile_plugin(Larger "HT_SIZE=sizeof(PluginCPlugin)+64")
add_hostile_plugin(Zero HT_SIZE=0)
add_hostile_plugin(Small HT_SIZE=8)
add_hostile_plugin(Newer HT_VERSION=2)
add_hostile_plugin(NoStart HT_NO_START)
add_hostile_plugin(NoEnd HT_NO_END)
add_hostile_plugin(Fails HT_ENTRY_RESULT=-9)
add_hostile_plugin(Both HT_ALSO_FACTORY)
add_hostile_plugin(Crash HT_CRASH)

# Plug-ins of the C++ layer whose callbacks throw (LayerPlugin.cpp): Layer<name>, LAYER_<NAME>.
function(add_layer_plugin name)
  set(target Layer${name})
  add_library(${target} SHARED ${hp}/LayerPlugin.cpp)
  target_include_directories(${target} PRIVATE ${FRAMEWORK_PUBLIC_INCLUDE_DIR})
  plugin_framework_plugin_settings(${target} OUTPUT_DIRECTORY ${HOSTILE_TEST_PLUGIN_DIR})
  plugin_add_resources(TARGET ${target} RC ${CMAKE_CURRENT_SOURCE_DIR}/Discovery/Alpha.rc
    INCLUDES ${TEST_ICON_DIR} ${FRAMEWORK_PUBLIC_INCLUDE_DIR}
    DEPENDS ${TEST_ICON_DIR}/multi.ico ${TEST_ICON_DIR}/single32.ico)
  target_compile_definitions(${target} PRIVATE ${ARGN})
  string(TOUPPER "${name}" upper)
  set(HOSTILE_TEST_PLUGINS ${HOSTILE_TEST_PLUGINS} ${target} PARENT_SCOPE)
  set(HOSTILE_TEST_PLUGIN_PATHS ${HOSTILE_TEST_PLUGIN_PATHS} "LAYER_${upper}=\"$<TARGET_FILE:${target}>\"" PARENT_SCOPE)
endfunction()

add_layer_plugin(Throws)
add_layer_plugin(ConstructorThrows LT_CONSTRUCTOR_THROWS)
add_layer_plugin(WindowThrows LT_WINDOW_THROWS)
