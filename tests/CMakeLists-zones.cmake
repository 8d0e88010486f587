# End to end: an element that the page marks as an interaction zone takes the clicks on it, and
# everywhere else the overlay lets them through to an X client below. The test builds the program
# against the local sign-in stand-in in a build tree of its own (a user must sign in for the
# overlay shell to mount) and starts an X display of its own. The build tree is shared with the
# sign-in test, one at a time.
# include() it from tests/CMakeLists.txt after CMakeLists-overlay.cmake, which builds the recorder.

if(TARGET pivra_click_recorder)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME e2e.interaction_zones
    COMMAND timeout 900 ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/zones_e2e.py
            --source ${CMAKE_SOURCE_DIR} --build-dir ${CMAKE_BINARY_DIR}/standin-host
            --recorder $<TARGET_FILE:pivra_click_recorder>)
  set_tests_properties(e2e.interaction_zones PROPERTIES TIMEOUT 960 RESOURCE_LOCK standin-host)
endif()
