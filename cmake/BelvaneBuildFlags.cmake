# How Debian builds its packages, for every build but the sanitizer and fuzz
# ones: the hardening flags of dpkg-buildflags (stack protector, fortified
# functions, format checks, full RELRO with bind-now; executables are PIE, as
# g++ makes them on Debian), and no path of the build machine in what is
# built, so the same commit built in two folders gives the same binaries.
option(BELVANE_HARDEN "Build with the hardening flags of dpkg-buildflags" ON)

if(BELVANE_HARDEN AND NOT BELVANE_SANITIZE AND NOT BELVANE_TSAN AND NOT BELVANE_FUZZ)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    set(_flags "")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE _got OUTPUT_STRIP_TRAILING_WHITESPACE)
      separate_arguments(_got UNIX_COMMAND "${_got}")
      # The optimisation and debug level are the build type's; the prefix map
      # of the folder CMake runs in is replaced by the two below.
      list(FILTER _got EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*)$")
      set(_${kind} ${_got})
    endforeach()
  else()
    set(_CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  endif()
  add_compile_options(${_CPPFLAGS} ${_CXXFLAGS})
  add_link_options(${_LDFLAGS})
  include(CheckPIESupported)
  check_pie_supported()
endif()

# The sources are named from the top of the tree ("./src/..."), the build
# folder, whatever its name, as "build" (the compiler's working folder in
# the debug information, and the files the build writes): in the debug
# information, in __FILE__ and in assertion texts. The later map is tried
# first, so a build folder inside the tree is "build" too.
if(NOT BELVANE_FUZZ)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()

# A program or library that links a library of the build gets a run path to
# the build folder; installing it blanks that path but keeps its length in
# the string table, so two build folders of different lengths would give
# different installed files (and build ids). Run paths relative to $ORIGIN
# are the same in every build folder.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
