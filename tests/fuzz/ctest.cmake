# Included from the normal build (the top-level CMakeLists.txt, when
# DORVI_BUILD_TESTS is on and DORVI_FUZZ is off): one test builds every fuzz
# target in a clang build folder of its own, then one test per target runs it
# for DORVI_FUZZ_SECONDS on a scratch copy of its seeds.

set(DORVI_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under ctest")
find_program(DORVI_FUZZ_CXX NAMES clang++ clang++-14 DOC "clang that builds the fuzz targets")

set(fuzz_source_dir "${CMAKE_SOURCE_DIR}/tests/fuzz")
set(fuzz_binary_dir "${CMAKE_BINARY_DIR}/tests/fuzz/build-fuzz")

if(NOT DORVI_FUZZ_CXX)
  set(fuzz_cxx clang++)
else()
  set(fuzz_cxx "${DORVI_FUZZ_CXX}")
endif()
dorvi_add_tree_build(fuzz.build
  BINARY_DIR "${fuzz_binary_dir}"
  TARGETS dorvi-fuzzers
  FIXTURE fuzz-build
  LABELS fuzz fuzz-build
  BUILD_TYPE RelWithDebInfo
  CXX_COMPILER "${fuzz_cxx}"
  SETTINGS DORVI_FUZZ=ON
  COST 2000)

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
