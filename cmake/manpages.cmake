# Manual pages: docs/man/NAME.SECTION.scd, with the project version and the
# installed paths (@KELMAR_DEMO_DIR@, @KELMAR_FULL_DOC_DIR@) filled in,
# through scdoc into roff, then compressed for installing. Each page is
# checked in the tests by mandoc and by man's own warnings.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)

set(KELMAR_DEMO_DIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/kelmar-editor/demo)
file(GLOB KELMAR_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.scd)
set(KELMAR_MAN_PAGES)
foreach(source ${KELMAR_MAN_SOURCES})
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "\\.scd$" "" page ${page})          # kelmar-editor.1
  string(REGEX REPLACE "^.*\\." "" section ${page})        # 1
  set(versioned ${CMAKE_BINARY_DIR}/man/source/${page}.scd)
  set(roff ${CMAKE_BINARY_DIR}/man/${page})
  configure_file(${source} ${versioned} @ONLY)
  add_custom_command(
    OUTPUT ${roff} ${roff}.gz
    # scdoc dates the page by SOURCE_DATE_EPOCH: the changelog's date, not the build day.
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KELMAR_SOURCE_DATE_EPOCH}
            sh ${CMAKE_SOURCE_DIR}/cmake/make_manpage.sh ${SCDOC} ${GZIP} ${versioned} ${roff}
    DEPENDS ${versioned} ${CMAKE_SOURCE_DIR}/cmake/make_manpage.sh
    VERBATIM
    COMMENT "Manual page ${page}")
  list(APPEND KELMAR_MAN_PAGES ${roff}.gz)
  install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  if(KELMAR_TESTS)
    add_test(NAME manpage_${page} COMMAND sh ${CMAKE_SOURCE_DIR}/tests/manpage_lint.sh ${roff})
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${KELMAR_MAN_PAGES})
