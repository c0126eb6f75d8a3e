# The sources of the unit tests that the Linux build's unit_tests and the Windows build's
# win32_unit_tests both run, listed once so that neither leaves one out: the device and
# the show's routines on the headless display, the command line, the player.
set(ORBIFLUX_UNIT_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/change_tracker_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wipes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/creditit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kieppi_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ukko_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/show_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/show_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_test.cpp)

# The player's view and the picture as every backend shares them (the layout, the pixel
# blocks, the timeline, the view): the SDL window's unit tests and the Windows build's run
# them.
set(ORBIFLUX_BACKEND_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/window_layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pixel_blocks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_timeline_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_player_view_test.cpp)
