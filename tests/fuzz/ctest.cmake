# Included from the normal build (the top-level CMakeLists.txt, when
# DORVI_BUILD_TESTS is on and DORVI_FUZZ is off): one test builds every fuzz
# target in a clang build folder of its own, then one test per target runs it
# for DORVI_FUZZ_SECONDS on a scratch copy of its seeds.

set(DORVI_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under ctest")
find_program(DORVI_FUZZ_CXX NAMES clang++ clang++-14 DOC "clang that builds the fuzz targets")

set(fuzz_source_dir "${CMAKE_SOURCE_DIR}/tests/fuzz")
set(fuzz_binary_dir "${CMAKE_BINARY_DIR}/tests/fuzz/build-fuzz")

include(ProcessorCount)
ProcessorCount(fuzz_jobs)
if(fuzz_jobs EQUAL 0)
  set(fuzz_jobs 2)
endif()

add_test(NAME fuzz.build
  COMMAND "${CMAKE_COMMAND}"
    "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "-DBINARY_DIR=${fuzz_binary_dir}"
    "-DCXX_COMPILER=${DORVI_FUZZ_CXX}"
    "-DGENERATOR=${CMAKE_GENERATOR}"
    "-DJOBS=${fuzz_jobs}"
    "-DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
    -P "${fuzz_source_dir}/build_fuzzers.cmake")
# Shares the e2e variant builds' lock: builds side by side only fight over
# the same cores.
set_tests_properties(fuzz.build PROPERTIES
  FIXTURES_SETUP fuzz-build
  RESOURCE_LOCK e2e-variant-build
  TIMEOUT 3600
  LABELS "fuzz;fuzz-build")

file(GLOB fuzz_sources CONFIGURE_DEPENDS "${fuzz_source_dir}/*.cpp")
foreach(source IN LISTS fuzz_sources)
  get_filename_component(name "${source}" NAME_WE)
  add_test(NAME fuzz.${name}
    COMMAND "${fuzz_source_dir}/run_fuzzer.sh" "${name}" "${fuzz_binary_dir}/fuzz/${name}"
            "${DORVI_FUZZ_SECONDS}" "${CMAKE_BINARY_DIR}/tests/fuzz/runs/${name}")
  math(EXPR fuzz_timeout "${DORVI_FUZZ_SECONDS} + 300")
  set_tests_properties(fuzz.${name} PROPERTIES
    FIXTURES_REQUIRED fuzz-build
    TIMEOUT ${fuzz_timeout}
    LABELS fuzz)
endforeach()
