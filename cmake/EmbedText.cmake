# dorvi_embed_text(<output.cpp> <input> <namespace> <symbol> [SUBSTITUTE])
#
# Compiles a text file into the program as `const char <symbol>[]`. The
# file is read at configure time, and editing it reconfigures. With
# SUBSTITUTE, @VARIABLE@ references are replaced by CMake variables first.
function(dorvi_embed_text output input namespace symbol)
  file(READ "${input}" text)
  if("SUBSTITUTE" IN_LIST ARGN)
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT "${output}" CONTENT
"// Generated from ${input}; do not edit.
namespace ${namespace} {
extern const char ${symbol}[] = {${bytes}0x00};
}
" @ONLY)
endfunction()
