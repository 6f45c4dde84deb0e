# The CPack settings of the Debian packages (see BelvaneDebian.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME belvane)
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${BELVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The ELF files keep their debug information until CPack moves it into the
# -dbgsym packages (under /usr/lib/debug/.build-id/) and strips them.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_COMPONENTS_ALL lib libqt common runtime quote dev doc)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BELVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BELVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libbelvane-qt1 links libbelvane.so.1 of the build (libbelvane1 says its version).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Every time in the packages is the release's (the last commit's): see
# BelvaneDebianFixup.cmake, which sets it for CPack.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack-project.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} ${_epoch})\n")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/BelvaneDebianFixup.cmake)

set(_about "Belvane lets an estimator pick and edit the labour and parts lines of a
crash-repair quote from enciphered catalogues of labour schedules, vehicle
models and parts, in a labour editor and a parts editor with a vehicle
diagram.
.
")

# The libraries: shlibs files (a package without a library gets none), the
# ldconfig trigger and nothing else.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
foreach(component LIB LIBQT)
  set(CPACK_DEBIAN_${component}_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
endforeach()
set(CPACK_DEBIAN_LIB_PACKAGE_NAME libbelvane1)
set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "belvane-common (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIB_DESCRIPTION "quote editing for crash-repair estimating - shared library
${_about}This package holds the shared library of the headless component (the
editors, CForms, record sets, the catalogue service, the quote store, the
field cipher and the headless runtime) that host programs link.")
set(CPACK_DEBIAN_LIBQT_PACKAGE_NAME libbelvane-qt1)
# dpkg-shlibdeps cannot see libbelvane1's shlibs while both are made.
set(CPACK_DEBIAN_LIBQT_PACKAGE_DEPENDS "libbelvane1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBQT_DESCRIPTION "quote editing for crash-repair estimating - Qt runtime library
${_about}This package holds the shared library of the Qt 6 desktop runtime that
puts the editors on screen in a host program.")

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME belvane-common)
set(CPACK_DEBIAN_COMMON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_COMMON_PACKAGE_SECTION misc)
# On purge, the machine-wide settings the programs made when run as root.
set(CPACK_DEBIAN_COMMON_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/debian-common/postrm)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging/debian-common)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/belvane-common.postrm
               ${PROJECT_BINARY_DIR}/packaging/debian-common/postrm COPYONLY)
set(CPACK_COMPONENT_COMMON_DESCRIPTION "quote editing for crash-repair estimating - common files
${_about}This package holds the vehicle diagram pages and a sample catalogue.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME belvane)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
# The programs link the shared libraries of the same build.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libbelvane1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "quote editing for crash-repair estimating - catalogue tool
${_about}This package holds the belvane command-line tool for catalogue
maintainers: catalogues on SQLite and PostgreSQL, the field cipher and the
settings.")

set(CPACK_DEBIAN_QUOTE_PACKAGE_NAME belvane-quote)
set(CPACK_DEBIAN_QUOTE_PACKAGE_SECTION misc)
# The icon theme's SVG icons and the diagram pages.
set(CPACK_DEBIAN_QUOTE_PACKAGE_DEPENDS "belvane-common (= ${PROJECT_VERSION}), libqt6svg6, libbelvane1 (= ${PROJECT_VERSION}), libbelvane-qt1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_QUOTE_DESCRIPTION "quote editing for crash-repair estimating - desktop application
${_about}This package holds Belvane Quote, a desktop quoting application over a
quote database (an SQLite file, or a PostgreSQL database shared by a shop's
workstations).")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME belvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libbelvane1 (= ${PROJECT_VERSION}), libbelvane-qt1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "g++ (>= 4:12), make, cmake (>= 3.25) | pkgconf")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "belvane-doc, qt6-base-dev, qt6-webengine-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "quote editing for crash-repair estimating - development files
${_about}This package holds what a host developer builds with: the C++20 headers,
the CMake package (find_package(Belvane)), the pkg-config files, the host
developer's guide and the example host.")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME belvane-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_COMPONENT_DOC_DESCRIPTION "quote editing for crash-repair estimating - API reference
${_about}This package holds the API reference of the headers in HTML, with the
host developer's guide as its first page.")

include(CPack)
