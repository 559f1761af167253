# dorvi_add_tree_build(<test> BINARY_DIR <dir> TARGETS <target>... FIXTURE <fixture>
#                      LABELS <label>... [BUILD_TYPE <type>] [CXX_COMPILER <compiler>]
#                      [SETTINGS <DORVI_NAME=value>...] [COST <n>])
#
# A CTest test that configures and builds another tree of this source with
# cmake/BuildTree.cmake, as the fixture <fixture>. The tree gets this build's
# panel address, hosts, warning policy and configuration generator, then
# SETTINGS on top. The builds run side by side: each takes half of the
# machine's cores and tells CTest so (PROCESSORS), so CTest's -j still counts
# every core once. CTest starts the costliest first: give the tree on the
# longest path (its build and the tests after it) the highest COST.

include(ProcessorCount)
ProcessorCount(dorvi_cores)
math(EXPR dorvi_tree_jobs "${dorvi_cores} / 2")
if(dorvi_tree_jobs LESS 1)
  set(dorvi_tree_jobs 1)
endif()

function(dorvi_add_tree_build test)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY_DIR;FIXTURE;BUILD_TYPE;CXX_COMPILER;COST"
    "TARGETS;LABELS;SETTINGS")
  if(NOT arg_BUILD_TYPE)
    set(arg_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
  endif()
  if(NOT arg_COST)
    set(arg_COST 1000)
  endif()
  if(NOT arg_CXX_COMPILER)
    set(arg_CXX_COMPILER "${CMAKE_CXX_COMPILER}")
  endif()
  set(settings
    "DORVI_PANEL_HOST=${DORVI_PANEL_HOST}"
    "DORVI_SERVICE_DOMAIN=${DORVI_SERVICE_DOMAIN}"
    "DORVI_PANEL_URL=${DORVI_PANEL_URL}"
    "DORVI_WERROR=${DORVI_WERROR}"
    "DORVI_BUILD_TESTS=OFF"
    ${arg_SETTINGS})
  # Later settings override earlier ones of the same name.
  set(defines)
  foreach(setting IN LISTS settings)
    string(REGEX MATCH "^[A-Z0-9_]+" setting_name "${setting}")
    list(FILTER defines EXCLUDE REGEX "^-D${setting_name}=")
    list(APPEND defines "-D${setting}")
  endforeach()
  string(REPLACE ";" "," targets "${arg_TARGETS}")
  add_test(NAME ${test}
    COMMAND "${CMAKE_COMMAND}"
      "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
      "-DBINARY_DIR=${arg_BINARY_DIR}"
      "-DTARGETS=${targets}"
      "-DGENERATOR=${CMAKE_GENERATOR}"
      "-DJOBS=${dorvi_tree_jobs}"
      "-DBUILD_TYPE=${arg_BUILD_TYPE}"
      "-DCXX_COMPILER=${arg_CXX_COMPILER}"
      "-DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
      "-DDORVI_GEN_CONFIG=$<TARGET_FILE:dorvi-gen-config>"
      ${defines}
      -P "${CMAKE_SOURCE_DIR}/cmake/BuildTree.cmake")
  # A high cost makes CTest start the builds before the tests that wait for
  # nothing, whose cost it does not know on a first run.
  set_tests_properties(${test} PROPERTIES
    FIXTURES_SETUP ${arg_FIXTURE}
    PROCESSORS ${dorvi_tree_jobs}
    COST ${arg_COST}
    TIMEOUT 3600
    LABELS "${arg_LABELS}")
endfunction()

# dorvi_add_tree_unit_tests(<prefix> BINARY_DIR <dir> FIXTURE <fixture> LABELS <label>...
#                           [ENVIRONMENT <NAME=value>...])
#
# The three unit test programs of a tree that dorvi_add_tree_build makes, one
# test each (<prefix>.runtime, .speech, .update): their cases are listed only
# once they are built, after this folder is configured. Started through
# cmake -E env, since they do not exist yet when CTest reads the list.
function(dorvi_add_tree_unit_tests prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINARY_DIR;FIXTURE" "LABELS;ENVIRONMENT")
  foreach(entry IN ITEMS
      "runtime=tests/unit/dorvi-unit-tests"
      "speech=tests/unit/speech/dorvi-speech-tests"
      "update=tests/unit/update/dorvi-update-tests")
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 path)
    get_filename_component(folder "${arg_BINARY_DIR}/${path}" DIRECTORY)
    add_test(NAME ${prefix}.${name}
      COMMAND "${CMAKE_COMMAND}" -E env "${arg_BINARY_DIR}/${path}"
      WORKING_DIRECTORY "${folder}")
    set_tests_properties(${prefix}.${name} PROPERTIES
      FIXTURES_REQUIRED ${arg_FIXTURE}
      TIMEOUT 600
      LABELS "${arg_LABELS}")
    if(arg_ENVIRONMENT)
      set_tests_properties(${prefix}.${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
