# The desktop entry and the metainfo in each language of po/LINGUAS: their
# templates in data/ are merged with the catalogues at build time, the way
# the desktop's own applications do it, and their strings are extracted for
# translators. Needs DORVI_APP_ID (cmake/Install.cmake reads it).

find_program(DORVI_MSGFMT msgfmt REQUIRED)
find_program(DORVI_XGETTEXT xgettext REQUIRED)

set(dorvi_po_dir "${CMAKE_SOURCE_DIR}/po")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${dorvi_po_dir}/LINGUAS")
file(STRINGS "${dorvi_po_dir}/LINGUAS" dorvi_desktop_languages REGEX "^[^#]")
list(TRANSFORM dorvi_desktop_languages STRIP)
set(dorvi_desktop_catalogues "${dorvi_desktop_languages}")
list(TRANSFORM dorvi_desktop_catalogues PREPEND "${dorvi_po_dir}/")
list(TRANSFORM dorvi_desktop_catalogues APPEND ".po")

set(dorvi_desktop_templates
  "data/${DORVI_APP_ID}.desktop.in"
  "data/${DORVI_APP_ID}.metainfo.xml.in")
set(DORVI_DESKTOP_ENTRY "${CMAKE_BINARY_DIR}/data/${DORVI_APP_ID}.desktop")
set(DORVI_METAINFO "${CMAKE_BINARY_DIR}/data/${DORVI_APP_ID}.metainfo.xml")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/data" "${CMAKE_BINARY_DIR}/po")

foreach(entry IN ITEMS "desktop=${DORVI_DESKTOP_ENTRY}" "xml=${DORVI_METAINFO}")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 kind)
  list(GET entry 1 output)
  get_filename_component(name "${output}" NAME)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${DORVI_MSGFMT}" --${kind} "--template=${CMAKE_SOURCE_DIR}/data/${name}.in"
      -d "${dorvi_po_dir}" -o "${output}"
    DEPENDS "${CMAKE_SOURCE_DIR}/data/${name}.in" "${dorvi_po_dir}/LINGUAS" ${dorvi_desktop_catalogues}
    COMMENT "Merging the translations into ${name}")
endforeach()
add_custom_target(dorvi-desktop-files ALL DEPENDS "${DORVI_DESKTOP_ENTRY}" "${DORVI_METAINFO}")

# The templates' strings, for the text domain's .pot (msgcat joins them with
# the program's). AppStream's ITS rules (the appstream package) honour the
# metainfo's translate="no".
set(DORVI_DESKTOP_POT "${CMAKE_BINARY_DIR}/po/desktop.pot")
add_custom_command(
  OUTPUT "${DORVI_DESKTOP_POT}"
  COMMAND "${DORVI_XGETTEXT}" --from-code=UTF-8 --package-name=dorvi-videoedit
    "--package-version=${PROJECT_VERSION}" --msgid-bugs-address=desktop@dorvi.io
    -o "${DORVI_DESKTOP_POT}" ${dorvi_desktop_templates}
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  DEPENDS ${dorvi_desktop_templates}
  COMMENT "Extracting the desktop files' strings")
add_custom_target(dorvi-desktop-pot ALL DEPENDS "${DORVI_DESKTOP_POT}")
