# Configures, builds and runs the consumer project against the installed
# tree in PREFIX, finding the filter through VIA: "cmake" (find_package) or
# "pkg-config" (mwmac.pc). Nothing of the build tree is visible to it.
cmake_minimum_required(VERSION 3.25)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "consumer_${VIA}: ${text}")
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(args -S "${PROJECT}" -B "${WORK}" -DCONSUMER_VIA=${VIA} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
if(GENERATOR)
  list(APPEND args -G "${GENERATOR}")
endif()
if(C_COMPILER)
  list(APPEND args "-DCMAKE_C_COMPILER=${C_COMPILER}")
endif()
if(SANITIZE)
  # The installed library carries the sanitizer runtimes: so must its host.
  list(APPEND args "-DCMAKE_C_FLAGS=-fsanitize=address,undefined"
       "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()

set(env)
if(VIA STREQUAL "cmake")
  list(APPEND args "-DCMAKE_PREFIX_PATH=${PREFIX}")
else()
  # Only the installed mwmac.pc: no system copy can stand in for it.
  set(env "PKG_CONFIG_LIBDIR=${PREFIX}/${LIBDIR}/pkgconfig" "PKG_CONFIG_PATH=")
endif()

if(VIA STREQUAL "pkg-config")
  # mwmac.pc must name the tree it was installed into, whatever prefix the
  # build tree was configured with.
  find_program(PKG_CONFIG_EXECUTABLE NAMES pkg-config pkgconf REQUIRED)
  foreach(variable prefix includedir libdir)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${env} "${PKG_CONFIG_EXECUTABLE}"
                            --variable=${variable} mwmac
      RESULT_VARIABLE rc OUTPUT_VARIABLE value ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      fail("pkg-config does not find mwmac.pc in ${PREFIX}/${LIBDIR}/pkgconfig: ${err}")
    endif()
    get_filename_component(value "${value}" REALPATH)
    get_filename_component(real_prefix "${PREFIX}" REALPATH)
    if(NOT value MATCHES "^${real_prefix}(/|$)")
      file(READ "${PREFIX}/${LIBDIR}/pkgconfig/mwmac.pc" pc)
      fail("the installed mwmac.pc gives ${variable}=${value}, outside the install prefix "
           "${PREFIX}: the file is filled in when the build tree is configured, so it does not "
           "follow `cmake --install --prefix`. Installed mwmac.pc:\n${pc}")
    endif()
  endforeach()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${env} "${CMAKE_COMMAND}" ${args}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  set(hint "")
  if(VIA STREQUAL "pkg-config")
    file(READ "${PREFIX}/${LIBDIR}/pkgconfig/mwmac.pc" pc)
    set(hint "\ninstalled mwmac.pc:\n${pc}")
  endif()
  fail("configure failed (${rc}):\n${out}${err}${hint}")
endif()
message(STATUS "${out}")

if(VIA STREQUAL "cmake")
  file(STRINGS "${WORK}/CMakeCache.txt" dir_line REGEX "^mwmac_DIR:")
  string(REGEX REPLACE "^mwmac_DIR:[A-Z]*=" "" found "${dir_line}")
  if(NOT found STREQUAL "${PREFIX}/${LIBDIR}/cmake/mwmac")
    fail("find_package found the package in '${found}', not in the installed tree")
  endif()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("build failed (${rc}):\n${out}${err}")
endif()

set(exe "${WORK}/mwmac_consumer")
if(READELF)
  execute_process(COMMAND "${READELF}" -d "${exe}" OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libmwmac\\.so\\.${SOVERSION}\\]")
    fail("the consumer does not depend on libmwmac.so.${SOVERSION} by its SONAME:\n${dynamic}")
  endif()
endif()

execute_process(COMMAND "${exe}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "read \"Hello\" from a Microsoft Works \\(MAC\\) 2.0 document")
  fail("the consumer failed (${rc}):\n${out}${err}")
endif()
message(STATUS "${out}")
