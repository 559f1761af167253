# dorvi_add_shell(<name> PANEL_URL <url> (FRONTEND <folder> | CONFIG_OF <shell>)
#                 [OUTPUT_DIRECTORY <dir>])
#
# One shell executable: the shared code, its build settings and a built-in
# configuration generated from config/ with <folder> as its asset table. The
# configuration is also a library of its own, <name>-config, for the tests.
# With CONFIG_OF the shell takes that shell's configuration library instead:
# only its panel address differs, so only its start-up file is compiled again.
# OUTPUT_DIRECTORY puts it there as dorvi-videoedit (the tests' variants).
function(dorvi_add_shell name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PANEL_URL;FRONTEND;CONFIG_OF;OUTPUT_DIRECTORY" "")
  set(gen "${CMAKE_BINARY_DIR}/gen/${name}")

  dorvi_cxx_literal(PANEL_URL_LITERAL "${arg_PANEL_URL}")
  dorvi_cxx_literal(PANEL_HOST_LITERAL "${DORVI_PANEL_HOST}")
  dorvi_cxx_literal(SERVICE_DOMAIN_LITERAL "${DORVI_SERVICE_DOMAIN}")
  dorvi_cxx_literal(TEXT_DOMAIN_LITERAL "${DORVI_TEXT_DOMAIN}")
  dorvi_cxx_literal(LOCALE_DIR_LITERAL "${DORVI_LOCALE_DIR}")
  configure_file("${CMAKE_SOURCE_DIR}/src/build_settings.h.in" "${gen}/build_settings.h" @ONLY)

  if(arg_CONFIG_OF)
    set(config ${arg_CONFIG_OF}-config)
  else()
    set(config ${name}-config)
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
    add_library(${config} STATIC "${gen}/builtin_config.cpp")
    target_link_libraries(${config} PUBLIC dorvi-runtime)
  endif()

  add_executable(${name} "${CMAKE_SOURCE_DIR}/src/main.cpp")
  target_include_directories(${name} PRIVATE "${gen}")
  target_link_libraries(${name} PRIVATE dorvi-core ${config})
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES
      OUTPUT_NAME dorvi-videoedit
      RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}")
  endif()
endfunction()
