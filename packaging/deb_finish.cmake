# SPDX-License-Identifier: MIT
# Run by CPack on the packages it has made, to finish them as Debian's own tools would,
# packing again with dpkg-deb those it changes:
# - those named in CPACK_ORVESSA_MULTIARCH_SAME are marked "Multi-Arch: same"
#   (co-installable for several architectures), a field CPack does not write;
# - a package that renews the linker's cache through dpkg's ldconfig trigger loses the
#   postinst and postrm that CPack writes to call ldconfig beside it.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]*)" package "${control}")
  set(package "${CMAKE_MATCH_2}")
  if(package IN_LIST CPACK_ORVESSA_MULTIARCH_SAME)
    string(STRIP "${control}" control)
    file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
    set(changed TRUE)
  endif()

  if(EXISTS "${tree}/DEBIAN/triggers")
    file(STRINGS "${tree}/DEBIAN/triggers" ldconfig_trigger REGEX "^activate-noawait ldconfig$")
    foreach(script postinst postrm)
      if(ldconfig_trigger AND EXISTS "${tree}/DEBIAN/${script}")
        file(STRINGS "${tree}/DEBIAN/${script}" commands REGEX "^[ \t]*[a-z]")
        list(FILTER commands EXCLUDE REGEX "^[ \t]*(set -e|if .*then|ldconfig|fi)[ \t]*$")
        if(commands)
          message(FATAL_ERROR "${package}: ${script} does more than call ldconfig: ${commands}")
        endif()
        file(REMOVE "${tree}/DEBIAN/${script}")
        set(changed TRUE)
      endif()
    endforeach()
  endif()

  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
