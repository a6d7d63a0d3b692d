# The changelog date read by cmake/source_date.cmake, against the seconds
# dpkg-parsechangelog gives for the same trailer lines: month lengths, leap
# days, time zones east and west.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P tests/package/source_date_test.cmake
set(cases
  "Thu, 01 Jan 1970 00:00:00 +0000|0|1970-01-01"
  "Sat, 12 Dec 2026 12:00:00 +0000|1797076800|2026-12-12"
  "Tue, 29 Feb 2028 23:59:59 -0130|1835486999|2028-03-01"
  "Mon, 01 Mar 2100 01:02:03 +1400|4107495723|2100-02-28")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 date)
  list(GET fields 1 want_epoch)
  list(GET fields 2 want_day)
  set(KELMAR_CHANGELOG ${WORK_DIR}/changelog)
  file(WRITE ${KELMAR_CHANGELOG} "kelmar-editor (1) unstable; urgency=medium\n\n  * x\n\n -- A <a@b.invalid>  ${date}\n")
  include(${SOURCE_DIR}/cmake/source_date.cmake)
  if(NOT KELMAR_SOURCE_DATE_EPOCH STREQUAL want_epoch OR NOT KELMAR_RELEASE_DATE STREQUAL want_day)
    message(SEND_ERROR "${date}: ${KELMAR_SOURCE_DATE_EPOCH} ${KELMAR_RELEASE_DATE}, not ${want_epoch} ${want_day}")
  endif()
endforeach()
