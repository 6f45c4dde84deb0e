# What makes the install a pair of Debian packages (make package, with CPack):
#   belvane      the shared libraries, `belvane`, `belvane-quote` with its
#                desktop entry and icon, the manual pages, the diagram pages
#                and the sample catalogue;
#   belvane-dev  the headers, the CMake package files, the pkg-config files,
#                the host developer's guide and the API reference.
# Every install rule of the project belongs to the component "runtime"
# unless it names "dev" (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME). The paths the
# programs know at run time (the diagram pages, the installed sample
# catalogue) come from the configure step, so the packages are made from a
# tree configured with CMAKE_INSTALL_PREFIX=/usr (make package does so).
include(GNUInstallDirs)

set(BELVANE_PACKAGE_MAINTAINER "Belvane developers <belvane@tarnwick.example>"
    CACHE STRING "The Maintainer field of the Debian packages")

# The release's date: the last commit's, so the changelog and the manual
# pages are the same whenever the same commit is packaged.
set(_epoch "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _epoch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _epoch MATCHES "^[0-9]+$")
  string(TIMESTAMP _epoch "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d @${_epoch} OUTPUT_VARIABLE BELVANE_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE)

set(_pkgdoc ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkgdoc})

# ---- the runtime package ----
if(DEFINED BELVANE_SAMPLE_CATALOGUE)
  install(FILES ${BELVANE_SAMPLE_CATALOGUE} DESTINATION ${CMAKE_INSTALL_DATADIR}/belvane
          COMPONENT runtime)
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
  install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
else()
  message(STATUS "help2man not found: no manual pages (make deps installs it)")
endif()

if(TARGET belvane-quote)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/belvane-quote.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/belvane-quote.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
endif()

# Each package's copyright and changelog, in its own doc folder.
set(BELVANE_MAINTAINER ${BELVANE_PACKAGE_MAINTAINER})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_pkgdoc}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${_pkgdoc}/changelog OUTPUT_FILE ${_pkgdoc}/changelog.gz)
foreach(component runtime dev)
  set(_package belvane)
  if(component STREQUAL dev)
    set(_package belvane-dev)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_pkgdoc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_package} COMPONENT ${component})
endforeach()

# ---- the dev package ----
configure_file(${PROJECT_SOURCE_DIR}/packaging/belvane.pc.in ${_pkgdoc}/belvane.pc @ONLY)
install(FILES ${_pkgdoc}/belvane.pc DESTINATION lib/pkgconfig COMPONENT dev)
if(TARGET belvane_qt_component)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/belvane-qt.pc.in ${_pkgdoc}/belvane-qt.pc @ONLY)
  install(FILES ${_pkgdoc}/belvane-qt.pc DESTINATION lib/pkgconfig COMPONENT dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/belvane-dev COMPONENT dev)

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
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/belvane-dev/api COMPONENT dev)

# ---- CPack ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME belvane)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BELVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BELVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from what the binaries link (dpkg-shlibdeps); the shared
# libraries get a shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME belvane)
# The shared libraries are registered by dpkg's ldconfig trigger; the
# package's own postinst and postrm keep CPack from writing ones that call
# ldconfig directly.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "quote editing for crash-repair estimating
Belvane lets an estimator pick and edit the labour and parts lines of a
crash-repair quote from enciphered catalogues of labour schedules, vehicle
models and parts, in a labour editor and a parts editor with a vehicle
diagram.
.
This package holds the component's shared libraries (for host programs),
Belvane Quote (a desktop quoting application over a quote database), the
belvane command-line tool for catalogue maintainers (catalogues, field
cipher, settings), the vehicle diagram pages and a sample catalogue.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME belvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "belvane (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "g++ (>= 4:12), cmake (>= 3.25) | pkgconf")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "qt6-base-dev, qt6-webengine-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "quote editing for crash-repair estimating - development files
Belvane lets an estimator pick and edit the labour and parts lines of a
crash-repair quote; a host program links it, opens its editors over a
record set of quote items and stores what changed.
.
This package holds what a host developer builds with: the C++20 headers,
the CMake package (find_package(Belvane)), the pkg-config files, the host
developer's guide and the API reference.")

include(CPack)
