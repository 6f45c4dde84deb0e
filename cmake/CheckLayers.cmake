# cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
# Fails when a source of a layer includes a header of a layer above its own.
# Each folder under SOURCE_DIR is a layer; what each may include is listed
# here, bottom up, and mirrors what its library links.
# Each list is exact: a layer named there that no source of the layer
# includes fails the check too, so the lists (and the tables of
# docs/architecture.md drawn from them) say what each layer uses.
cmake_policy(VERSION 3.25)
set(allowed_text text)
# Files replaced whole, through the file-system calls tests can make fail.
set(allowed_files files text)
set(allowed_data data text)
# The two database connections, used by the catalogue, the quotes and the tools.
set(allowed_db db data text)
set(allowed_catalogue catalogue db data text)
# The quote store: hosts use it, no layer does.
set(allowed_quotes quotes db data text)
set(allowed_grid grid text)
set(allowed_forms forms grid text)
set(allowed_cipher cipher text)
set(allowed_host host forms)
set(allowed_editor editor host forms grid data text)
# The diagram window is a plain form over the settings store.
set(allowed_diagram diagram forms files text)
set(allowed_labour labour editor host forms catalogue data cipher text)
set(allowed_parts parts diagram editor host forms catalogue data cipher text)
set(allowed_entry entry labour parts diagram editor host data)
# The Qt runtime renders the forms runtime's control models, nothing above.
set(allowed_qt qt forms grid text)
# The catalogue maintainer's tools: they also use the cipher.
set(allowed_tools tools catalogue db data cipher files text)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: pass -DSOURCE_DIR=<the src folder>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
set(violations "")
set(layers_seen "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[a-z_]+" layer "${source}")
  if(NOT DEFINED allowed_${layer})
    string(APPEND violations "  ${source}: the folder '${layer}' is no known layer\n")
    continue()
  endif()
  list(APPEND layers_seen ${layer})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      continue() # a header beside the source
    endif()
    string(REGEX MATCH "^[a-z_]+" used "${header}")
    list(APPEND used_by_${layer} ${used})
    list(FIND allowed_${layer} ${used} found)
    if(found EQUAL -1)
      string(APPEND violations "  ${source} includes \"${header}\": '${layer}' may not use '${used}'\n")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES layers_seen)
foreach(layer IN LISTS layers_seen)
  foreach(allowed IN LISTS allowed_${layer})
    if(NOT allowed STREQUAL layer AND NOT allowed IN_LIST used_by_${layer})
      string(APPEND violations "  '${layer}' lists '${allowed}', which none of its sources includes\n")
    endif()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes of a higher layer, or a list that says more than is used:\n${violations}")
endif()
list(LENGTH sources count)
message(STATUS "Layers: ${count} sources, every include from its own layer or one below")
