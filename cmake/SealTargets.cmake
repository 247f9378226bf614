# Target helpers shared by every folder. Settings live on targets, never globally.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(seal_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wformat=2>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Wshadow -Wformat=2>)
endfunction()

# A libFuzzer target over one parser; built only with SEAL_BUILD_FUZZ and clang.
# CORPUS names the folder of seed inputs its runs start from.
function(seal_fuzz_target name)
  if(NOT SEAL_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "fuzz target ${name}: no seed folder ${corpus}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY SEAL_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY SEAL_FUZZ_RUNS "$<TARGET_FILE:${name}>\t${corpus}")
endfunction()

# After every folder: the target "fuzz" that builds every fuzz target, and
# fuzz-targets.txt in the build folder, one "program<TAB>seed folder" line
# per target, which scripts/fuzz.sh runs.
function(seal_fuzz_runs)
  if(NOT SEAL_BUILD_FUZZ)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY SEAL_FUZZ_TARGETS)
  get_property(runs GLOBAL PROPERTY SEAL_FUZZ_RUNS)
  add_custom_target(fuzz)
  add_dependencies(fuzz ${targets})
  list(JOIN runs "\n" lines)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz-targets.txt" CONTENT "${lines}\n")
endfunction()

# One GoogleTest executable registered with CTest, case by case.
function(seal_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  seal_warnings(${name})
  target_link_libraries(${name} PRIVATE seal::testsupport ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# A shared library we ship: versioned file names with a SONAME of the major
# version, the library in the libsealapi package, its development link and its
# C header (include/TARGET/HEADER, so callers write the same include in and out
# of the tree) in libsealapi-dev, and a place in the `sealapi` CMake package.
function(seal_install_shared_library target header)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS ${target} EXPORT sealapiTargets
    LIBRARY DESTINATION ${SEAL_INSTALL_LIBDIR} COMPONENT libsealapi NAMELINK_COMPONENT libsealapi-dev
    RUNTIME DESTINATION ${SEAL_INSTALL_BINDIR} COMPONENT libsealapi)
  install(FILES ${header} DESTINATION ${SEAL_INSTALL_INCLUDEDIR}/${target} COMPONENT libsealapi-dev)
endfunction()
