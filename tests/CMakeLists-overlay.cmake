# Tests of the overlay window: its fit to the monitor, setup and boot, the pointer watcher with the
# click-through, and the glide gesture. Unit tests run over fakes; the X11 tests start displays of
# their own (bare, and with openbox) and real X clients.

add_executable(overlay_tests
  screen/window_fit_test.cpp
  screen/pointer_watcher_test.cpp
  screen/glide_gesture_test.cpp
  lib/setup_test.cpp)
target_include_directories(overlay_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(overlay_tests PRIVATE pivra_core GTest::gtest_main)
target_compile_options(overlay_tests PRIVATE ${PIVRA_WARNINGS})
gtest_discover_tests(overlay_tests DISCOVERY_MODE PRE_TEST)
