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
function(seal_exports target list)
  get_filename_component(list "${list}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  file(STRINGS "${list}" lines REGEX "^[^#]")

  set(x86 FALSE)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(x86 TRUE)
  endif()
  set(script "{\n  global:\n")
  set(def "LIBRARY ${target}\nEXPORTS\n")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) ([0-9]+)$")
      message(FATAL_ERROR "${list}: \"${line}\" is not \"NAME BYTES\"")
    endif()
    string(APPEND script "    ${CMAKE_MATCH_1};\n")
    if(x86)
      string(APPEND def "  ${CMAKE_MATCH_1}@${CMAKE_MATCH_2}\n")
    else()
      string(APPEND def "  ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")

  # Copied into place only when the text changed, so a configure run
  # relinks nothing that did not change.
  if(WIN32)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
    file(WRITE "${output}.new" "${def}")
    configure_file("${output}.new" "${output}" COPYONLY)
    target_sources(${target} PRIVATE "${output}")
    if(x86)
      target_link_options(${target} PRIVATE "LINKER:--kill-at")
    endif()
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
    file(WRITE "${output}.new" "${script}")
    configure_file("${output}.new" "${output}" COPYONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${output}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${output}")
  endif()
endfunction()
