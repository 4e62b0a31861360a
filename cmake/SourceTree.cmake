# suite_git_checkout(RESULT SOURCE): RESULT is TRUE when SOURCE is the top of
# a git checkout, and so of the suite's own repository: a release tarball
# unpacked inside another checkout must not take that one's files or time.
# SUITE_GIT names the git program (when found).
function(suite_git_checkout result source)
  set(${result} FALSE PARENT_SCOPE)
  find_program(SUITE_GIT git)
  mark_as_advanced(SUITE_GIT)
  if(NOT SUITE_GIT)
    return()
  endif()
  execute_process(COMMAND ${SUITE_GIT} -C ${source} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source}" source)
    if(top STREQUAL source)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()
