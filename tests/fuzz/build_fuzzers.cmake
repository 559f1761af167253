# Configures and builds the fuzz targets in a clang build folder of their own:
#   cmake -DSOURCE_DIR= -DBINARY_DIR= -DCXX_COMPILER= [-DGENERATOR=] [-DJOBS=] [-DLAUNCHER=]
#         -P build_fuzzers.cmake
# LAUNCHER is a compiler launcher such as ccache.
# Used by ./dev fuzz and by the fuzz.build test of the normal build.

foreach(var SOURCE_DIR BINARY_DIR CXX_COMPILER)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_fuzzers.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${CXX_COMPILER}")
  find_program(found_compiler "${CXX_COMPILER}")
  if(NOT found_compiler)
    message(FATAL_ERROR "no clang++ (${CXX_COMPILER}): install clang and libclang-rt-14-dev, as ./dev test does")
  endif()
  set(CXX_COMPILER "${found_compiler}")
endif()
if(NOT JOBS)
  set(JOBS 2)
endif()

set(configure_args -S "${SOURCE_DIR}" -B "${BINARY_DIR}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DDORVI_FUZZ=ON
  -DDORVI_BUILD_TESTS=OFF)
if(LAUNCHER)
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
if(GENERATOR AND NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  list(APPEND configure_args -G "${GENERATOR}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" ${configure_args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BINARY_DIR} failed: ${status}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target dorvi-fuzzers --parallel ${JOBS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${BINARY_DIR} failed: ${status}")
endif()
