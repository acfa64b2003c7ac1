# Building plug-ins for the plug-in framework, in the framework's own tree and in projects that
# use an installed framework (find_package(PluginFramework) includes this file).
#
#   plugin_framework_add_plugin(<target> [C_INTERFACE]
#     SOURCES <source>...
#     [RC <file.rc>] [RC_INCLUDES <dir>...] [RC_DEPENDS <file>...]
#     [ICON <name.ico> [ICON_COLOUR <RRGGBB>]]
#     [DESCRIPTOR <file.xml> | <file.xml.in>]
#     [OUTPUT_DIRECTORY <dir>]
#     [INSTALL_DESTINATION <dir>])
#
# makes lib<target>.so (on Windows <target>.dll): a shared library linked to the framework, built
# with hidden visibility (only CreatePlugin is exported, by the plug-in macro of AbstractPlugin.h)
# and without unique symbols, so that it really unloads at its last FreeLibrary. Such a plug-in
# (an AbstractPlugin) shares C++ classes with the framework, so a compiler of another C++ ABI than
# the framework's (an MSVC-like one, Visual Studio's or clang-cl, for a framework built by GCC) is
# refused here. C_INTERFACE makes a plug-in of the C plug-in interface instead, written in C
# (PluginC.h) or with the C++ layer (PluginCppLayer.h): it links nothing of the framework, only
# PluginFramework::PluginInterface, the interface's headers, so any C or C++ compiler builds it
# (on Linux a plug-in with a resource script also links the platform library, which holds the
# resources of a module there). The .rc script
# (name, description, caption text and icon under the ids of PluginResourceIds.h, which it can
# include: the framework's header folder is searched) is compiled and embedded;
# icons that the build generates are listed in RC_DEPENDS, their folder in RC_INCLUDES. ICON has
# the SDK's plugin-icon write the icon that the script names, a disc of ICON_COLOUR (blue by
# default), so a plug-in needs no drawn icon to start with; a file of that name beside the script
# wins. When cross-compiling, the icon tool is built for the build machine from its source in the
# package. The descriptor is copied beside the library whenever it changes, so OUTPUT_DIRECTORY is
# a plug-in folder as the framework reads it. A descriptor named <file.xml>.in is a template:
# @PLUGIN_LIBRARY@ in it becomes the library's file name on the platform built for (libHello.so,
# Hello.dll), so one template serves every platform. INSTALL_DESTINATION installs the library and
# its descriptor there.
#
#   plugin_framework_plugin_settings(<target> [OUTPUT_DIRECTORY <dir>])
#
# gives a library target the build settings of a plug-in, the ones plugin_framework_add_plugin
# uses: hidden visibility, no unique symbols, a run path of its own folder (so libraries beside
# it are found as dependencies) and its output folder. For plug-ins made with add_library
# directly, and for static libraries linked into plug-ins.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PluginResources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/HostTools.cmake)

# Only CreatePlugin is exported (by the plug-in macro), and no symbol is STB_GNU_UNIQUE, which
# would keep the library mapped after its last FreeLibrary.
function(plugin_framework_plugin_settings target)
  cmake_parse_arguments(S "" "OUTPUT_DIRECTORY" "" ${ARGN})
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plugin_framework_plugin_settings(${target}): unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
  if(S_OUTPUT_DIRECTORY)
    # A DLL is a run-time output; its import library, an archive output, stays out of the folder.
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${S_OUTPUT_DIRECTORY}"
                                                RUNTIME_OUTPUT_DIRECTORY "${S_OUTPUT_DIRECTORY}")
  endif()
endfunction()

# The icon tool as the build runs it: the package's plugin-icon, or, when cross-compiling (its
# programs do not run here), a copy built from its source with the build machine's compiler.
# Sets <out_command> and <out_target> (a target the plug-in must depend on, or nothing).
set(_PLUGIN_FRAMEWORK_SDK_DIR "${CMAKE_CURRENT_LIST_DIR}")
function(_plugin_framework_icon_tool out_command out_target)
  if(NOT CMAKE_CROSSCOMPILING)
    set(${out_command} PluginFramework::plugin-icon PARENT_SCOPE)
    set(${out_target} "" PARENT_SCOPE)  # DEPENDS on the target name orders the build
    return()
  endif()
  if(NOT TARGET PluginFrameworkHostIconTool)
    # Installed beside this file with the .ico writer; in the framework's own tree they are the
    # sources of the tool and of the platform.
    set(dir "${_PLUGIN_FRAMEWORK_SDK_DIR}")
    set(writer_dir "${dir}")
    if(NOT EXISTS "${dir}/PluginIcon.cpp")
      set(dir "${_PLUGIN_FRAMEWORK_SDK_DIR}/../Tools")
      set(writer_dir "${_PLUGIN_FRAMEWORK_SDK_DIR}/../Platform/src")
    endif()
    plugin_add_host_tool(PluginFrameworkHostIconTool SOURCES "${dir}/PluginIcon.cpp" "${writer_dir}/IconFile.cpp"
      INCLUDES "${writer_dir}")
  endif()
  set(tool "${PLUGIN_HOST_TOOL_PluginFrameworkHostIconTool}")
  set(${out_command} "${tool}" PARENT_SCOPE)
  set(${out_target} PluginFrameworkHostIconTool PARENT_SCOPE)
endfunction()

# The folders of the framework's public headers, so a script can include PluginResourceIds.h:
# in the framework's own tree the build's header folder, else the installed package's.
function(_plugin_framework_header_dirs out)
  if(FRAMEWORK_PUBLIC_INCLUDE_DIR)
    set(${out} "${FRAMEWORK_PUBLIC_INCLUDE_DIR}" PARENT_SCOPE)
  else()
    get_target_property(dirs PluginFramework::Framework INTERFACE_INCLUDE_DIRECTORIES)
    set(${out} "${dirs}" PARENT_SCOPE)
  endif()
endfunction()

# The C++ ABI of the compiler that builds C++ here: Microsoft's for MSVC and the front ends that
# imitate it (clang-cl), else the Itanium ABI of GCC and clang; empty without C++.
function(_plugin_framework_cxx_abi out)
  if(NOT CMAKE_CXX_COMPILER_LOADED)
    set(${out} "" PARENT_SCOPE)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(${out} "Microsoft" PARENT_SCOPE)
  else()
    set(${out} "Itanium" PARENT_SCOPE)
  endif()
endfunction()

# An AbstractPlugin plug-in needs the framework's C++ ABI: refuses the project's compiler, at
# configure time, when it has another one. PluginFramework_CXX_ABI is the package's record of the
# framework's build; in the framework's own tree the compiler is the framework's.
function(_plugin_framework_check_cxx_abi target)
  _plugin_framework_cxx_abi(abi)
  if(NOT abi)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): a plug-in of AbstractPlugin is C++, and the "
                        "project has no C++ compiler (enable CXX), or pass C_INTERFACE for a plug-in of the C "
                        "plug-in interface (PluginC.h)")
  endif()
  if(PluginFramework_CXX_ABI AND NOT abi STREQUAL PluginFramework_CXX_ABI)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): a plug-in of AbstractPlugin shares C++ classes "
                        "with the framework, so it needs a compiler of the framework's C++ ABI: the framework was "
                        "built by ${PluginFramework_CXX_COMPILER} (the ${PluginFramework_CXX_ABI} C++ ABI), this "
                        "project's C++ compiler is ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (the "
                        "${abi} C++ ABI). Write the plug-in against the C plug-in interface (PluginC.h, or the C++ "
                        "layer PluginCppLayer.h, which any compiler builds) and pass C_INTERFACE, or build it with "
                        "the framework's tool chain.")
  endif()
endfunction()

function(plugin_framework_add_plugin target)
  cmake_parse_arguments(P "C_INTERFACE" "RC;ICON;ICON_COLOUR;DESCRIPTOR;OUTPUT_DIRECTORY;INSTALL_DESTINATION"
                        "SOURCES;RC_INCLUDES;RC_DEPENDS" ${ARGN})
  if(NOT P_SOURCES)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): SOURCES is required")
  endif()
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): unknown arguments ${P_UNPARSED_ARGUMENTS}")
  endif()
  set(interface PluginFramework::Framework)
  if(P_C_INTERFACE)
    set(interface PluginFramework::PluginInterface)
  endif()
  if(NOT TARGET ${interface})
    message(FATAL_ERROR "plugin_framework_add_plugin(${target}): the target ${interface} is missing "
                        "(find_package(PluginFramework) first)")
  endif()
  if(NOT P_C_INTERFACE)
    _plugin_framework_check_cxx_abi(${target})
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
    _plugin_framework_icon_tool(icon_tool icon_tool_target)
    add_custom_command(OUTPUT "${icon_dir}/${P_ICON}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
      COMMAND ${icon_tool} "${icon_dir}/${P_ICON}" ${P_ICON_COLOUR}
      DEPENDS ${icon_tool}
      COMMENT "Writing the icon ${P_ICON} of ${target}"
      VERBATIM)
    list(APPEND P_RC_INCLUDES "${icon_dir}")
    list(APPEND P_RC_DEPENDS "${icon_dir}/${P_ICON}")
  endif()

  add_library(${target} SHARED ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${interface})
  if(P_C_INTERFACE AND P_RC AND NOT WIN32)
    target_link_libraries(${target} PRIVATE PluginFramework::Platform)
  endif()
  if(P_ICON AND icon_tool_target)
    add_dependencies(${target} ${icon_tool_target})
  endif()
  plugin_framework_plugin_settings(${target} OUTPUT_DIRECTORY "${P_OUTPUT_DIRECTORY}")
  if(WIN32)
    # A Windows DLL keeps its target's name: Hello.dll, not libHello.dll.
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()

  if(P_RC)
    _plugin_framework_header_dirs(header_dirs)
    plugin_add_resources(TARGET ${target} RC "${P_RC}" INCLUDES ${P_RC_INCLUDES} ${header_dirs}
                         DEPENDS ${P_RC_DEPENDS})
  endif()

  if(P_DESCRIPTOR)
    get_filename_component(descriptor "${P_DESCRIPTOR}" ABSOLUTE)
    get_filename_component(descriptor_name "${descriptor}" NAME)
    if(descriptor_name MATCHES "^(.+)\\.in$")
      set(descriptor_name "${CMAKE_MATCH_1}")
      set(template "${descriptor}")
      set(PLUGIN_LIBRARY "$<TARGET_FILE_NAME:${target}>")
      set(descriptor "${CMAKE_CURRENT_BINARY_DIR}/${target}.descriptor/${descriptor_name}")
      configure_file("${template}" "${descriptor}.in" @ONLY)
      file(GENERATE OUTPUT "${descriptor}" INPUT "${descriptor}.in")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${descriptor}" "$<TARGET_FILE_DIR:${target}>/${descriptor_name}"
      VERBATIM)
    # A changed descriptor relinks nothing, but it must reach the folder all the same.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${descriptor}")
  endif()

  if(P_INSTALL_DESTINATION)
    install(TARGETS ${target} LIBRARY DESTINATION "${P_INSTALL_DESTINATION}"
                              RUNTIME DESTINATION "${P_INSTALL_DESTINATION}"
                              ARCHIVE DESTINATION "${P_INSTALL_DESTINATION}" EXCLUDE_FROM_ALL)
    if(P_DESCRIPTOR)
      install(FILES "${descriptor}" DESTINATION "${P_INSTALL_DESTINATION}")
    endif()
  endif()
endfunction()
