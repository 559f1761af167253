# DORVI_SANITIZE: every target of this build checked by AddressSanitizer
# (with LeakSanitizer) and UndefinedBehaviorSanitizer. Undefined behaviour
# ends the process like a memory error does, so no finding scrolls by.
# tests/sanitized builds and tests such a folder from the normal build.
option(DORVI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(DORVI_SANITIZE)
  if(DORVI_FUZZ)
    message(FATAL_ERROR "DORVI_FUZZ instruments with sanitizers of its own; leave DORVI_SANITIZE off")
  endif()
  set(dorvi_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${dorvi_sanitize_flags})
  add_link_options(${dorvi_sanitize_flags})
endif()
