# Hardening: the fuzz targets and their corpus replays, and the fault tests
# on the built program. Included at the end of the root CMakeLists.txt, after
# every target is defined. .ci/run builds this three ways: plain, with
# NETSIFT_SANITIZE=address,undefined, and with NETSIFT_FUZZ=ON under clang.

option(NETSIFT_FUZZ "Build the libFuzzer targets *_fuzzer (needs clang)" OFF)

# Each name N has fuzz/N_fuzzer.cc, the replay N_fuzz_replay, the corpus
# fuzz/corpus/N/ and, with NETSIFT_FUZZ, the libFuzzer binary N_fuzzer.
set(NETSIFT_FUZZERS config run match83 text)

# The in-memory host for the fuzzers, without GoogleTest.
add_library(netsift_fuzz_fake STATIC src/platform/fake_platform.cc)
target_link_libraries(netsift_fuzz_fake PUBLIC netsift_core)
target_include_directories(netsift_fuzz_fake PUBLIC fuzz)

# The replays: always built, with any compiler, and run by CTest over each
# corpus (under the sanitizers in the sanitizer build).
foreach(name IN LISTS NETSIFT_FUZZERS)
  add_executable(${name}_fuzz_replay fuzz/${name}_fuzzer.cc fuzz/replay_main.cc)
  target_link_libraries(${name}_fuzz_replay PRIVATE netsift_fuzz_fake)
  if(NETSIFT_TESTS)
    add_test(NAME fuzz_replay.${name}
             COMMAND ${name}_fuzz_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endforeach()

if(NETSIFT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NETSIFT_FUZZ=ON needs clang (libFuzzer): "
                        "configure with CXX=clang++")
  endif()
  # libFuzzer needs coverage in the code under test, so the fuzzers get their
  # own copy of the core, built with -fsanitize=fuzzer-no-link.
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined
                 -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  get_target_property(core_sources netsift_core SOURCES)
  add_library(netsift_fuzz_core STATIC ${core_sources} src/platform/fake_platform.cc)
  target_include_directories(netsift_fuzz_core PUBLIC src fuzz)
  target_compile_options(netsift_fuzz_core PUBLIC ${fuzz_flags})
  target_link_options(netsift_fuzz_core PUBLIC -fsanitize=address,undefined)
  foreach(name IN LISTS NETSIFT_FUZZERS)
    add_executable(${name}_fuzzer fuzz/${name}_fuzzer.cc)
    target_link_libraries(${name}_fuzzer PRIVATE netsift_fuzz_core)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()

if(NETSIFT_TESTS)
  # Fault tests on the built program: full disk, refused access, missing
  # paths, capacity limits, odd bytes, a killed run, a closed console.
  add_executable(netsift_fault_test tests/fault_test.cc)
  target_link_libraries(netsift_fault_test PRIVATE GTest::gtest_main)
  target_compile_definitions(netsift_fault_test PRIVATE
    NETSIFT_BINARY="$<TARGET_FILE:netsift>")
  add_dependencies(netsift_fault_test netsift)
  gtest_discover_tests(netsift_fault_test DISCOVERY_TIMEOUT 60)
endif()
