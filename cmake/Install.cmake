# What a system install holds: the product and the files that make the desktop
# show it (menu entry, icons, software-centre entry). The demo, the generator,
# the benchmarks and the tests stay in the build tree.

include(GNUInstallDirs)

# The identity in config/app.json names the installed files; data/ holds them
# under that name.
file(READ "${CMAKE_SOURCE_DIR}/config/app.json" dorvi_app_json)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/config/app.json")
string(JSON DORVI_APP_ID GET "${dorvi_app_json}" identity identifier)
string(JSON DORVI_APP_DESCRIPTION GET "${dorvi_app_json}" identity description)
string(JSON dorvi_author_count LENGTH "${dorvi_app_json}" identity authors)
set(dorvi_authors)
math(EXPR dorvi_last_author "${dorvi_author_count} - 1")
foreach(i RANGE ${dorvi_last_author})
  string(JSON author GET "${dorvi_app_json}" identity authors ${i})
  list(APPEND dorvi_authors "${author}")
endforeach()
list(JOIN dorvi_authors ", " DORVI_COPYRIGHT_HOLDERS)
# The years of the copyright notice: those of the releases in the metainfo.
file(READ "${CMAKE_SOURCE_DIR}/data/${DORVI_APP_ID}.metainfo.xml.in" dorvi_metainfo)
string(REGEX MATCHALL "<release [^>]*date=\"[0-9][0-9][0-9][0-9]" dorvi_releases "${dorvi_metainfo}")
set(dorvi_years)
foreach(release IN LISTS dorvi_releases)
  string(REGEX MATCH "[0-9][0-9][0-9][0-9]$" year "${release}")
  list(APPEND dorvi_years ${year})
endforeach()
list(REMOVE_DUPLICATES dorvi_years)
list(SORT dorvi_years COMPARE NATURAL)
list(JOIN dorvi_years ", " DORVI_COPYRIGHT_YEARS)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/data/${DORVI_APP_ID}.metainfo.xml.in")

# Packages are built under any umask; what a user's system gets must not be
# group-writable.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS dorvi-videoedit RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

include("${CMAKE_SOURCE_DIR}/cmake/DesktopFiles.cmake")
install(FILES "${DORVI_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${DORVI_METAINFO}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Theme size -> the drawn icon of that size (icons/draw_icons.py).
set(dorvi_icons
  "32=32x32.png"
  "48=48x48.png"
  "128=128x128.png"
  "256=128x128@2x.png"
  "512=icon.png")
foreach(entry IN LISTS dorvi_icons)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 size)
  list(GET entry 1 file)
  install(FILES "${CMAKE_SOURCE_DIR}/icons/${file}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
    RENAME "${DORVI_APP_ID}.png")
endforeach()

# What Debian asks of every package: the copyright file (naming the holders
# of the identity), the changelog and the manual page, the last two
# compressed without a time stamp so that the package is reproducible.
set(dorvi_doc "${CMAKE_BINARY_DIR}/doc")
set(dorvi_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/dorvi-videoedit")
configure_file("${CMAKE_SOURCE_DIR}/data/copyright.in" "${dorvi_doc}/copyright" @ONLY)
find_program(DORVI_GZIP gzip REQUIRED)
set(dorvi_compressed)
foreach(entry IN ITEMS "changelog=changelog.gz" "dorvi-videoedit.1=dorvi-videoedit.1.gz")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 output)
  add_custom_command(
    OUTPUT "${dorvi_doc}/${output}"
    COMMAND "${DORVI_GZIP}" -9 -n -c "${CMAKE_SOURCE_DIR}/data/${source}" > "${dorvi_doc}/${output}"
    DEPENDS "${CMAKE_SOURCE_DIR}/data/${source}"
    COMMENT "Compressing ${source}")
  list(APPEND dorvi_compressed "${dorvi_doc}/${output}")
endforeach()
add_custom_target(dorvi-package-docs ALL DEPENDS ${dorvi_compressed})
install(FILES "${dorvi_doc}/copyright" "${dorvi_doc}/changelog.gz" DESTINATION "${dorvi_doc_dir}")
install(FILES "${dorvi_doc}/dorvi-videoedit.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
