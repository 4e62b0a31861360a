# Read after the platform's defaults in a build by cmake/cross.cmake: link
# the archives of the foreign packages, never their shared libraries.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
