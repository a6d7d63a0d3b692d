# The date of the top entry of packaging/changelog, for everything the build
# writes a date into (manual pages, the AppStream release, the package's
# files), so that two builds of one commit are byte for byte the same:
#   KELMAR_SOURCE_DATE_EPOCH  seconds since 1970, as SOURCE_DATE_EPOCH takes it
#   KELMAR_RELEASE_DATE       YYYY-MM-DD (UTC)
# Read with CMake alone, so that building needs no Debian tools.
if(NOT KELMAR_CHANGELOG)
  set(KELMAR_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
endif()
file(STRINGS ${KELMAR_CHANGELOG} KELMAR_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT KELMAR_CHANGELOG_TRAILER MATCHES
   ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "packaging/changelog: no date in the form 'Sat, 12 Dec 2026 12:00:00 +0000' in '${KELMAR_CHANGELOG_TRAILER}'")
endif()
set(_day ${CMAKE_MATCH_1})
set(_year ${CMAKE_MATCH_3})
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _months ${CMAKE_MATCH_2} _month)
math(EXPR _month "${_month} + 1")
math(EXPR _offset "(${CMAKE_MATCH_8} * 60 + ${CMAKE_MATCH_9}) * 60")
if(CMAKE_MATCH_7 STREQUAL "-")
  math(EXPR _offset "-${_offset}")
endif()
# Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
set(_y ${_year})
if(_month LESS_EQUAL 2)
  math(EXPR _y "${_year} - 1")
endif()
math(EXPR _era "${_y} / 400")
math(EXPR _yoe "${_y} - ${_era} * 400")
math(EXPR _mp "(${_month} + 9) % 12")
math(EXPR _doy "(153 * ${_mp} + 2) / 5 + ${_day} - 1")
math(EXPR _doe "${_yoe} * 365 + ${_yoe} / 4 - ${_yoe} / 100 + ${_doy}")
math(EXPR _days "${_era} * 146097 + ${_doe} - 719468")
math(EXPR KELMAR_SOURCE_DATE_EPOCH
     "${_days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - ${_offset}")
set(_saved "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${KELMAR_SOURCE_DATE_EPOCH})
string(TIMESTAMP KELMAR_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_saved}")
