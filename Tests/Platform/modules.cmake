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

# Windows: what of the resources is the system's own (ResourcesTest.win32.cpp), against the icons
# the strings library was built from. Under Wine a process takes its UI language from LC_ALL
# (SetThreadUILanguage changes nothing there), so each block is read in a process of that language.
if(WIN32)
  target_sources(PlatformResourcesTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ResourcesTest.win32.cpp)
  target_compile_definitions(PlatformResourcesTest PRIVATE PLUGIN_TEST_ICON_DIR="${CMAKE_BINARY_DIR}/Tests/Plugins/icons")
endif()
if(CMAKE_CROSSCOMPILING)
  foreach(language "DEU;de_DE.UTF-8;0407" "ENU;en_US.UTF-8;0409")
    list(GET language 0 abbreviation)
    list(GET language 1 locale)
    list(GET language 2 id)
    add_test(NAME WindowsResourcesTest.ProcessLanguage.${abbreviation}
      COMMAND PlatformResourcesTest --gtest_filter=WindowsResourcesTest.ProcessLanguagePicksItsBlock)
    set_tests_properties(WindowsResourcesTest.ProcessLanguage.${abbreviation} PROPERTIES TIMEOUT 300
      ENVIRONMENT "LC_ALL=${locale};PLUGIN_EXPECTED_UI_LANGUAGE=${id}")
  endforeach()
endif()

# Windows: the language library follows the process's UI language. Under Wine that is LC_ALL
# (LANG and LC_MESSAGES count only for a locale installed on the machine, which a test cannot
# rely on), so each run sets LC_ALL: German, Swiss German, Austrian German (no DEA library: its
# primary language), French (no French library: the neutral one).
if(WIN32)
  foreach(language "DEU;de_DE.UTF-8" "DES;de_CH.UTF-8" "DEA;de_AT.UTF-8;DEU" "FRA;fr_FR.UTF-8;LOC")
    list(GET language 0 name)
    list(GET language 1 locale)
    list(LENGTH language count)
    set(expected ${name})
    if(count GREATER 2)
      list(GET language 2 expected)
    endif()
    add_test(NAME LanguageTest.UserUiLanguage.${name}
      COMMAND PlatformLanguageTest --gtest_filter=LanguageTest.LoadsTheLibraryOfTheUsersUiLanguage)
    set_tests_properties(LanguageTest.UserUiLanguage.${name} PROPERTIES TIMEOUT 300
      ENVIRONMENT "LC_ALL=${locale};PLUGIN_EXPECTED_LANGUAGE_LIBRARY=${expected}")
  endforeach()
endif()
