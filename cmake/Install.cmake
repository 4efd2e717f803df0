# What `cmake --install` puts in place: the game and its tools in bin/, the content the game loads
# in share/puffkin/content (found from bin/ as ../share/puffkin/content), a desktop entry and an
# icon drawn from the game's own art.

set(PUFFKIN_INSTALL_CONTENT_DIR ${CMAKE_INSTALL_DATADIR}/puffkin/content)

install(TARGETS puffkin puffkin-sim puffkin-levels puffkin-pitch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The content the game reads at run time; the art's notes and preview sheets stay behind.
install(DIRECTORY ${PUFFKIN_SOURCE_CONTENT_DIR}/ DESTINATION ${PUFFKIN_INSTALL_CONTENT_DIR}
  PATTERN "README.md" EXCLUDE
  PATTERN "*.html" EXCLUDE)

set(PUFFKIN_DESKTOP_FILE ${CMAKE_BINARY_DIR}/puffkin.desktop)
file(WRITE ${PUFFKIN_DESKTOP_FILE}
"[Desktop Entry]
Type=Application
Version=1.0
Name=Puffkin
GenericName=Singing game
Comment=Steer a little fish through the gaps of a melody by singing it
Exec=puffkin
TryExec=puffkin
Icon=puffkin
Terminal=false
Categories=Game;ArcadeGame;KidsGame;
Keywords=sing;voice;pitch;music;game;
StartupNotify=true
")
install(FILES ${PUFFKIN_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PUFFKIN_SOURCE_CONTENT_DIR}/art/puffkin-body.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME puffkin.svg)
