# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE). The
# package's files and archive members carry the time SOURCE_DATE_EPOCH
# names; when it is not set, this sets it, so that the same sources give the
# same package bytes whenever and wherever they are packaged: in a git
# checkout of the suite the time of its last commit, otherwise (a release
# tarball) the date of the package's change log, which travels with the
# sources and does not move when their files are copied or touched.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch)
include(${CPACK_SUITE_SOURCE_DIR}/cmake/SourceTree.cmake)
suite_git_checkout(git_checkout ${CPACK_SUITE_SOURCE_DIR})
if(git_checkout)
  execute_process(COMMAND ${SUITE_GIT} -C ${CPACK_SUITE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  # The trailer line of the change log: " -- NAME <ADDRESS>  DATE".
  file(STRINGS ${CPACK_SUITE_SOURCE_DIR}/cmake/changelog.Debian.in trailer REGEX "^ -- ")
  string(REGEX REPLACE ".*>  " "" date "${trailer}")
  execute_process(COMMAND date -u -d "${date}" +%s
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cpack: no time for the package's files: set SOURCE_DATE_EPOCH")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
