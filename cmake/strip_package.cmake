# Run by cpack once the package's files are staged (CPACK_PRE_BUILD_SCRIPTS):
# takes the compiler's version stamps (.comment, .note) out of the programs,
# as Debian's own package builds do; CPack's stripping leaves them in.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
