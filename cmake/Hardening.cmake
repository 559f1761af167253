# Release builds (./dev package, ./dev bench, the Release trees of the tests)
# are hardened as Debian hardens its own packages: stack protector,
# _FORTIFY_SOURCE, format checks, full RELRO with bind-now, and a position
# independent executable. The flags are the ones dpkg-buildflags adds for
# hardening=+all over hardening=-all, so they follow the distribution; without
# dpkg-buildflags the same flags as Debian 12's are used. Other build types
# keep their flags: the sanitizers and libFuzzer bring their own checks.

include(CheckPIESupported)

# Debian 12's hardening=+all on amd64, for systems without dpkg-buildflags.
set(dorvi_fallback_hardening_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
set(dorvi_fallback_hardening_link -Wl,-z,relro -Wl,-z,now)

# The flags of one dpkg-buildflags variable (CPPFLAGS, CXXFLAGS, LDFLAGS) under
# the given DEB_BUILD_MAINT_OPTIONS, as a list; fails when it cannot be read.
function(dorvi_dpkg_buildflags out program variable maint_options)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}" "${program}" --get ${variable}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE flags
    ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    set(${out} NOTFOUND PARENT_SCOPE)
    return()
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

# What hardening=+all adds to <variable> over hardening=-all.
function(dorvi_dpkg_hardening_flags out program variable)
  dorvi_dpkg_buildflags(hardened "${program}" ${variable} hardening=+all)
  dorvi_dpkg_buildflags(plain "${program}" ${variable} hardening=-all)
  if(hardened STREQUAL "NOTFOUND" OR plain STREQUAL "NOTFOUND")
    set(${out} NOTFOUND PARENT_SCOPE)
    return()
  endif()
  if(plain)
    list(REMOVE_ITEM hardened ${plain})
  endif()
  set(${out} "${hardened}" PARENT_SCOPE)
endfunction()

# Sets <compile_out> and <link_out> to the hardening flags for this system.
function(dorvi_hardening_flags compile_out link_out)
  find_program(DORVI_DPKG_BUILDFLAGS dpkg-buildflags)
  mark_as_advanced(DORVI_DPKG_BUILDFLAGS)
  if(DORVI_DPKG_BUILDFLAGS)
    dorvi_dpkg_hardening_flags(cpp "${DORVI_DPKG_BUILDFLAGS}" CPPFLAGS)
    dorvi_dpkg_hardening_flags(cxx "${DORVI_DPKG_BUILDFLAGS}" CXXFLAGS)
    dorvi_dpkg_hardening_flags(ld "${DORVI_DPKG_BUILDFLAGS}" LDFLAGS)
    if(NOT cpp STREQUAL "NOTFOUND" AND NOT cxx STREQUAL "NOTFOUND" AND NOT ld STREQUAL "NOTFOUND")
      set(${compile_out} ${cpp} ${cxx} PARENT_SCOPE)
      set(${link_out} ${ld} PARENT_SCOPE)
      return()
    endif()
    message(WARNING "dpkg-buildflags gave no hardening flags; using Debian 12's")
  endif()
  set(${compile_out} ${dorvi_fallback_hardening_compile} PARENT_SCOPE)
  set(${link_out} ${dorvi_fallback_hardening_link} PARENT_SCOPE)
endfunction()

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  dorvi_hardening_flags(dorvi_hardening_compile dorvi_hardening_link)
  add_compile_options(${dorvi_hardening_compile})
  add_link_options(${dorvi_hardening_link})
  # Executables link as PIE even where the compiler does not default to it.
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  list(JOIN dorvi_hardening_compile " " compile_text)
  list(JOIN dorvi_hardening_link " " link_text)
  message(STATUS "Hardening: ${compile_text} ${link_text}, position independent")
endif()
