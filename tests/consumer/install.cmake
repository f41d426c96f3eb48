# Installs the build tree into PREFIX and checks what lands there: the
# header, the library with its SONAME and version links, exactly the twenty
# exported names, the CMake package and mwmac.pc.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "consumer_install: ${text}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config_args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("cmake --install failed (${rc}):\n${out}${err}")
endif()

set(lib "${PREFIX}/${LIBDIR}")
foreach(f
    "${PREFIX}/${INCLUDEDIR}/mwmac.h"
    "${lib}/libmwmac.so"
    "${lib}/libmwmac.so.${SOVERSION}"
    "${lib}/libmwmac.so.${VERSION}"
    "${lib}/cmake/mwmac/mwmacConfig.cmake"
    "${lib}/cmake/mwmac/mwmacConfigVersion.cmake"
    "${lib}/cmake/mwmac/mwmacTargets.cmake"
    "${lib}/pkgconfig/mwmac.pc"
    "${PREFIX}/share/licenses/mwmac/LICENSE")
  if(NOT EXISTS "${f}")
    fail("not installed: ${f}")
  endif()
endforeach()
file(READ "${lib}/pkgconfig/mwmac.pc" pc)
if(NOT pc MATCHES "\nLicense: MIT\n")
  fail("mwmac.pc states no MIT licence")
endif()
foreach(link libmwmac.so libmwmac.so.${SOVERSION})
  if(NOT IS_SYMLINK "${lib}/${link}")
    fail("${link} is not a symbolic link")
  endif()
endforeach()

# The installed library names itself by its SONAME, and keeps no run path
# into the build tree.
if(NOT READELF)
  find_program(READELF readelf REQUIRED)
endif()
execute_process(COMMAND "${READELF}" -d "${lib}/libmwmac.so.${VERSION}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE dynamic ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("readelf -d failed: ${err}")
endif()
if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libmwmac\\.so\\.${SOVERSION}\\]")
  fail("the installed library has no SONAME libmwmac.so.${SOVERSION}:\n${dynamic}")
endif()
if(dynamic MATCHES "\\((RPATH|RUNPATH)\\)[^\n]*\\[([^]\n]*)\\]")
  if(CMAKE_MATCH_2 MATCHES "^${BUILD_DIR}")
    fail("the installed library keeps a run path into the build tree: ${CMAKE_MATCH_2}")
  endif()
endif()

# Exactly the twenty names of the ledger, in the installed copy too.
if(NOT NM)
  find_program(NM nm REQUIRED)
endif()
execute_process(COMMAND "${NM}" -D --defined-only "${lib}/libmwmac.so.${VERSION}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE symbols)
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
file(STRINGS "${DEF_FILE}" def_lines REGEX "@ *[0-9]+")
set(expected)
foreach(line IN LISTS def_lines)
  string(REGEX REPLACE "^[ \t]*([A-Za-z]+).*" "\\1" name "${line}")
  list(APPEND expected "${name}")
endforeach()
list(SORT expected)
list(LENGTH expected count)
if(NOT count EQUAL 20 OR NOT names STREQUAL expected)
  fail("the installed library exports\n  ${names}\nnot the twenty names\n  ${expected}")
endif()
message(STATUS "installed into ${PREFIX}: header, libmwmac.so.${VERSION} (SONAME libmwmac.so.${SOVERSION}), 20 names, CMake package, mwmac.pc")
