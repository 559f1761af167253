# dorvi_add_shell(<name> PANEL_URL <url> FRONTEND <folder>)
#
# One shell executable: the shared code, its build settings and a built-in
# configuration generated from config/ with <folder> as its asset table. The
# configuration is also a library of its own, <name>-config, for the tests.
function(dorvi_add_shell name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PANEL_URL;FRONTEND" "")
  set(gen "${CMAKE_BINARY_DIR}/gen/${name}")

  dorvi_cxx_literal(PANEL_URL_LITERAL "${arg_PANEL_URL}")
  dorvi_cxx_literal(PANEL_HOST_LITERAL "${DORVI_PANEL_HOST}")
  dorvi_cxx_literal(SERVICE_DOMAIN_LITERAL "${DORVI_SERVICE_DOMAIN}")
  configure_file("${CMAKE_SOURCE_DIR}/src/build_settings.h.in" "${gen}/build_settings.h" @ONLY)

  file(GLOB_RECURSE frontend_files CONFIGURE_DEPENDS "${arg_FRONTEND}/*")
  file(GLOB_RECURSE config_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/config/*.json")
  set(icon "${CMAKE_SOURCE_DIR}/icons/32x32.png")
  add_custom_command(
    OUTPUT "${gen}/builtin_config.cpp"
    COMMAND dorvi-gen-config
      --config "${CMAKE_SOURCE_DIR}/config/app.json"
      --frontend "${arg_FRONTEND}"
      --icon "${icon}"
      --out "${gen}/builtin_config.cpp"
      --panel-host "${DORVI_PANEL_HOST}"
      --service-domain "${DORVI_SERVICE_DOMAIN}"
    DEPENDS dorvi-gen-config ${config_files} ${frontend_files} "${icon}"
    COMMENT "Generating the built-in configuration of ${name}"
    VERBATIM)

  add_library(${name}-config STATIC "${gen}/builtin_config.cpp")
  target_link_libraries(${name}-config PUBLIC dorvi-runtime)

  add_executable(${name} src/main.cpp)
  target_include_directories(${name} PRIVATE "${gen}")
  target_link_libraries(${name} PRIVATE dorvi-core ${name}-config)
endfunction()
