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

# The address the window opens on the panel host <host>.
function(dorvi_derived_panel_url out host)
  set(${out} "https://${host}/app/videoedit?standalone=1" PARENT_SCOPE)
endfunction()

# Sets the cache variable DORVI_PANEL_URL. An address given on the command
# line (or through -C) is kept as given from then on, whatever it is, empty
# included; otherwise the address follows DORVI_PANEL_HOST, also when the host
# changes in an existing build folder, so that the window never opens one
# host while the access policy trusts another. DORVI_PANEL_URL_DERIVED_FROM
# remembers the host the address was derived from, or is empty for an
# address given; -UDORVI_PANEL_URL makes it follow the host again.
function(dorvi_resolve_panel_url)
  set(doc "Address the main window shows; empty or non-http selects the built-in page")
  set(follows FALSE)
  if(NOT DEFINED CACHE{DORVI_PANEL_URL})
    set(follows TRUE)
  else()
    # A value set from outside this file comes with another help text.
    get_property(help CACHE DORVI_PANEL_URL PROPERTY HELPSTRING)
    if(help STREQUAL doc)
      if(DEFINED CACHE{DORVI_PANEL_URL_DERIVED_FROM})
        if(NOT "$CACHE{DORVI_PANEL_URL_DERIVED_FROM}" STREQUAL "")
          # Still what was derived, unless edited in a cache editor since.
          dorvi_derived_panel_url(before "$CACHE{DORVI_PANEL_URL_DERIVED_FROM}")
          if("$CACHE{DORVI_PANEL_URL}" STREQUAL before)
            set(follows TRUE)
          endif()
        endif()
      elseif("$CACHE{DORVI_PANEL_URL}" MATCHES "^https://[a-z0-9.-]+/app/videoedit\\?standalone=1$")
        # A folder configured before the derivation was remembered.
        set(follows TRUE)
      endif()
    endif()
  endif()
  if(follows)
    dorvi_derived_panel_url(url "${DORVI_PANEL_HOST}")
    set(DORVI_PANEL_URL "${url}" CACHE STRING "${doc}" FORCE)
    set(DORVI_PANEL_URL_DERIVED_FROM "${DORVI_PANEL_HOST}" CACHE INTERNAL "")
  else()
    set(DORVI_PANEL_URL "$CACHE{DORVI_PANEL_URL}" CACHE STRING "${doc}" FORCE)
    set(DORVI_PANEL_URL_DERIVED_FROM "" CACHE INTERNAL "")
  endif()
endfunction()

# One status block with what this build compiles in.
function(dorvi_report_build_settings)
  if("$CACHE{DORVI_PANEL_URL_DERIVED_FROM}" STREQUAL "")
    set(origin "as given")
  else()
    set(origin "from the panel host")
  endif()
  if(NOT DORVI_PANEL_URL MATCHES "^http")
    string(APPEND origin ", so the built-in page")
  endif()
  message(STATUS "Build settings:\n"
    "     panel address   '${DORVI_PANEL_URL}' (${origin})\n"
    "     panel host      ${DORVI_PANEL_HOST}\n"
    "     service domain  ${DORVI_SERVICE_DOMAIN}")
endfunction()

# Renders text as a C++ string literal made only of hex escapes, so that any
# byte (quotes, backslashes, UTF-8) survives unchanged.
function(dorvi_cxx_literal out text)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
