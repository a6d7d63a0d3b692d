# Installing and the Debian package: programs in bin/, manual pages, the
# desktop entry and its icon, the documentation in share/doc/kelmar-editor/.
# `cpack` in a build folder makes kelmar-editor_<version>_<arch>.deb.
include(GNUInstallDirs)

# The icon is drawn at build time from the editor's own shapes.
add_executable(make_app_icon editor/assets/make_app_icon.cpp editor/assets/builtin_shapes.cpp)
target_link_libraries(make_app_icon PRIVATE kelmar_platform)
set(KELMAR_ICON ${CMAKE_BINARY_DIR}/generated/kelmar-editor.png)
add_custom_command(
  OUTPUT ${KELMAR_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_app_icon ${KELMAR_ICON}
  DEPENDS make_app_icon
  COMMENT "Drawing the desktop icon")
add_custom_target(app_icon ALL DEPENDS ${KELMAR_ICON})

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

set(KELMAR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelmar-editor)
install(FILES packaging/kelmar-editor.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${KELMAR_ICON} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/48x48/apps)
install(FILES README.md docs/map-format.md docs/map-json.md docs/map.schema.json docs/tools.md
              docs/reliability.md docs/performance.md docs/screenshot.png docs/demo-map.png
              packaging/copyright ${KELMAR_CHANGELOG_GZ}
        DESTINATION ${KELMAR_DOC_DIR})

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
JSON and back) and kelmar-capture (scripted screenshots).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS man-db)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

# The shipped JSON Schema must describe what kelmar-convert writes and accepts.
if(KELMAR_TESTS)
  add_test(NAME map_json_schema COMMAND ${CMAKE_SOURCE_DIR}/tests/map_json_schema.py
                                        $<TARGET_FILE:kelmar-convert> ${CMAKE_SOURCE_DIR})
endif()
