# Tests of modules, resources, module state, languages and error texts. They load the real test
# libraries of Tests/Plugins, found through the definitions below.
set(_platform_module_definitions
  PLUGIN_TEST_DIR="${PLATFORM_TEST_PLUGIN_DIR}"
  PLUGIN_TEST_LANG_DIR="${PLATFORM_TEST_LANG_DIR}"
  PLUGIN_TEST_STRINGS="$<TARGET_FILE:PluginTestStrings>"
  PLUGIN_TEST_DEPENDENCY="$<TARGET_FILE:PluginTestDependency>"
  PLUGIN_TEST_ENTRY="$<TARGET_FILE:PluginTestEntry>"
  PLUGIN_TEST_INIT_FAIL="$<TARGET_FILE:PluginTestInitFail>"
  PLUGIN_TEST_UNRESOLVED="$<TARGET_FILE:PluginTestUnresolved>"
  PLUGIN_TEST_MISSING_DEP="$<TARGET_FILE:PluginTestMissingDep>"
  PLUGIN_TEST_LANG_LOC="$<TARGET_FILE:PluginTestLangLOC>"
  PLUGIN_TEST_STRINGS_RES="${CMAKE_BINARY_DIR}/Tests/Plugins/PluginTestStrings.resources/Strings.res")

foreach(_name Module Resources ModuleState Language Error DamagedLibrary)
  # The table-free internals (resource reader, language table, error codes) are tested directly,
  # linked from the platform's object library; everything else comes from the shared library.
  plugin_add_gtest(Platform${_name}Test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${_name}Test.cpp
                   LIBS PluginPlatform PluginPlatformCore ${CMAKE_DL_LIBS})
  target_compile_definitions(Platform${_name}Test PRIVATE ${_platform_module_definitions})
  add_dependencies(Platform${_name}Test ${PLATFORM_TEST_PLUGINS})
endforeach()

# LoadString on a null module reads the executable's own resources.
plugin_add_resources(TARGET PlatformResourcesTest RC ${PROJECT_SOURCE_DIR}/Tests/Plugins/Platform/Executable.rc)

# The tests of the process's UI language run once a language, each in a process of its own. Under
# Wine a process takes that language from LC_ALL (SetThreadUILanguage changes nothing there, and
# LANG and LC_MESSAGES count only for a locale installed on the machine, which a test cannot rely
# on). Each run is "name:locale:expected": test prefix.name sets LC_ALL to locale and variable to
# expected, which the test compares with what it finds.
function(plugin_add_language_runs prefix program filter variable)
  foreach(run ${ARGN})
    string(REPLACE ":" ";" run "${run}")
    list(GET run 0 name)
    list(GET run 1 locale)
    list(GET run 2 expected)
    add_test(NAME ${prefix}.${name} COMMAND ${program} --gtest_filter=${filter})
    set_tests_properties(${prefix}.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=${locale};${variable}=${expected}")
  endforeach()
endfunction()

if(WIN32)
  # What of the resources is the system's own (ResourcesTest.win32.cpp), against the icons the
  # strings library was built from; under Wine each string block is read in a process of its
  # language.
  target_sources(PlatformResourcesTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ResourcesTest.win32.cpp)
  target_compile_definitions(PlatformResourcesTest PRIVATE PLUGIN_TEST_ICON_DIR="${CMAKE_BINARY_DIR}/Tests/Plugins/icons")
  if(CMAKE_CROSSCOMPILING)
    plugin_add_language_runs(WindowsResourcesTest.ProcessLanguage PlatformResourcesTest
      WindowsResourcesTest.ProcessLanguagePicksItsBlock PLUGIN_EXPECTED_UI_LANGUAGE "DEU:de_DE.UTF-8:0407" "ENU:en_US.UTF-8:0409")
  endif()

  # The language library follows the process's UI language: German, Swiss German, Austrian German
  # (no DEA library: its primary language), French (no French library: the neutral one).
  plugin_add_language_runs(LanguageTest.UserUiLanguage PlatformLanguageTest LanguageTest.LoadsTheLibraryOfTheUsersUiLanguage
    PLUGIN_EXPECTED_LANGUAGE_LIBRARY "DEU:de_DE.UTF-8:DEU" "DES:de_CH.UTF-8:DES" "DEA:de_AT.UTF-8:DEU" "FRA:fr_FR.UTF-8:LOC")
endif()
