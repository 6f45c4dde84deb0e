# What makes the install a set of Debian packages (make package, with CPack):
#   libbelvane1     libbelvane.so.1, the headless component (component "lib")
#   libbelvane-qt1  libbelvane_qt.so.1, the Qt desktop runtime ("libqt")
#   belvane-common  the vehicle diagram pages and the sample catalogue ("common")
#   belvane         the catalogue maintainers' tool ("runtime")
#   belvane-quote   the desktop quoting application, its desktop entry,
#                   AppStream metainfo and icons ("quote")
#   belvane-dev     headers, CMake and pkg-config files, the host guide and the
#                   example host ("dev")
#   belvane-doc     the API reference, with its doc-base entry ("doc")
# and a -dbgsym package (the detached debug files) of each package with ELF
# files. Every install rule of the project belongs to "runtime" unless it
# names another component (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME). The paths
# the programs know at run time come from the configure step, so the
# packages are made from a tree configured with CMAKE_INSTALL_PREFIX=/usr
# (make package does so).
include(GNUInstallDirs)

# The one place for the maintainer's name and address, and the homepage.
set(BELVANE_PACKAGE_MAINTAINER "Belvane developers <belvane@tarnwick.example>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(BELVANE_HOMEPAGE "https://belvane.tarnwick.example/"
    CACHE STRING "The Homepage of the packages and of the AppStream metainfo (ending in /)")
string(REGEX REPLACE "^.*<(.*)>.*$" "\\1" BELVANE_MAINTAINER_EMAIL "${BELVANE_PACKAGE_MAINTAINER}")
# The reverse-DNS id of Belvane Quote: its desktop entry and metainfo.
set(BELVANE_APP_ID example.tarnwick.BelvaneQuote)

# The release's date: the last commit's (else SOURCE_DATE_EPOCH's), so the
# changelog, the metainfo, the manual pages and the packages' times are the
# same whenever the same commit is packaged.
set(_epoch "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _epoch MATCHES "^[0-9]+$" AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(_epoch $ENV{SOURCE_DATE_EPOCH})
endif()
if(NOT _epoch MATCHES "^[0-9]+$")
  string(TIMESTAMP _epoch "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d @${_epoch} OUTPUT_VARIABLE BELVANE_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND date -u +%F -d @${_epoch} OUTPUT_VARIABLE BELVANE_RELEASE_DAY
                OUTPUT_STRIP_TRAILING_WHITESPACE)

set(_pkgdoc ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkgdoc})

# ---- the programs and their data ----
if(DEFINED BELVANE_SAMPLE_CATALOGUE)
  install(FILES ${BELVANE_SAMPLE_CATALOGUE} DESTINATION ${CMAKE_INSTALL_DATADIR}/belvane
          COMPONENT common)
endif()

# Manual pages from the programs' own --help, remade whenever a program is.
find_program(HELP2MAN_EXECUTABLE help2man)
set(_pages "")
if(HELP2MAN_EXECUTABLE)
  set(_programs belvane)
  set(_about_belvane "tools for Belvane catalogues, the field cipher and settings")
  if(TARGET belvane-quote)
    list(APPEND _programs belvane-quote)
    set(_about_belvane-quote "desktop quoting application over a quote database")
  endif()
  foreach(program IN LISTS _programs)
    set(_page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${_epoch} QT_QPA_PLATFORM=offscreen
              ASAN_OPTIONS=detect_leaks=0
              bash ${PROJECT_SOURCE_DIR}/scripts/make-manpage.sh $<TARGET_FILE:${program}>
              "${_about_${program}}" ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m ${_page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/scripts/make-manpage.sh
              ${PROJECT_SOURCE_DIR}/packaging/man/${program}.h2m
      COMMENT "Writing the manual page of ${program}" VERBATIM)
    list(APPEND _pages ${_page})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${_pages})
  install(FILES ${PROJECT_BINARY_DIR}/man/belvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT runtime)
  if(TARGET belvane-quote)
    install(FILES ${PROJECT_BINARY_DIR}/man/belvane-quote.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT quote)
  endif()
else()
  message(STATUS "help2man not found: no manual pages (make deps installs it)")
endif()

# Belvane Quote's desktop entry and metainfo under its reverse-DNS id, and
# its icon in the hicolor sizes: the SVG, and PNGs drawn from it.
find_program(RSVG_CONVERT rsvg-convert)
set(_icons "")
if(TARGET belvane-quote)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${BELVANE_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quote)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${BELVANE_APP_ID}.metainfo.xml.in
                 ${_pkgdoc}/${BELVANE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${_pkgdoc}/${BELVANE_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quote)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/belvane-quote.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quote)
  if(RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
      set(_png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/belvane-quote.png)
      add_custom_command(OUTPUT ${_png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${_png}
                ${PROJECT_SOURCE_DIR}/packaging/belvane-quote.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/belvane-quote.svg VERBATIM)
      list(APPEND _icons ${_png})
      install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              COMPONENT quote)
    endforeach()
  else()
    message(STATUS "rsvg-convert not found: no PNG icons (make deps installs it)")
  endif()
endif()
add_custom_target(icons ALL DEPENDS ${_icons})

# Each package's copyright and changelog, in its own doc folder.
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${_pkgdoc}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_pkgdoc}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${_pkgdoc}/changelog OUTPUT_FILE ${_pkgdoc}/changelog.gz)
set(_packages lib=libbelvane1 libqt=libbelvane-qt1 common=belvane-common runtime=belvane
              quote=belvane-quote dev=belvane-dev doc=belvane-doc)
foreach(pair IN LISTS _packages)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${_pkgdoc}/copyright ${_pkgdoc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# ---- the dev package ----
# The pkg-config files find the prefix from where they lie: as many folders
# up as the library folder is deep, and one more for pkgconfig/.
set(BELVANE_PC_PREFIX "\${pcfiledir}/..")
string(REPLACE "/" ";" _depth "${CMAKE_INSTALL_LIBDIR}")
foreach(_ IN LISTS _depth)
  string(APPEND BELVANE_PC_PREFIX "/..")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/belvane.pc.in ${_pkgdoc}/belvane.pc @ONLY)
install(FILES ${_pkgdoc}/belvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
if(TARGET belvane_qt_component)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/belvane-qt.pc.in ${_pkgdoc}/belvane-qt.pc @ONLY)
  install(FILES ${_pkgdoc}/belvane-qt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/belvane-dev COMPONENT dev)
# The example host, as the guide builds it.
install(FILES ${PROJECT_SOURCE_DIR}/examples/host/CMakeLists.txt
        ${PROJECT_SOURCE_DIR}/examples/host/main.cpp
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/belvane-dev/examples/host COMPONENT dev)

# ---- the doc package ----
# The API reference (make docs): Doxygen over the headers as they install.
find_package(Doxygen QUIET)
set(BELVANE_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
if(DOXYGEN_FOUND)
  set(_with_qt OFF)
  if(TARGET belvane_qt_component)
    set(_with_qt ON)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${BELVANE_DOCS_DIR}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${BELVANE_DOCS_DIR}/include ${BELVANE_DOCS_DIR}/html
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
            -DPUBLIC_HEADER=${PROJECT_SOURCE_DIR}/include/belvane/belvane.hpp
            -DDESTINATION=${BELVANE_DOCS_DIR}/include/belvane -DWITH_QT=${_with_qt}
            -P ${PROJECT_SOURCE_DIR}/cmake/InstallHeaders.cmake
    COMMAND ${DOXYGEN_EXECUTABLE} ${BELVANE_DOCS_DIR}/Doxyfile
    COMMENT "Writing the API reference to ${BELVANE_DOCS_DIR}/html" VERBATIM)
else()
  add_custom_target(docs COMMAND ${CMAKE_COMMAND} -E echo "doxygen not found (make deps)"
                    COMMAND ${CMAKE_COMMAND} -E false)
endif()
# Shipped when it has been made (make package makes it first).
install(DIRECTORY ${BELVANE_DOCS_DIR}/html/ OPTIONAL
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/belvane-doc/api COMPONENT doc)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/belvane-doc.doc-base
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base RENAME belvane-doc.belvane-api COMPONENT doc)

include(BelvaneCPack)
