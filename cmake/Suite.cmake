# Helpers shared by the program folders.

# The path-search library, found through pkg-config; only the programs that
# need it link suite::kpathsea.
function(suite_require_kpathsea)
  if(TARGET suite::kpathsea)
    return()
  endif()
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(KPATHSEA IMPORTED_TARGET GLOBAL kpathsea)
  endif()
  if(NOT KPATHSEA_FOUND)
    message(FATAL_ERROR
      "The path-search library (pkg-config module 'kpathsea') was not found.\n"
      "Install it with scripts/setup (Debian package libkpathsea-dev).")
  endif()
  add_library(suite::kpathsea ALIAS PkgConfig::KPATHSEA)
endfunction()

# suite_program(NAME SOURCES... [LIBS libs...]): one program in bin/NAME.
function(suite_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE suite_common ${P_LIBS})
endfunction()

# suite_unit_test(NAME SOURCES... [LIBS libs...]): a GoogleTest binary.
function(suite_unit_test name)
  if(NOT SUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# suite_cli_test(NAME FILE): a script of `testing` lines run against bin/.
function(suite_cli_test name file)
  if(NOT SUITE_TESTS)
    return()
  endif()
  add_test(NAME ${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/testing.sh ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  # The path-search library keeps some small allocations of its own to the
  # end; the sanitizer build reports leaks of the suite's code only.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "BIN=${CMAKE_BINARY_DIR}/bin;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endfunction()
