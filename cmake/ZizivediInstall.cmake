# Installation as a Linux program: `cmake --install BUILD [--prefix P]` puts the app and its helper
# player in P/bin, the VST3 bundle in P/lib/vst3 (where Linux hosts look besides ~/.vst3), the
# desktop entry, the icons in the hicolor theme, the AppStream metainfo and the licence notices.
# Components: "Application" (everything of the app) and "Plugin" (the bundle).

include (GNUInstallDirs)

set (ZIZIVEDI_APP_ID "com.vantrell.ZizivediApp")

# The icon theme, drawn from the logo mark by a small program at build time.
add_executable (zizivedi_icons app/icons/IconsMain.cpp)
set_target_properties (zizivedi_icons PROPERTIES OUTPUT_NAME "zizivedi-icons")
target_link_libraries (zizivedi_icons PRIVATE zizivedi_ui)
zizivedi_own_code (zizivedi_icons)

set (zizivedi_icons_dir "${CMAKE_BINARY_DIR}/icons")
add_custom_command (OUTPUT "${zizivedi_icons_dir}/hicolor/scalable/apps/${ZIZIVEDI_APP_ID}.svg"
                    COMMAND zizivedi_icons "${zizivedi_icons_dir}" "${ZIZIVEDI_APP_ID}"
                    DEPENDS zizivedi_icons
                    COMMENT "Drawing the app's icons")
add_custom_target (zizivedi_icon_theme ALL DEPENDS "${zizivedi_icons_dir}/hicolor/scalable/apps/${ZIZIVEDI_APP_ID}.svg")

install (TARGETS ZizivediApp ZizivediPlayer RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Application)
install (DIRECTORY "${zizivedi_icons_dir}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons" COMPONENT Application)
install (FILES resources/ThirdPartyLicenses.txt resources/Manrope-OFL.txt
         DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT Application)

# The desktop entry names the installed program by its full path, so it is written at install
# time, when the prefix (--prefix may change it) is known; DESTDIR is left out of the path.
set (zizivedi_desktop_in "${PROJECT_SOURCE_DIR}/resources/linux/${ZIZIVEDI_APP_ID}.desktop.in")
set (zizivedi_metainfo "${CMAKE_BINARY_DIR}/${ZIZIVEDI_APP_ID}.metainfo.xml")
configure_file ("${PROJECT_SOURCE_DIR}/resources/linux/${ZIZIVEDI_APP_ID}.metainfo.xml.in" "${zizivedi_metainfo}" @ONLY)
install (FILES "${zizivedi_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT Application)
install (CODE "
    set (ZIZIVEDI_APP_ID \"${ZIZIVEDI_APP_ID}\")
    if (IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
        set (ZIZIVEDI_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    else()
        set (ZIZIVEDI_INSTALL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    endif()
    set (entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${ZIZIVEDI_APP_ID}.desktop\")
    message (STATUS \"Installing: \${entry}\")
    configure_file (\"${zizivedi_desktop_in}\" \"\${entry}\" @ONLY)
    list (APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
" COMPONENT Application)

get_target_property (zizivedi_bundle Zizivedi_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
install (DIRECTORY "${zizivedi_bundle}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT Plugin)
