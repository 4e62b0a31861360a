# A build for another processor with Debian's cross compilers:
#   cmake -S . -B build-cross-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/cross.cmake -DSUITE_CROSS_TRIPLE=s390x-linux-gnu
# (scripts/cross does this, and installs what it needs). The path-search
# library and GoogleTest come from the distribution's packages for that
# processor (libkpathsea-dev:ARCH, libgtest-dev:ARCH) in /usr/lib/MULTIARCH.

# Checks of the compiler build projects of their own, which get the triple
# only when it is named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUITE_CROSS_TRIPLE)
if(NOT SUITE_CROSS_TRIPLE)
  message(FATAL_ERROR "cmake/cross.cmake needs -DSUITE_CROSS_TRIPLE=TRIPLE, e.g. s390x-linux-gnu")
endif()

string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${SUITE_CROSS_TRIPLE})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${SUITE_CROSS_TRIPLE}-g++)

# The folder of the foreign packages is the compiler's multiarch name, which
# differs from the triple on 32-bit x86 (i686-linux-gnu puts its libraries
# in i386-linux-gnu).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
                OUTPUT_VARIABLE suite_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_LIBRARY_ARCHITECTURE ${suite_multiarch})
# pkg-config must read the foreign .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${suite_multiarch}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Static programs and tests: the emulator then needs neither the foreign C++
# runtime (which no package here brings) nor a foreign loader and C library
# that match each other (the cross compiler's own C library is an older
# build than the foreign libc6, and a process that loads one with the
# other's loader crashes at once).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Libraries are looked for as archives only; the platform's defaults, which
# prefer shared ones, are read after this file, so the choice is made in a
# file CMake reads after them.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/cross-static.cmake)
