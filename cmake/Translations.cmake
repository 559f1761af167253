# The message catalogues of the texts the shell shows a person. English is
# written in the sources; po/LINGUAS lists the other languages, one
# po/<language>.po each. The template (.pot) is made from the sources and
# never kept; each catalogue is checked and compiled into the build tree's
# locale/ folder, laid out as the installed one is.

include(GNUInstallDirs)

set(DORVI_TEXT_DOMAIN dorvi-videoedit)
# Compiled in: where the program looks for its catalogues.
set(DORVI_LOCALE_DIR "${CMAKE_INSTALL_FULL_LOCALEDIR}")
set(DORVI_BUILD_LOCALE_DIR "${CMAKE_BINARY_DIR}/locale")

find_program(DORVI_XGETTEXT xgettext REQUIRED)
find_program(DORVI_MSGFMT msgfmt REQUIRED)

# The sources whose texts are marked: _() and N_() for plain texts,
# ngettext() for counted ones.
file(GLOB_RECURSE dorvi_translated_sources CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h")
list(SORT dorvi_translated_sources)
set(DORVI_POT "${CMAKE_BINARY_DIR}/po/${DORVI_TEXT_DOMAIN}.pot")
add_custom_command(
  OUTPUT "${DORVI_POT}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/po"
  COMMAND "${DORVI_XGETTEXT}" --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_
    --keyword=C_:1c,2 --keyword=NC_:1c,2 --keyword=ngettext:1,2 --add-comments=TRANSLATORS:
    --package-name=${DORVI_TEXT_DOMAIN} --package-version=${PROJECT_VERSION} --no-location --sort-output
    --output=${DORVI_POT} ${dorvi_translated_sources}
  DEPENDS ${dorvi_translated_sources}
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  COMMENT "Extracting the marked texts into ${DORVI_TEXT_DOMAIN}.pot"
  VERBATIM)
add_custom_target(dorvi-pot ALL DEPENDS "${DORVI_POT}")

file(STRINGS "${CMAKE_SOURCE_DIR}/po/LINGUAS" dorvi_linguas REGEX "^[^#]")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/po/LINGUAS")
set(dorvi_catalogues)
foreach(language IN LISTS dorvi_linguas)
  string(STRIP "${language}" language)
  set(po "${CMAKE_SOURCE_DIR}/po/${language}.po")
  set(mo "${DORVI_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES/${DORVI_TEXT_DOMAIN}.mo")
  # --check: every translated format keeps the placeholders of its English.
  add_custom_command(
    OUTPUT "${mo}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${DORVI_BUILD_LOCALE_DIR}/${language}/LC_MESSAGES"
    COMMAND "${DORVI_MSGFMT}" --check --output-file=${mo} ${po}
    DEPENDS "${po}"
    COMMENT "Compiling the ${language} catalogue"
    VERBATIM)
  list(APPEND dorvi_catalogues "${mo}")
  install(FILES "${mo}" DESTINATION "${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES")
endforeach()
add_custom_target(dorvi-catalogues ALL DEPENDS ${dorvi_catalogues})
