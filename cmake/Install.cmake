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

# Packages are built under any umask; what a user's system gets must not be
# group-writable.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS dorvi-videoedit RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES "${CMAKE_SOURCE_DIR}/data/${DORVI_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/data/${DORVI_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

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
