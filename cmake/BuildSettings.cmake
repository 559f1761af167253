# Validation and C++ rendering of the build settings.

# Host names end up inside generated C++ and JavaScript sources, so only plain
# DNS names are accepted.
function(dorvi_check_host_name value what)
  if(NOT value MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$")
    message(FATAL_ERROR "${what} '${value}' is not a lower-case DNS name with at least two labels")
  endif()
endfunction()

function(dorvi_check_build_settings)
  dorvi_check_host_name("${DORVI_PANEL_HOST}" "DORVI_PANEL_HOST")
  dorvi_check_host_name("${DORVI_SERVICE_DOMAIN}" "DORVI_SERVICE_DOMAIN")
  string(LENGTH "${DORVI_PANEL_HOST}" host_length)
  string(LENGTH ".${DORVI_SERVICE_DOMAIN}" suffix_length)
  math(EXPR prefix_length "${host_length} - ${suffix_length}")
  set(inside FALSE)
  if(prefix_length GREATER 0)
    string(SUBSTRING "${DORVI_PANEL_HOST}" ${prefix_length} -1 tail)
    if(tail STREQUAL ".${DORVI_SERVICE_DOMAIN}")
      set(inside TRUE)
    endif()
  endif()
  if(NOT inside)
    message(FATAL_ERROR
      "DORVI_PANEL_HOST '${DORVI_PANEL_HOST}' is not a subdomain of "
      "DORVI_SERVICE_DOMAIN '${DORVI_SERVICE_DOMAIN}': the access policy and the "
      "speech bridge trust the service domain, so the panel must live under it")
  endif()
endfunction()

# Renders text as a C++ string literal made only of hex escapes, so that any
# byte (quotes, backslashes, UTF-8) survives unchanged.
function(dorvi_cxx_literal out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
