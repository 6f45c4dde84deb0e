# cmake -DSOURCE_DIR=<src> -DPUBLIC_HEADER=<include/belvane/belvane.hpp>
#       -DLIST=<cmake/PublicHeaders.txt> -DWORK=<folder> -P CheckPublicHeaders.cmake
# Installs the public headers (with the Qt runtime's) into WORK as a package
# does and fails unless what lands there is exactly the list kept in the
# repository, so that a new include in a public header cannot grow the API
# unseen: a header that joins or leaves the API changes the list too.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR}
                        -DPUBLIC_HEADER=${PUBLIC_HEADER} -DDESTINATION=${WORK}/belvane -DWITH_QT=ON
                        -P ${CMAKE_CURRENT_LIST_DIR}/InstallHeaders.cmake
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Installing the public headers failed")
endif()
file(GLOB_RECURSE installed RELATIVE ${WORK}/belvane ${WORK}/belvane/*)
list(SORT installed)
file(STRINGS "${LIST}" listed REGEX "^[^#]")
list(SORT listed)
set(problems "")
foreach(header IN LISTS installed)
  if(NOT header IN_LIST listed)
    string(APPEND problems "  installed but not listed: ${header}\n")
  endif()
endforeach()
foreach(header IN LISTS listed)
  if(NOT header IN_LIST installed)
    string(APPEND problems "  listed but not installed: ${header}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "The public headers differ from ${LIST}:\n${problems}")
endif()
list(LENGTH installed count)
message(STATUS "Public headers: the ${count} listed, no other")
