# Resources for any module (shared library or executable) from an ordinary .rc script.
#
#   plugin_add_resources(TARGET <target> RC <file.rc> [INCLUDES <dir>...] [DEFINES <name[=value]>...]
#                        [DEPENDS <file>...])
#
# compiles the script with llvm-rc (UTF-8 source) into a .res file and embeds its bytes into the
# target, together with a registration that announces them to the platform layer when the module
# is loaded, for exactly that module. The target links the platform library (PluginPlatform).
# On Windows llvm-cvtres turns the .res into an object that is linked into the module's own
# resource section, which the system's resource functions read; a Microsoft-style tool chain
# (Visual Studio, clang-cl) compiles the script with its own resource compiler instead (rc.exe,
# or llvm-rc as clang-cl.cmake names it), which reads the script's #pragma code_page.
# Files that the script refers to (icons) are found beside it and in INCLUDES; files that the
# build generates belong in DEPENDS so they exist before the script is compiled.
#
# Run as a script (cmake -DINPUT=<res> -DOUTPUT=<cpp> -P PluginResources.cmake) it writes the
# source that embeds <res>; the build does this itself.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "PluginResources.cmake: INPUT and OUTPUT are required")
  endif()
  file(READ "${INPUT}" _hex HEX)
  string(LENGTH "${_hex}" _length)
  math(EXPR _bytes "${_length} / 2")
  # Sixteen bytes a line.
  string(REGEX REPLACE "(................................)" "\\1\n  " _hex "${_hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _array "${_hex}")
  get_filename_component(_name "${INPUT}" NAME)
  file(WRITE "${OUTPUT}.tmp"
"// Generated from ${_name} by PluginResources.cmake; do not edit.
#include <cstddef>

namespace Platform {
void RegisterModuleResources(const void* anchor, const void* data, std::size_t size);
void UnregisterModuleResources(const void* anchor, const void* data);
}  // namespace Platform

namespace {

alignas(4) const unsigned char kModuleResources[${_bytes}] = {
  ${_array}
};

// The array itself is the anchor: its address lies inside this module.
struct ModuleResourcesRegistration {
  ModuleResourcesRegistration() {
    Platform::RegisterModuleResources(kModuleResources, kModuleResources, sizeof kModuleResources);
  }
  ~ModuleResourcesRegistration() { Platform::UnregisterModuleResources(kModuleResources, kModuleResources); }
};

// Registered before the module's other static objects, so their constructors (and the library's
// entry point) can read the resources.
#if defined(__GNUC__)
__attribute__((init_priority(101)))
#endif
const ModuleResourcesRegistration gModuleResourcesRegistration;

}  // namespace
")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

include_guard(GLOBAL)

set(PLUGIN_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}" CACHE INTERNAL "")
find_program(PLUGIN_LLVM_RC NAMES llvm-rc-14 llvm-rc DOC "Resource compiler for .rc scripts")
if(WIN32)
  find_program(PLUGIN_LLVM_CVTRES NAMES llvm-cvtres-14 llvm-cvtres DOC "Converter of .res files to COFF objects")
endif()

function(plugin_add_resources)
  cmake_parse_arguments(R "" "TARGET;RC" "INCLUDES;DEFINES;DEPENDS" ${ARGN})
  if(NOT R_TARGET OR NOT R_RC)
    message(FATAL_ERROR "plugin_add_resources: TARGET and RC are required")
  endif()

  get_filename_component(rc "${R_RC}" ABSOLUTE)
  get_filename_component(rc_dir "${rc}" DIRECTORY)
  get_filename_component(rc_name "${rc}" NAME_WE)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}.resources")
  set(res "${out_dir}/${rc_name}.res")
  set(cpp "${out_dir}/${rc_name}.res.cpp")

  set(include_args /I "${rc_dir}")
  set(search_dirs "${rc_dir}")
  foreach(dir ${R_INCLUDES})
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND include_args /I "${dir}")
    list(APPEND search_dirs "${dir}")
  endforeach()

  set(define_args "")
  foreach(define ${R_DEFINES})
    list(APPEND define_args /D "${define}")
  endforeach()

  # Files the script names (icons, bitmaps) are dependencies of the .res.
  set(depends "${rc}" ${R_DEPENDS})
  file(STRINGS "${rc}" referenced REGEX "\"[^\"]+\\.([iI][cC][oO]|[bB][mM][pP]|[cC][uU][rR]|[pP][nN][gG])\"")
  foreach(line ${referenced})
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(file_name "${CMAKE_MATCH_1}")
    foreach(dir ${search_dirs})
      if(EXISTS "${dir}/${file_name}")
        list(APPEND depends "${dir}/${file_name}")
        break()
      endif()
    endforeach()
  endforeach()

  # A Microsoft-style tool chain (Visual Studio, clang-cl) compiles the script as a source of the
  # target with its own resource compiler, rc.exe or the tool chain's llvm-rc, which its linker
  # embeds: no LLVM tools are needed beside Visual Studio.
  if(WIN32 AND MSVC AND CMAKE_RC_COMPILER_LOADED)
    set_property(SOURCE "${rc}" APPEND PROPERTY INCLUDE_DIRECTORIES ${search_dirs})
    set_property(SOURCE "${rc}" APPEND PROPERTY COMPILE_DEFINITIONS ${R_DEFINES})
    set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS ${depends})
    target_sources(${R_TARGET} PRIVATE "${rc}")
    return()
  endif()

  if(NOT PLUGIN_LLVM_RC)
    message(FATAL_ERROR "plugin_add_resources: llvm-rc not found (install llvm-14)")
  endif()
  # "--" ends the options: the compiler reads a leading "/" as an option mark, so an absolute
  # script path such as /check/... would otherwise be taken for its /C option.
  add_custom_command(
    OUTPUT "${res}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND "${PLUGIN_LLVM_RC}" /C 65001 ${include_args} ${define_args} /FO "${res}" -- "${rc}"
    DEPENDS ${depends}
    WORKING_DIRECTORY "${rc_dir}"
    COMMENT "Compiling resources ${rc_name}.rc of ${R_TARGET}"
    VERBATIM)

  # Windows: the loader maps the module's own resource section, so the .res becomes a COFF object
  # linked into the DLL or EXE; nothing is registered at run time. The same llvm-rc as on Linux
  # compiles the script, so both platforms embed the same resources.
  if(WIN32)
    if(NOT PLUGIN_LLVM_CVTRES)
      message(FATAL_ERROR "plugin_add_resources: llvm-cvtres not found (install llvm-14)")
    endif()
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
      set(machine X64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
      set(machine ARM64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86)$")
      set(machine X86)
    else()
      message(FATAL_ERROR "plugin_add_resources: no resource object format for processor ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(obj "${out_dir}/${rc_name}.res.obj")
    # A fixed time stamp, so that the same script gives the same object.
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND "${PLUGIN_LLVM_CVTRES}" /MACHINE:${machine} /TIMESTAMP:0 /OUT:${obj} -- "${res}"
      DEPENDS "${res}"
      COMMENT "Converting resources ${rc_name}.res of ${R_TARGET} to an object"
      VERBATIM)
    # An object file among the sources is linked as it is.
    target_sources(${R_TARGET} PRIVATE "${obj}")
    return()
  endif()

  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${res} -DOUTPUT=${cpp} -P "${PLUGIN_RESOURCES_SCRIPT}"
    DEPENDS "${res}" "${PLUGIN_RESOURCES_SCRIPT}"
    COMMENT "Embedding resources ${rc_name}.res into ${R_TARGET}"
    VERBATIM)
  target_sources(${R_TARGET} PRIVATE "${cpp}")
endfunction()
