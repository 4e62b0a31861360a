# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS).
set(stage ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode ${file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

# The compiler's identification in each program's .comment section serves
# no one at run time; Debian's own strip removes it as well.
file(GLOB programs ${stage}/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_SUITE_OBJCOPY} --remove-section=.comment ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy cannot remove the .comment section of ${program}")
  endif()
endforeach()

# What lintian reports of the package on purpose, with the reasons. It
# belongs to the package only: an install into /usr/local has no use for it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(overrides ${stage}/share/lintian/overrides)
  file(MAKE_DIRECTORY ${overrides})
  file(COPY_FILE ${CPACK_SUITE_SOURCE_DIR}/cmake/lintian-overrides ${overrides}/${CPACK_PACKAGE_NAME})
  file(CHMOD ${overrides}/${CPACK_PACKAGE_NAME} FILE_PERMISSIONS ${file_mode})
endif()

# The folders an install creates take the umask of whoever packs (the files
# get their modes from the install rules): every folder is open to all.
file(GLOB_RECURSE folders LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(folder IN LISTS folders ITEMS ${CPACK_TEMPORARY_DIRECTORY})
  if(IS_DIRECTORY ${folder} AND NOT IS_SYMLINK ${folder})
    file(CHMOD ${folder} DIRECTORY_PERMISSIONS ${folder_mode})
  endif()
endforeach()
