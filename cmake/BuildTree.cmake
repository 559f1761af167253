# Configures and builds a tree of this source with build settings of its own:
#   cmake -DSOURCE_DIR= -DBINARY_DIR= -DTARGETS=<a,b,...> [-DGENERATOR=] [-DJOBS=]
#         [-DBUILD_TYPE=] [-DCXX_COMPILER=] [-DLAUNCHER=] [-DDORVI_<SETTING>=...]
#         -P BuildTree.cmake
# Every DORVI_* variable given is handed on as a cache setting, empty values
# included (an empty DORVI_PANEL_URL selects the built-in page). LAUNCHER is
# a compiler launcher such as ccache. Used by ./dev fuzz and by the tests that
# need another build (see cmake/TreeBuildTests.cmake).

foreach(var SOURCE_DIR BINARY_DIR TARGETS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "BuildTree.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT JOBS)
  set(JOBS 2)
endif()

set(configure_args -S "${SOURCE_DIR}" -B "${BINARY_DIR}")
# The generator of an existing tree cannot change.
if(GENERATOR AND NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  list(APPEND configure_args -G "${GENERATOR}")
endif()
if(BUILD_TYPE)
  list(APPEND configure_args "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
endif()
if(CXX_COMPILER)
  if(NOT EXISTS "${CXX_COMPILER}")
    find_program(found_compiler "${CXX_COMPILER}")
    if(NOT found_compiler)
      message(FATAL_ERROR "no compiler ${CXX_COMPILER}: ./dev test installs the ones the tests use")
    endif()
    set(CXX_COMPILER "${found_compiler}")
  endif()
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
endif()
if(LAUNCHER)
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()

get_cmake_property(variables VARIABLES)
get_cmake_property(cache_variables CACHE_VARIABLES)
set(settings ${variables} ${cache_variables})
list(REMOVE_DUPLICATES settings)
list(FILTER settings INCLUDE REGEX "^DORVI_")
foreach(setting IN LISTS settings)
  list(APPEND configure_args "-D${setting}=${${setting}}")
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" ${configure_args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BINARY_DIR} failed: ${status}")
endif()
string(REPLACE "," ";" targets "${TARGETS}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --parallel ${JOBS} --target ${targets}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${BINARY_DIR} failed: ${status}")
endif()
