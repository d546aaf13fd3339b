# Hardening: the fuzz targets and their corpus replays, and the fault tests
# on the built program. Included at the end of the root CMakeLists.txt, after
# every target is defined. .ci/run builds this three ways: plain, with
# NETSIFT_SANITIZE=address,undefined, and with NETSIFT_FUZZ=ON under clang.

# Each name N has fuzz/N_fuzzer.cc, the replay N_fuzz_replay, the corpus
# fuzz/corpus/N/ and, with NETSIFT_FUZZ, the libFuzzer binary N_fuzzer. In a
# NETSIFT_FUZZ build every library carries the fuzzer's coverage (see
# netsift_flags in the root CMakeLists.txt).
set(NETSIFT_FUZZERS config run match83 text zip node_diff)

# The replays: always built, with any compiler, and run by CTest over each
# corpus (under the sanitizers in the sanitizer build).
foreach(name IN LISTS NETSIFT_FUZZERS)
  add_executable(${name}_fuzz_replay fuzz/${name}_fuzzer.cc fuzz/replay_main.cc)
  target_link_libraries(${name}_fuzz_replay PRIVATE netsift_run netsift_fake
                        netsift_flags ZLIB::ZLIB)
  target_include_directories(${name}_fuzz_replay PRIVATE fuzz)
  if(NETSIFT_TESTS)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name}_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(NETSIFT_FUZZ)
    add_executable(${name}_fuzzer fuzz/${name}_fuzzer.cc)
    target_link_libraries(${name}_fuzzer PRIVATE netsift_run netsift_fake
                          netsift_flags ZLIB::ZLIB)
    target_include_directories(${name}_fuzzer PRIVATE fuzz)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

if(NETSIFT_TESTS)
  # Fault tests on the built program: full disk, refused access, missing
  # paths, capacity limits, odd bytes, a killed run, a closed console. On
  # Windows they start it through the portable process runner and skip the
  # cases that have no meaning there.
  add_executable(netsift_fault_test tests/fault_test.cc tests/process_runner.cc)
  # Only the shared test helpers, nothing of the program: the tests see the
  # program as its users do.
  target_link_libraries(netsift_fault_test PRIVATE netsift_testing_base
                        GTest::gtest_main netsift_flags)
  target_compile_definitions(netsift_fault_test PRIVATE
    NETSIFT_BINARY="${NETSIFT_TESTED_BINARY}")
  add_dependencies(netsift_fault_test netsift)
  gtest_discover_tests(netsift_fault_test DISCOVERY_TIMEOUT 60)
endif()
