# jvhtml_read_tcl_config(FILE) -- reads a Tcl's tclConfig.sh and sets, in
# the caller's scope:
#   TCL_VERSION       major.minor, e.g. 8.6 or 9.0
#   TCL_INCLUDE_PATH  the folder of tcl.h
#   TCL_LIBRARY       the shared library, e.g. .../libtcl9.0.so
# Values are taken as written, not run through a shell: a tclConfig.sh
# that only sources another (Debian's /usr/lib/tcl8.6) is followed to it.
function(jvhtml_read_tcl_config given)
  get_filename_component(file "${given}" REALPATH)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "TCL_CONFIG: ${given} does not exist")
  endif()
  file(STRINGS "${file}" lines REGEX "^TCL_(VERSION|LIB_FILE|LIB_SPEC|INCLUDE_SPEC)=")
  if(NOT lines)
    get_filename_component(name "${file}" NAME)
    get_filename_component(dir "${file}" DIRECTORY)
    get_filename_component(version_dir "${dir}" NAME)
    set(real /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/${version_dir}/${name})
    if(EXISTS "${real}" AND NOT real STREQUAL file)
      file(STRINGS "${real}" lines REGEX "^TCL_(VERSION|LIB_FILE|LIB_SPEC|INCLUDE_SPEC)=")
    endif()
  endif()
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([A-Z_]+)='?([^']*)'?$" _ "${line}")
    set(value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  string(REGEX MATCH "-I([^ ]+)" _ "${value_TCL_INCLUDE_SPEC}")
  set(include "${CMAKE_MATCH_1}")
  string(REGEX MATCH "-L([^ ]+)" _ "${value_TCL_LIB_SPEC}")
  set(library "${CMAKE_MATCH_1}/${value_TCL_LIB_FILE}")
  if(NOT value_TCL_VERSION OR NOT EXISTS "${include}/tcl.h" OR NOT EXISTS "${library}")
    message(FATAL_ERROR "TCL_CONFIG: ${file} names no Tcl with its tcl.h and shared library")
  endif()
  set(TCL_VERSION "${value_TCL_VERSION}" PARENT_SCOPE)
  set(TCL_INCLUDE_PATH "${include}" PARENT_SCOPE)
  set(TCL_LIBRARY "${library}" PARENT_SCOPE)
endfunction()
