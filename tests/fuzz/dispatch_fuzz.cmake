# The dispatcher's fuzz target needs clang's libFuzzer, while the main build may use gcc. So the
# whole project is configured a second time in build/dispatch-fuzz with clang and every object instrumented
# (PIVRA_FUZZ), and only dispatch_fuzz is built there; it links pivra_commands like any other
# target, with whatever that library needs. The CTest test fuzz.dispatch runs it for 30 s over the
# seed corpus. Without a clang that can link libFuzzer the test is left out.

if(PIVRA_FUZZ)
  add_executable(dispatch_fuzz ${CMAKE_CURRENT_LIST_DIR}/../lib/dispatch_fuzz.cpp)
  target_include_directories(dispatch_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../lib)
  target_link_libraries(dispatch_fuzz PRIVATE pivra_commands)
  target_link_options(dispatch_fuzz PRIVATE -fsanitize=fuzzer)
  return()
endif()

find_program(PIVRA_CLANG NAMES clang clang-14)
find_program(PIVRA_CLANGXX NAMES clang++ clang++-14)
if(PIVRA_CLANGXX AND NOT DEFINED CACHE{PIVRA_CLANG_FUZZER_WORKS})
  set(probe_dir ${CMAKE_BINARY_DIR}/fuzz-probe)
  file(WRITE ${probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(
    COMMAND ${PIVRA_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(PIVRA_CLANG_FUZZER_WORKS ON CACHE BOOL "clang can link libFuzzer targets")
  else()
    set(PIVRA_CLANG_FUZZER_WORKS OFF CACHE BOOL "clang can link libFuzzer targets")
  endif()
endif()

if(PIVRA_CLANG AND PIVRA_CLANGXX AND PIVRA_CLANG_FUZZER_WORKS)
  include(ExternalProject)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/dispatch-fuzz)
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  set(instrument "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined")
  ExternalProject_Add(dispatch_fuzz_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${fuzz_dir}
    CMAKE_ARGS -DCMAKE_C_COMPILER=${PIVRA_CLANG} -DCMAKE_CXX_COMPILER=${PIVRA_CLANGXX}
               -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIVRA_FUZZ=ON -DPIVRA_WEB_DIST=${PIVRA_WEB_DIST}
               -DCMAKE_C_FLAGS=${instrument} -DCMAKE_CXX_FLAGS=${instrument}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${fuzz_dir} --target dispatch_fuzz --parallel ${cores}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)

  # New inputs go to the build tree; the seeds in the repository are only read.
  file(MAKE_DIRECTORY ${fuzz_dir}/corpus ${fuzz_dir}/artifacts)
  add_test(NAME fuzz.dispatch
    COMMAND ${fuzz_dir}/dispatch_fuzz -max_total_time=30 -timeout=10 -rss_limit_mb=2048
            -dict=${CMAKE_CURRENT_LIST_DIR}/dispatch.dict -artifact_prefix=${fuzz_dir}/artifacts/
            ${fuzz_dir}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus)
  set_tests_properties(fuzz.dispatch PROPERTIES TIMEOUT 120)
else()
  message(STATUS "No clang with libFuzzer: the dispatcher's fuzz test is left out")
endif()
