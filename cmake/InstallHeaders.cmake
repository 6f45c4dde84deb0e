# cmake -DSOURCE_DIR=<src> -DPUBLIC_HEADER=<include/belvane/belvane.hpp>
#       -DDESTINATION=<prefix/include/belvane> -DWITH_QT=ON|OFF -P InstallHeaders.cmake
# Installs the headers a host reaches from <belvane/belvane.hpp> (and, with
# the Qt runtime, from <belvane/qt/qt_runtime.hpp>) under
# <prefix>/include/belvane/<layer>/, each including the others as
# <belvane/<layer>/...>, so a host's include path holds only
# <prefix>/include and no folder of a generic name. No other header is
# installed: the layers' inner workings, the backends' own headers (which
# need SQLite's and libpq's), the quote store's seam to its two databases and
# the catalogue maintainer's tools stay inside the library.
cmake_policy(VERSION 3.25)
set(layers text data db catalogue quotes grid forms cipher host editor diagram labour parts entry)
if(WITH_QT)
  list(APPEND layers qt)
endif()
list(JOIN layers "|" alternatives)

function(install_header from to)
  file(READ "${from}" content)
  string(REGEX REPLACE "#include \"((${alternatives})/[^\"]*)\"" "#include <belvane/\\1>"
         content "${content}")
  file(WRITE "${to}" "${content}")
  message(STATUS "Installing: ${to}")
endfunction()

# The headers the public ones include, followed to the end.
macro(queue_includes file)
  file(STRINGS "${file}" lines REGEX "^#include \"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    list(APPEND pending "${included}")
  endforeach()
endmacro()
set(pending "")
queue_includes("${PUBLIC_HEADER}")
if(WITH_QT)
  list(APPEND pending qt/qt_runtime.hpp)
endif()
set(headers "")
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST headers)
    continue()
  endif()
  if(NOT EXISTS "${SOURCE_DIR}/${header}")
    message(FATAL_ERROR "A public header includes ${header}, which is not in ${SOURCE_DIR}")
  endif()
  string(REGEX MATCH "^[a-z_]+" layer "${header}")
  if(NOT layer IN_LIST layers)
    message(FATAL_ERROR "A public header includes ${header}, of no layer that installs")
  endif()
  list(APPEND headers "${header}")
  queue_includes("${SOURCE_DIR}/${header}")
endwhile()

foreach(header IN LISTS headers)
  get_filename_component(folder "${DESTINATION}/${header}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  install_header("${SOURCE_DIR}/${header}" "${DESTINATION}/${header}")
endforeach()
install_header("${PUBLIC_HEADER}" "${DESTINATION}/belvane.hpp")
# Headers a host may include by the name they once had: each still builds.
foreach(moved "data/quote_store.hpp=quotes/quote_store.hpp"
        "data/catalogue.hpp=catalogue/catalogue.hpp")
  string(REPLACE "=" ";" moved "${moved}")
  list(GET moved 0 old)
  list(GET moved 1 new)
  get_filename_component(folder "${DESTINATION}/${old}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${DESTINATION}/${old}"
       "#pragma once\n// This header is <belvane/${new}> now.\n#include <belvane/${new}>\n")
  message(STATUS "Installing: ${DESTINATION}/${old}")
endforeach()
