// What the fuzz targets do when a property fails: say which one, then trap,
// so libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(condition)                                                                  \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);    \
      __builtin_trap();                                                                        \
    }                                                                                          \
  } while (false)
