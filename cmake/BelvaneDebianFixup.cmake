# After CPack (CPACK_POST_BUILD_SCRIPTS): CPack gives a package with a
# library under /usr/lib maintainer scripts that only call ldconfig. Debian
# refreshes the linker's cache through the ldconfig trigger the library
# packages activate instead, and a package with a postrm is kept as
# "config-files" after `apt-get remove`; so such scripts are dropped and the
# package is built again with dpkg-deb, its times the release's.
# CPack (3.25) writes the md5sums of a -dbgsym package with the full paths of
# its staging folder in the build tree: dpkg --verify cannot use them, and
# they name the build folder. They are written again relative to the root.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.d?deb$")
    continue()
  endif()
  set(work ${deb}.fixup)
  file(REMOVE_RECURSE ${work})
  execute_process(COMMAND dpkg-deb -R ${deb} ${work} COMMAND_ERROR_IS_FATAL ANY)
  set(rebuild FALSE)
  if(EXISTS ${work}/DEBIAN/md5sums)
    file(STRINGS ${work}/DEBIAN/md5sums sums)
    set(fixed "")
    foreach(line IN LISTS sums)
      # "<md5>  <path>": a path under the staging folder keeps what follows
      # its usr/, etc/ or opt/ folder.
      if(line MATCHES "^([0-9a-f]+)  /.*/[^/]+-dbgsym/((usr|etc|opt)/.*)$")
        set(line "${CMAKE_MATCH_1}  ${CMAKE_MATCH_2}")
        set(rebuild TRUE)
      endif()
      string(APPEND fixed "${line}\n")
    endforeach()
    file(WRITE ${work}/DEBIAN/md5sums "${fixed}")
  endif()
  foreach(script postinst postrm)
    if(EXISTS ${work}/DEBIAN/${script})
      file(STRINGS ${work}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^[ \t]*(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi)?[ \t]*$")
      if(lines STREQUAL "")
        file(REMOVE ${work}/DEBIAN/${script})
        set(rebuild TRUE)
      endif()
    endif()
  endforeach()
  if(rebuild)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}
                            dpkg-deb --root-owner-group -Zxz --build ${work} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "Fixed the maintainer scripts or md5sums of ${deb}")
  endif()
  file(REMOVE_RECURSE ${work})
endforeach()
