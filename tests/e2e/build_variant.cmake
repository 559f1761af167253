# Configures and builds the shell from the same source with another panel
# address, in a build folder of its own:
#   cmake -DSOURCE_DIR= -DBINARY_DIR= -DPANEL_URL= -DPANEL_HOST= -DSERVICE_DOMAIN=
#         -DGENERATOR= -DBUILD_TYPE= -DCXX_COMPILER= [-DCXX_COMPILER_LAUNCHER=] -DJOBS=
#         -P build_variant.cmake
# PANEL_URL may be empty: that is one of the variants.

foreach(var SOURCE_DIR BINARY_DIR PANEL_HOST SERVICE_DOMAIN GENERATOR JOBS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_variant.cmake: ${var} is not set")
  endif()
endforeach()

set(configure_args
  -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
  "-DDORVI_PANEL_URL=${PANEL_URL}"
  "-DDORVI_PANEL_HOST=${PANEL_HOST}"
  "-DDORVI_SERVICE_DOMAIN=${SERVICE_DOMAIN}"
  -DDORVI_BUILD_TESTS=OFF)
if(BUILD_TYPE)
  list(APPEND configure_args "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
endif()
if(CXX_COMPILER)
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
endif()
# With the main build's compiler cache, a variant recompiles only what its
# panel address changes.
if(CXX_COMPILER_LAUNCHER)
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_COMPILER_LAUNCHER}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" ${configure_args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BINARY_DIR} failed: ${status}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --target dorvi-videoedit --parallel ${JOBS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${BINARY_DIR} failed: ${status}")
endif()
