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

# suite_program(NAME SOURCES... [LIBS libs...]): one program in bin/NAME,
# installed into the prefix's bin folder. The C++ runtime is linked in
# statically: loading it would cost each short run more than its work.
function(suite_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE suite_common ${P_LIBS})
  target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# suite_man_page(PAGE [PROGRAM program] [USAGE args...] [TESTS file] [ALIASES names...]):
# the manual page PAGE (roff, man macros), installed compressed into the
# folder of its section (PAGE's suffix). Each alias is installed as a
# symbolic link to the page, as Debian does for a page of several names: a
# `.so` stub would resolve only from the manual's root, so `man -l` could not
# show it. When tests are built, a test checks the page: groff and mandoc
# find nothing to warn about, it has the sections users expect and, for a
# program's page, names every option the program's usage text (from running
# it with USAGE) shows, and every exit status the TESTS file expects.
find_program(SUITE_GZIP gzip REQUIRED)
function(suite_man_page page)
  cmake_parse_arguments(M "" "PROGRAM;TESTS" "USAGE;ALIASES" ${ARGN})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  string(REGEX MATCH "[^.]+$" section ${page})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" >\"$2\"" ${SUITE_GZIP} ${source} ${compressed}
    DEPENDS ${source} VERBATIM)
  add_custom_target(man_${page} ALL DEPENDS ${compressed})
  set(installed ${compressed})
  foreach(alias IN LISTS M_ALIASES)
    file(CREATE_LINK ${page}.gz ${CMAKE_BINARY_DIR}/man/${alias}.gz SYMBOLIC)
    list(APPEND installed ${CMAKE_BINARY_DIR}/man/${alias}.gz)
  endforeach()
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})

  if(NOT SUITE_TESTS)
    return()
  endif()
  set(tests)
  if(M_TESTS)
    set(tests ${CMAKE_CURRENT_SOURCE_DIR}/${M_TESTS})
  endif()
  set(program)
  if(M_PROGRAM)
    set(program ${CMAKE_BINARY_DIR}/bin/${M_PROGRAM})
  endif()
  add_test(NAME ${page}.man
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/manpage.sh ${source}
                   "${program}" "${tests}" ${M_USAGE})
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
