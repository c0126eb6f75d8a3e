# Who and what the installed programs say they are: the ids and addresses that the
# desktop entry, the AppStream metadata, the manual pages and the Debian package share,
# and the release, read from the newest entry of packaging/changelog.

set(ORBIFLUX_APP_ID "io.github.orbiflux.orbiflux" CACHE STRING
    "Reverse-DNS id of the desktop entry, the icon and the AppStream metadata")
set(ORBIFLUX_HOMEPAGE "https://github.com/orbiflux/orbiflux" CACHE STRING "The project's home page")
set(ORBIFLUX_STILLS_URL "https://raw.githubusercontent.com/orbiflux/orbiflux/main/docs/stills" CACHE STRING
    "Where the README's stills are published, for the AppStream screenshots")
set(ORBIFLUX_MAINTAINER "Orbiflux maintainers <maintainers@users.noreply.c-seed-0b26a254.example>" CACHE STRING
    "The package's maintainer, as a name and an address")

# The changelog's newest entry is this release: its version must be project(VERSION),
# so the version cannot change without an entry that says what changed.
set(ORBIFLUX_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORBIFLUX_CHANGELOG})
file(STRINGS ${ORBIFLUX_CHANGELOG} changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^orbiflux \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog must start with an entry 'orbiflux (VERSION) ...', not '${changelog_head}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is for ${CMAKE_MATCH_1}, but project(VERSION) is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION} at its top")
endif()
set(changelog_trailer "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) \\+0000$")
    set(changelog_trailer "${line}")
    break()
  endif()
endforeach()
if(NOT changelog_trailer)
  message(FATAL_ERROR "packaging/changelog's newest entry needs a trailer line ' -- NAME <ADDRESS>  "
                      "Thu, 24 Dec 2026 12:00:00 +0000' (in UTC)")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
math(EXPR seconds_of_day "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
if(month EQUAL 0)
  message(FATAL_ERROR "packaging/changelog: no month named ${CMAKE_MATCH_2}")
endif()
string(REGEX REPLACE "^0" "" day "${day}")
# YYYY-MM-DD for the metadata and the manual pages.
if(month LESS 10)
  set(month_text "0${month}")
else()
  set(month_text "${month}")
endif()
if(day LESS 10)
  set(day_text "0${day}")
else()
  set(day_text "${day}")
endif()
set(ORBIFLUX_RELEASE_DATE "${year}-${month_text}-${day_text}")
# The release's time in seconds since 1970, for packages built without the history that
# gives a commit's time (days from the civil date, as in the proleptic Gregorian calendar).
if(month LESS_EQUAL 2)
  math(EXPR y "${year} - 1")
else()
  set(y ${year})
endif()
math(EXPR era "${y} / 400")
math(EXPR yoe "${y} - ${era} * 400")
if(month GREATER 2)
  math(EXPR mp "${month} - 3")
else()
  math(EXPR mp "${month} + 9")
endif()
math(EXPR doy "(153 * ${mp} + 2) / 5 + ${day} - 1")
math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
math(EXPR ORBIFLUX_RELEASE_EPOCH "(${era} * 146097 + ${doe} - 719468) * 86400 + ${seconds_of_day}")
