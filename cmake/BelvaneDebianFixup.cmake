# After CPack (CPACK_POST_BUILD_SCRIPTS): CPack gives a package with a
# library under /usr/lib maintainer scripts that only call ldconfig. Debian
# refreshes the linker's cache through the ldconfig trigger the library
# packages activate instead, and a package with a postrm is kept as
# "config-files" after `apt-get remove`; so such scripts are dropped and the
# package is built again with dpkg-deb, its times the release's.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work ${deb}.fixup)
  file(REMOVE_RECURSE ${work})
  execute_process(COMMAND dpkg-deb -R ${deb} ${work} COMMAND_ERROR_IS_FATAL ANY)
  set(dropped FALSE)
  foreach(script postinst postrm)
    if(EXISTS ${work}/DEBIAN/${script})
      file(STRINGS ${work}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^[ \t]*(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi)?[ \t]*$")
      if(lines STREQUAL "")
        file(REMOVE ${work}/DEBIAN/${script})
        set(dropped TRUE)
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}
                            dpkg-deb --root-owner-group -Zxz --build ${work} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "Dropped the ldconfig-only maintainer scripts of ${deb}")
  endif()
  file(REMOVE_RECURSE ${work})
endforeach()
