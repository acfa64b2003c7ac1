# Building plug-ins for the plug-in framework, in the framework's own tree and in projects that
# use an installed framework (find_package(PluginFramework) includes this file).
#
#   plugin_framework_add_plugin(<target>
#     SOURCES <source>...
#     [RC <file.rc>] [RC_INCLUDES <dir>...] [RC_DEPENDS <file>...]
#     [ICON <name.ico> [ICON_COLOUR <RRGGBB>]]
#     [DESCRIPTOR <file.xml>]
#     [OUTPUT_DIRECTORY <dir>]
#     [INSTALL_DESTINATION <dir>])
#
# makes lib<target>.so: a shared library linked to the framework, built with hidden visibility
# (only CreatePlugin is exported, by the plug-in macro of AbstractPlugin.h) and without unique
# symbols, so that it really unloads at its last FreeLibrary. The .rc script (name, description,
# caption text as strings 1001..1003, icon 999) is compiled and embedded; icons that the build
# generates are listed in RC_DEPENDS, their folder in RC_INCLUDES. ICON has the SDK's plugin-icon
# write the icon that the script names, a disc of ICON_COLOUR (blue by default), so a plug-in
# needs no drawn icon to start with; a file of that name beside the script wins. The descriptor is copied
# beside the library whenever it changes, so OUTPUT_DIRECTORY is a plug-in folder as the
# framework reads it. INSTALL_DESTINATION installs the library and its descriptor there.
#
#   plugin_framework_plugin_settings(<target> [OUTPUT_DIRECTORY <dir>])
#
# gives a library target the build settings of a plug-in, the ones plugin_framework_add_plugin
# uses: hidden visibility, no unique symbols, a run path of its own folder (so libraries beside
# it are found as dependencies) and its output folder. For plug-ins made with add_library
# directly, and for static libraries linked into plug-ins.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PluginResources.cmake)

# Only CreatePlugin is exported (by the plug-in macro), and no symbol is STB_GNU_UNIQUE, which
# would keep the library mapped after its last FreeLibrary.
function(plugin_framework_plugin_settings target)
  cmake_parse_arguments(S "" "OUTPUT_DIRECTORY" "" ${ARGN})
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plugin_framework_plugin_settings(${target}): unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
  if(S_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${S_OUTPUT_DIRECTORY}")
  endif()
endfunction()

function(plugin_framework_add_plugin target)
  cmake_parse_arguments(P "" "RC;ICON;ICON_COLOUR;DESCRIPTOR;OUTPUT_DIRECTORY;INSTALL_DESTINATION"
                        "SOURCES;RC_INCLUDES;RC_DEPENDS" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): SOURCES is required")
  endif()
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): unknown arguments ${P_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET PluginFramework::Framework)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): the target PluginFramework::Framework is missing "
                        "(find_package(PluginFramework) first)")
  endif()

  if(P_ICON_COLOUR AND NOT P_ICON)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): ICON_COLOUR needs ICON")
  endif()
  if(P_ICON_COLOUR AND NOT P_ICON_COLOUR MATCHES "^[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]$")
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): ICON_COLOUR is six hexadecimal digits (RRGGBB), "
                        "not ${P_ICON_COLOUR}")
  endif()
  if(P_ICON)
    if(NOT P_RC)
      message(FATAL_ERROR "plugin_framework_add_plugin(${target}): ICON needs RC, the script that names the icon")
    endif()
    if(P_ICON MATCHES "[/\\\\]")
      message(FATAL_ERROR "plugin_framework_add_plugin(${target}): ICON takes the file name that the script "
                          "names (for example hello.ico), not a path: ${P_ICON}")
    endif()
    # The generated icon's folder comes after the script's own, so a drawn icon beside it wins.
    set(icon_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}.icon")
    add_custom_command(OUTPUT "${icon_dir}/${P_ICON}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
      COMMAND PluginFramework::plugin-icon "${icon_dir}/${P_ICON}" ${P_ICON_COLOUR}
      DEPENDS PluginFramework::plugin-icon
      COMMENT "Writing the icon ${P_ICON} of ${target}"
      VERBATIM)
    list(APPEND P_RC_INCLUDES "${icon_dir}")
    list(APPEND P_RC_DEPENDS "${icon_dir}/${P_ICON}")
  endif()

  add_library(${target} SHARED ${P_SOURCES})
  target_link_libraries(${target} PRIVATE PluginFramework::Framework)
  plugin_framework_plugin_settings(${target} OUTPUT_DIRECTORY "${P_OUTPUT_DIRECTORY}")

  if(P_RC)
    plugin_add_resources(TARGET ${target} RC "${P_RC}" INCLUDES ${P_RC_INCLUDES} DEPENDS ${P_RC_DEPENDS})
  endif()

  if(P_DESCRIPTOR)
    get_filename_component(descriptor "${P_DESCRIPTOR}" ABSOLUTE)
    get_filename_component(descriptor_name "${descriptor}" NAME)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${descriptor}" "$<TARGET_FILE_DIR:${target}>/${descriptor_name}"
      VERBATIM)
    # A changed descriptor relinks nothing, but it must reach the folder all the same.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${descriptor}")
  endif()

  if(P_INSTALL_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION "${P_INSTALL_DESTINATION}")
    if(P_DESCRIPTOR)
      install(FILES "${descriptor}" DESTINATION "${P_INSTALL_DESTINATION}")
    endif()
  endif()
endfunction()
