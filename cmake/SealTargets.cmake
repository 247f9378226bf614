# Target helpers shared by every folder. Settings live on targets, never globally.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(seal_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wformat=2>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Wshadow -Wformat=2>)
endfunction()

# A libFuzzer target over one parser; built only with SEAL_BUILD_FUZZ and clang.
function(seal_fuzz_target name)
  if(NOT SEAL_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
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
