# The flags a distribution builds its programs with, for the optimised build
# types (Release, RelWithDebInfo, MinSizeRel), from which packages are made.
#
# Where dpkg-buildflags exists its answer is taken, with every hardening
# feature asked for unless DEB_BUILD_MAINT_OPTIONS already says otherwise, so
# that the distribution's own choices (and its DEB_*_APPEND and the like)
# win. What it leaves out, and everything on a system without it, comes from
# the list below. Optimisation and debugging flags stay the build type's.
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

# suite_flags_mention(RESULT FLAGS REGEX): whether a flag of FLAGS matches.
function(suite_flags_mention result flags regex)
  set(found FALSE)
  foreach(flag IN LISTS flags)
    if(flag MATCHES "${regex}")
      set(found TRUE)
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# suite_dpkg_buildflags(RESULT KIND): dpkg-buildflags --get KIND as a list,
# without the flags the build type owns (-O, -g) or that this file sets for
# both folders (the prefix maps: dpkg-buildflags knows only the current one).
function(suite_dpkg_buildflags result kind)
  set(options hardening=+all)
  if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
    set(options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
            ${SUITE_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (status ${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O|g)")
  list(FILTER flags EXCLUDE REGEX "^-f(file|debug|macro)-prefix-map=")
  set(${result} ${flags} PARENT_SCOPE)
endfunction()

function(suite_hardening)
  if(SUITE_SANITIZE OR SUITE_FUZZ)
    return()
  endif()
  set(compile)
  set(link)
  find_program(SUITE_DPKG_BUILDFLAGS dpkg-buildflags)
  mark_as_advanced(SUITE_DPKG_BUILDFLAGS)
  if(SUITE_DPKG_BUILDFLAGS)
    suite_dpkg_buildflags(cppflags CPPFLAGS)
    suite_dpkg_buildflags(cxxflags CXXFLAGS)
    suite_dpkg_buildflags(link LDFLAGS)
    set(compile ${cppflags} ${cxxflags})
  endif()

  # What the distribution's flags leave undecided (a feature it turns off
  # counts as decided) comes from the common list, as far as this compiler
  # takes it for this processor: -fcf-protection is an x86 feature.
  suite_flags_mention(decided "${compile}" "_FORTIFY_SOURCE")
  if(NOT decided)
    list(APPEND compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
  # FEATURE:FLAG, FLAG added unless a flag (or its -fno-, -Wno- form) names
  # FEATURE.
  foreach(default IN ITEMS stack-protector:-fstack-protector-strong
                           stack-clash-protection:-fstack-clash-protection
                           cf-protection:-fcf-protection
                           format:-Wformat format-security:-Werror=format-security)
    string(REGEX REPLACE ":.*" "" feature "${default}")
    string(REGEX REPLACE "^[^:]*:" "" flag "${default}")
    suite_flags_mention(decided "${compile}"
                        "^-(f|W|Werror=)(no-)?${feature}(=.*|-strong|-all|-explicit)?$")
    if(NOT decided)
      string(MAKE_C_IDENTIFIER "SUITE_HAS${flag}" known)
      check_cxx_compiler_flag(${flag} ${known})
      if(${known})
        list(APPEND compile ${flag})
      endif()
    endif()
  endforeach()
  suite_flags_mention(relro "${link}" "relro")
  if(NOT relro)
    list(APPEND link -Wl,-z,relro)
  endif()
  suite_flags_mention(now "${link}" "-z,now|bindnow")
  if(NOT now)
    list(APPEND link -Wl,-z,now)
  endif()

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
