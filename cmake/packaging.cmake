# Installing and the Debian package: programs in bin/, manual pages, the
# desktop entry with its icons, the map file type and its thumbnailer, the
# AppStream metadata, the example workspace, and the documentation in
# share/doc/kelmar-editor/ laid out as in the source tree (README.md with
# docs/ beside it), so the README's links work where it is installed.
# `cpack` in a build folder makes kelmar-editor_<version>_<arch>.deb.
include(GNUInstallDirs)
include(${CMAKE_SOURCE_DIR}/cmake/source_date.cmake)

# The icon is drawn at build time from the editor's own shapes, at each size
# desktops look for.
add_executable(make_app_icon editor/assets/make_app_icon.cpp editor/assets/builtin_shapes.cpp)
target_link_libraries(make_app_icon PRIVATE kelmar_platform)
set(KELMAR_ICON_SIZES 16 32 48 64 128 256)
set(KELMAR_ICONS)
foreach(size ${KELMAR_ICON_SIZES})
  set(icon ${CMAKE_BINARY_DIR}/generated/icons/${size}/kelmar-editor.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/icons/${size}
    COMMAND make_app_icon ${icon} ${size}
    DEPENDS make_app_icon
    COMMENT "Drawing the ${size} x ${size} desktop icon")
  list(APPEND KELMAR_ICONS ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(app_icon ALL DEPENDS ${KELMAR_ICONS})

include(${CMAKE_SOURCE_DIR}/cmake/manpages.cmake)

# The changelog names the version the package carries; they must agree.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog KELMAR_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KELMAR_CHANGELOG_TOP MATCHES "^kelmar-editor \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${KELMAR_CHANGELOG_TOP}', not version ${PROJECT_VERSION}")
endif()
set(KELMAR_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/generated/changelog.gz)
add_custom_command(
  OUTPUT ${KELMAR_CHANGELOG_GZ}
  COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/generated/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog)
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/generated/changelog COPYONLY)
add_custom_target(changelog ALL DEPENDS ${KELMAR_CHANGELOG_GZ})

# The AppStream id is reverse-DNS of the project's contact domain.
set(KELMAR_APPSTREAM_ID invalid.noreply.users.KelmarEditor)
configure_file(packaging/kelmar-editor.metainfo.xml
               ${CMAKE_BINARY_DIR}/generated/${KELMAR_APPSTREAM_ID}.metainfo.xml @ONLY)

set(KELMAR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelmar-editor)
set(KELMAR_SHARE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/kelmar-editor)
install(FILES packaging/kelmar-editor.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES packaging/kelmar-editor-mime.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
        RENAME kelmar-editor.xml)
install(FILES packaging/kelmar-editor.thumbnailer DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/thumbnailers)
install(FILES ${CMAKE_BINARY_DIR}/generated/${KELMAR_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# The example workspace: the demo map and its textures, nothing else a
# developer's demo/ may have gathered (other saved maps, maps/.history/).
file(GLOB KELMAR_DEMO_TEXTURES ${CMAKE_SOURCE_DIR}/demo/textures/*.*)
install(FILES demo/maps/E1M1.qm DESTINATION ${KELMAR_SHARE_DIR}/demo/maps)
install(FILES ${KELMAR_DEMO_TEXTURES} DESTINATION ${KELMAR_SHARE_DIR}/demo/textures)

# The documentation, with every file the README and the docs link to.
file(GLOB KELMAR_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png ${CMAKE_SOURCE_DIR}/docs/*.json)
install(FILES README.md packaging/copyright ${KELMAR_CHANGELOG_GZ} DESTINATION ${KELMAR_DOC_DIR})
install(FILES ${KELMAR_DOCS} DESTINATION ${KELMAR_DOC_DIR}/docs)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME kelmar-editor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmar-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelmar Editor II developers")
set(CPACK_PACKAGE_CONTACT "Kelmar Editor II developers <kelmar-editor@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "map editor for a grid-based 3D game")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelmar Editor II edits the maps of a grid-based 3D game: wall tiles, floor and
ceiling sectors and placed things on a 16-pixel grid, seen from above. The
package also holds kelmar-render (a map to a PNG picture), kelmar-check (what
in a map file the editor would load wrongly), kelmar-convert (map files to
JSON and back), kelmar-capture (scripted screenshots), kelmar-diff and
kelmar-merge (a map diff entity by entity and a three-way map merge, both
usable as git's diff and merge drivers) and kelmar-history (the backups and
recovery snapshots of maps, browsed and restored), an example workspace, and
the map file type with thumbnails for file managers.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/strip_package.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS man-db)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)

if(KELMAR_TESTS)
  # The shipped JSON Schema must describe what kelmar-convert writes and accepts.
  add_test(NAME map_json_schema COMMAND ${CMAKE_SOURCE_DIR}/tests/map_json_schema.py
                                        $<TARGET_FILE:kelmar-convert> ${CMAKE_SOURCE_DIR})
  # The installed tree: links, desktop entry, metadata, file type, thumbnails.
  add_test(NAME installed_tree COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/installed_tree.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(installed_tree PROPERTIES TIMEOUT 300)
  add_test(NAME source_date COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                                    -DWORK_DIR=${CMAKE_BINARY_DIR}/source_date_test -P
                                    ${CMAKE_SOURCE_DIR}/tests/package/source_date_test.cmake)
endif()
