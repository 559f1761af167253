# Configures and builds the sanitized shell and unit tests from the same
# source and build settings as the normal build, in a folder of its own:
#   cmake -DSOURCE_DIR= -DBINARY_DIR= -DPANEL_URL= -DPANEL_HOST= -DSERVICE_DOMAIN=
#         -DGENERATOR= -DBUILD_TYPE= -DCXX_COMPILER= [-DCXX_COMPILER_LAUNCHER=] -DJOBS=
#         -P build_sanitized.cmake

foreach(var SOURCE_DIR BINARY_DIR PANEL_HOST SERVICE_DOMAIN GENERATOR JOBS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "build_sanitized.cmake: ${var} is not set")
  endif()
endforeach()

# The unit tests are built too, so the tests stay on; the folder's own
# CTest list is never run (tests/sanitized skips itself there).
set(configure_args
  -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
  -DDORVI_SANITIZE=ON
  -DDORVI_BUILD_TESTS=ON
  "-DDORVI_PANEL_URL=${PANEL_URL}"
  "-DDORVI_PANEL_HOST=${PANEL_HOST}"
  "-DDORVI_SERVICE_DOMAIN=${SERVICE_DOMAIN}")
if(BUILD_TYPE)
  list(APPEND configure_args "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
endif()
if(CXX_COMPILER)
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
endif()
if(CXX_COMPILER_LAUNCHER)
  list(APPEND configure_args "-DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_COMPILER_LAUNCHER}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" ${configure_args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring ${BINARY_DIR} failed: ${status}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" --parallel ${JOBS}
          --target dorvi-videoedit dorvi-unit-tests dorvi-speech-tests dorvi-update-tests
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${BINARY_DIR} failed: ${status}")
endif()
