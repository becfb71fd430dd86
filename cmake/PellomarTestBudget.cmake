# SPDX-License-Identifier: GPL-3.0-or-later
# How long each test may run, set from the work it does, in this one place.
#
# A test's size is the seconds it takes in the host leg of `make test` on two
# busy cores (two busy loops beside it, ctest running two tests at a time). A
# build whose tests run slower says how many times slower
# (PELLOMAR_TEST_SLOWDOWN: the sanitizers, emulation); where a test is slowed
# down more than that there, its size is its time there divided by that
# factor. The time limit is three times the size, times the build's
# slowdown, and ctest's limit is the only one: Qt
# Test's own watchdog (QTEST_FUNCTION_TIMEOUT, 300 s for each test function
# by default) is given the same. A test whose work outgrows its limit on a
# slow machine is split, never given a limit that a fast machine needs.
#
# The size also orders a parallel run (ctest's COST): the longest tests
# start first, so that the wall time is set by the longest test rather than
# by the one that happened to start last.
set(PELLOMAR_TEST_SLOWDOWN 1 CACHE STRING "How many times longer this build's tests take than the host build's")
set(pellomar_test_margin 3)
# The size of every test not given one: a few seconds of work, or a program
# and an X server started on a loaded machine.
set(pellomar_short_test_seconds 20)

# pellomar_test_budget(SECONDS TEST...): the size of the tests named, all
# added in the calling folder. Call it after any ENVIRONMENT of theirs is set.
function(pellomar_test_budget seconds)
  math(EXPR cost "${seconds} * ${PELLOMAR_TEST_SLOWDOWN}")
  math(EXPR limit "${cost} * ${pellomar_test_margin}")
  set_tests_properties(${ARGN} PROPERTIES COST ${cost} TIMEOUT ${limit})
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=${limit}000)
endfunction()

# The short size for every test of the calling folder that has none; the
# last line of each folder of tests.
function(pellomar_test_budget_for_the_rest)
  get_property(tests DIRECTORY PROPERTY TESTS)
  set(rest)
  foreach(test IN LISTS tests)
    get_test_property(${test} COST cost)
    if(NOT cost)
      list(APPEND rest ${test})
    endif()
  endforeach()
  if(rest)
    pellomar_test_budget(${pellomar_short_test_seconds} ${rest})
  endif()
endfunction()

# The same for the tests that gtest_discover_tests finds when the build
# runs: gtest_discover_tests(... PROPERTIES ${PELLOMAR_SHORT_TEST_PROPERTIES}).
math(EXPR pellomar_short_test_cost "${pellomar_short_test_seconds} * ${PELLOMAR_TEST_SLOWDOWN}")
math(EXPR pellomar_short_test_limit "${pellomar_short_test_cost} * ${pellomar_test_margin}")
set(PELLOMAR_SHORT_TEST_PROPERTIES TIMEOUT ${pellomar_short_test_limit})
