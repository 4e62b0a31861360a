# Run by cpack on each package it made (CPACK_POST_BUILD_SCRIPTS). cpack
# gives the members of a .deb (an ar archive) the modes its temporary files
# got from the umask of whoever packs; every member is made 644, as Debian's
# own tools write them, so that the package's bytes do not depend on that.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} end)
  set(offset 8) # after "!<arch>\n"
  while(offset LESS end)
    # A member's header: name 16, time 12, owner 6, group 6, mode 8, size 10,
    # then "`\n"; the data follows, padded to an even length.
    file(READ ${package} header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 58 2 magic)
    if(NOT magic STREQUAL "`\n")
      message(FATAL_ERROR "${package}: no archive member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(
      COMMAND sh -c "printf '%-8s' 100644 | dd of=\"$0\" bs=1 seek=\"$1\" conv=notrunc status=none"
              ${package} ${mode_at}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${package}: cannot set the mode of the member at byte ${offset}")
    endif()
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
