# SPDX-License-Identifier: MIT
# Run by CPack on the staged install before it packs it: strips every ELF file as
# Debian's own tools do, the build's comment and note sections with the debugging
# information and (for shared libraries) the symbols nobody links to.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(how --remove-section=.comment --remove-section=.note)
  if(file MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND how --strip-unneeded)
  endif()
  execute_process(COMMAND strip ${how} "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
