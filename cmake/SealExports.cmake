# The binary interface of a shipped library comes from one list beside it,
# "NAME BYTES" a line ('#' starts a comment line; BYTES are the argument bytes
# of the 32-bit stdcall form). The same list makes the Linux version script
# and the Windows module-definition file, so the two systems cannot export
# different names.
#
# Linux: the version script keeps the table to the listed names, also when a
#   C++ standard library template static would otherwise get default
#   visibility.
# Windows: the .def file names every export undecorated. 32-bit callers look
#   up "CPConvertBuf", not "_CPConvertBuf@16": the .def gives the decorated
#   symbol and --kill-at strips the decoration from the exported name, while
#   the import library still resolves a caller's __stdcall reference.

# The lines of an export list, each checked to be "NAME BYTES"; the list is
# read again whenever it changes.
function(seal_read_export_list list out)
  get_filename_component(list "${list}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  file(STRINGS "${list}" lines REGEX "^[^#]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) ([0-9]+)$")
      message(FATAL_ERROR "${list}: \"${line}\" is not \"NAME BYTES\"")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Writes "text" to "output" only when it differs, so that a configure run
# rebuilds nothing that did not change.
function(seal_write_if_changed output text)
  file(WRITE "${output}.new" "${text}")
  configure_file("${output}.new" "${output}" COPYONLY)
endfunction()

function(seal_exports target list)
  seal_read_export_list("${list}" lines)

  set(x86 FALSE)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(x86 TRUE)
  endif()
  set(script "{\n  global:\n")
  set(def "LIBRARY ${target}\nEXPORTS\n")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*) ([0-9]+)$" matched "${line}")
    string(APPEND script "    ${CMAKE_MATCH_1};\n")
    if(x86)
      string(APPEND def "  ${CMAKE_MATCH_1}@${CMAKE_MATCH_2}\n")
    else()
      string(APPEND def "  ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")

  if(WIN32)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    seal_write_if_changed("${output}" "${def}")
    target_sources(${target} PRIVATE "${output}")
    if(x86)
      target_link_options(${target} PRIVATE "LINKER:--kill-at")
    endif()
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
    seal_write_if_changed("${output}" "${script}")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${output}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${output}")
  endif()
endfunction()

# The documented names of shipped libraries as a C header, for a program that
# loads each library and looks every name up:
#   seal_export_table(OUTPUT header.h LIBRARIES codepager.dll codepager/codepager.exports ...)
# The header defines kExportedLibraries, one { file name, names } entry per
# library ending with { NULL, NULL }, each names array ending with NULL.
function(seal_export_table)
  cmake_parse_arguments(ARG "" "OUTPUT" "LIBRARIES" ${ARGN})
  set(text "/* Made by seal_export_table from the export lists: edit them, not this. */\n")
  string(APPEND text "#include <stddef.h>\n#include <wchar.h>\n\n")
  string(APPEND text "struct ExportedLibrary {\n  const wchar_t* file;\n  const char* const* names;\n};\n\n")
  set(entries "")
  set(index 0)
  set(libraries ${ARG_LIBRARIES})
  while(libraries)
    list(POP_FRONT libraries file list)
    seal_read_export_list("${list}" lines)
    string(APPEND text "static const char* const kNames${index}[] = {\n")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${line}")
      string(APPEND text "  \"${name}\",\n")
    endforeach()
    string(APPEND text "  NULL};\n\n")
    string(APPEND entries "  {L\"${file}\", kNames${index}},\n")
    math(EXPR index "${index} + 1")
  endwhile()
  string(APPEND text "static const struct ExportedLibrary kExportedLibraries[] = {\n${entries}  {NULL, NULL}};\n")
  seal_write_if_changed("${ARG_OUTPUT}" "${text}")
endfunction()
