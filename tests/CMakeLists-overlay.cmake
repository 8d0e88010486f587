# Tests of the overlay window: its fit to the monitor, setup and boot, the pointer watcher with the
# click-through, and the glide gesture. Unit tests run over fakes; the X11 tests start displays of
# their own (bare, and with openbox) and real X clients.

add_executable(overlay_tests
  screen/window_fit_test.cpp
  screen/pointer_watcher_test.cpp
  screen/glide_gesture_test.cpp
  screen/allocation_counter.cpp
  lib/setup_test.cpp)
target_include_directories(overlay_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(overlay_tests PRIVATE pivra_core GTest::gtest_main)
target_compile_options(overlay_tests PRIVATE ${PIVRA_WARNINGS})
gtest_discover_tests(overlay_tests DISCOVERY_MODE PRE_TEST)

# The program's setup, shell and commands over a test page, and a client that records what reaches
# the window below the overlay; the test starts its own displays (bare, and with openbox).
add_executable(pivra_overlay_host screen/overlay_host.cpp)
target_link_libraries(pivra_overlay_host PRIVATE pivra_core)
target_compile_options(pivra_overlay_host PRIVATE ${PIVRA_WARNINGS})
add_executable(pivra_click_recorder screen/click_recorder.cpp)
target_link_libraries(pivra_click_recorder PRIVATE PkgConfig::XCB)
target_compile_options(pivra_click_recorder PRIVATE ${PIVRA_WARNINGS})
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME overlay.x11_click_through
  COMMAND timeout 170 ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/screen/overlay_x_test.py
          --host $<TARGET_FILE:pivra_overlay_host> --recorder $<TARGET_FILE:pivra_click_recorder>)
# Its own displays, but xdotool and the window's focus must not be disturbed by a busy machine.
set_tests_properties(overlay.x11_click_through PROPERTIES TIMEOUT 180)

# The X11 layer of the overlay against the test display and its window manager.
add_executable(x11_overlay_tests platform/x11_overlay_platform_test.cpp)
target_link_libraries(x11_overlay_tests PRIVATE pivra_x_test_desktop PkgConfig::X11 GTest::gtest_main)
target_compile_options(x11_overlay_tests PRIVATE ${PIVRA_WARNINGS})
# The pointer and the keyboard belong to the whole display: no other test may move them meanwhile.
gtest_discover_tests(x11_overlay_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE TIMEOUT 60)
