# The flags a distribution builds its programs with, for the optimised build
# types (Release, RelWithDebInfo, MinSizeRel), from which packages are made.
#
# Where dpkg-buildflags exists its answer is taken, with every hardening
# feature asked for unless DEB_BUILD_MAINT_OPTIONS already says otherwise, so
# that the distribution's own choices (and its DEB_*_APPEND and the like)
# win; only the features it does not know yet (stack clash and branch
# protection, in older releases) are added. Without it, the common list
# below is used. Optimisation and debugging flags stay the build type's.
#
# Sanitizer and fuzz builds are left alone: they instrument the code for
# finding faults, and a fortified call would abort before the sanitizer can
# report. Unoptimised builds (None, Debug) are left alone too, since
# _FORTIFY_SOURCE needs the optimiser.
#
# The same builds map the source and build folders to fixed names in what
# the compiler records (debugging information, __FILE__), so that the
# programs, and with them the package, do not depend on where the tree or
# the build lies.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

set(suite_hardened_configs Release RelWithDebInfo MinSizeRel)

# suite_dpkg_buildflags(RESULT ARGS...): what dpkg-buildflags ARGS prints,
# with every hardening feature asked for unless DEB_BUILD_MAINT_OPTIONS says
# otherwise.
function(suite_dpkg_buildflags result)
  set(options hardening=+all)
  if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
            ${SUITE_DPKG_BUILDFLAGS} ${ARGN}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " arguments)
    message(FATAL_ERROR "dpkg-buildflags ${arguments} failed (status ${status})")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

# suite_dpkg_flags(RESULT KIND): dpkg-buildflags --get KIND as a list,
# without the flags the build type owns (-O, -g) or that this file sets for
# both folders (the prefix maps: dpkg-buildflags knows only the current one).
function(suite_dpkg_flags result kind)
  suite_dpkg_buildflags(flags --get ${kind})
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O|g)")
  list(FILTER flags EXCLUDE REGEX "^-f(file|debug|macro)-prefix-map=")
  set(${result} ${flags} PARENT_SCOPE)
endfunction()

function(suite_hardening)
  if(SUITE_SANITIZE OR SUITE_FUZZ)
    return()
  endif()
  find_program(SUITE_DPKG_BUILDFLAGS dpkg-buildflags)
  mark_as_advanced(SUITE_DPKG_BUILDFLAGS)
  if(SUITE_DPKG_BUILDFLAGS)
    suite_dpkg_flags(cppflags CPPFLAGS)
    suite_dpkg_flags(cxxflags CXXFLAGS)
    suite_dpkg_flags(link LDFLAGS)
    set(compile ${cppflags} ${cxxflags})
    # Only the features this dpkg does not know yet (it decides on the
    # others, switched off included).
    suite_dpkg_buildflags(features --query-features hardening)
    set(added)
    if(NOT features MATCHES "Feature: stackclash")
      list(APPEND added -fstack-clash-protection)
    endif()
    if(NOT features MATCHES "Feature: branch")
      list(APPEND added -fcf-protection)
    endif()
  else()
    set(compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    set(added -fstack-protector-strong -fstack-clash-protection -fcf-protection
              -Wformat -Werror=format-security)
    set(link -Wl,-z,relro -Wl,-z,now)
  endif()
  # Only what this compiler takes for this processor: -fcf-protection is an
  # x86 feature. -Werror=format-security alone draws a warning that -Wformat
  # is off.
  set(CMAKE_REQUIRED_FLAGS -Wformat)
  foreach(flag IN LISTS added)
    string(MAKE_C_IDENTIFIER "SUITE_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      list(APPEND compile ${flag})
    endif()
  endforeach()

  # Position-independent executables, whatever the compiler's default.
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)

  list(APPEND compile "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=./build")
  list(JOIN suite_hardened_configs "," configs)
  foreach(flag IN LISTS compile)
    add_compile_options("$<$<CONFIG:${configs}>:${flag}>")
  endforeach()
  foreach(flag IN LISTS link)
    add_link_options("$<$<CONFIG:${configs}>:${flag}>")
  endforeach()
  list(JOIN compile " " compile)
  list(JOIN link " " link)
  message(STATUS "Hardened builds (${configs}) compile with: ${compile}")
  message(STATUS "Hardened builds (${configs}) link with: ${link}")
endfunction()
