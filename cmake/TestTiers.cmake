# The tiers of the test suite, as ctest labels (ctest -L, make check):
#   unit       in-process: no child program, no display
#   process    runs our programs (or a stand-in) as child processes
#   desktop    needs a private X server or compositor (Xvfb, weston)
#   web        needs node, and the page's tests chromium and the web build
#   packaging  the Debian package: lintian, a clean system, a second build to compare
#   windows    the Windows build (make windows), run under wine: its own unit tests,
#              and orbiflux.exe's window on a private Xvfb
#   memory     valgrind's memcheck over the whole show
#   slow       takes over 20 s on its own
# A test may carry several. make check runs unit and process tests that carry none of
# desktop, web, packaging, windows, memory or slow.

# Finds a GoogleTest program's tests when ctest runs and labels them: every test gets
# LABELS, and the tests a GROUP names get the group's labels besides. A group is a pair:
# its labels, joined by commas, then a gtest filter of the tests it holds (patterns
# joined by colons). Groups must not share a test.
#   orbiflux_gtests(hostile_tests LABELS process TIMEOUT 900
#                   GROUPS "desktop,slow" "HostileShow.DyingOrSilent*")
function(orbiflux_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS;GROUPS")
  set(grouped)
  list(LENGTH arg_GROUPS count)
  set(i 0)
  while(i LESS count)
    math(EXPR j "${i} + 1")
    list(GET arg_GROUPS ${i} labels)
    list(GET arg_GROUPS ${j} filter)
    string(REPLACE "," ";" labels "${labels}")
    orbiflux_discover(${target} "${filter}" "${arg_TIMEOUT}" ${arg_LABELS} ${labels})
    list(APPEND grouped "${filter}")
    math(EXPR i "${i} + 2")
  endwhile()
  set(rest "")
  if(grouped)
    list(JOIN grouped ":" rest)
    set(rest "-${rest}")
  endif()
  orbiflux_discover(${target} "${rest}" "${arg_TIMEOUT}" ${arg_LABELS})
endfunction()

# One discovery of the tests a filter names, labelled. gtest_discover_tests cannot pass a
# property of several values (its lists are split again on the way), so the labels are
# set by a file of our own that ctest reads after the discovered tests: it names them
# through the discovery's list.
function(orbiflux_discover target filter timeout)
  get_property(n DIRECTORY PROPERTY orbiflux_discoveries)
  math(EXPR n "${n} + 1")
  set_property(DIRECTORY PROPERTY orbiflux_discoveries ${n})
  set(list orbiflux_tests_${n})
  set(properties)
  if(timeout)
    set(properties PROPERTIES TIMEOUT ${timeout})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_LIST ${list} ${properties})
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels_${n}.cmake)
  file(WRITE ${file} "if(${list})\n  set_tests_properties(\${${list}} PROPERTIES LABELS \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
