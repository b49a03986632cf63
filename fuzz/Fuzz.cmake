# Fuzz targets. Their bodies (fuzz/<name>_target.cc) make libraries that
# fuzz_regression_test always links, so saved findings are replayed with any
# compiler; with -DQUORLET_FUZZ=ON (clang only) every library is built with
# coverage and sanitizers and each body gets a libFuzzer program,
# <name>_fuzzer. A target is left out while a library it needs has no
# sources yet.

option(QUORLET_FUZZ "Build the libFuzzer programs (needs clang)" OFF)

set(quorlet_fuzz_libs_scanner gofront_scanner gofront_token)
set(quorlet_fuzz_libs_parser gofront_parser gofront_ast gofront_scanner platform_stack)
set(quorlet_fuzz_libs_flag platform_flag)
set(quorlet_fuzz_libs_format gofront_format gofront_printer gofront_parser platform_stack)
set(quorlet_fuzz_libs_imports quorlet_writer gofront_imports gofront_format gofront_printer gofront_parser platform_stack platform_text)

set(quorlet_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(QUORLET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUORLET_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Coverage for everything that a target can reach; the programs that are
  # no fuzzers (the tests) link the same sanitizer runtimes.
  get_property(quorlet_fuzz_all DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS quorlet_fuzz_all)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link ${quorlet_fuzz_sanitizers} -g)
      target_link_options(${t} PRIVATE -fsanitize=fuzzer-no-link ${quorlet_fuzz_sanitizers})
    endif()
  endforeach()
endif()

set(quorlet_fuzz_names)
foreach(name scanner parser flag format imports)
  set(ready TRUE)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${name}_target.cc)
    set(ready FALSE)
  endif()
  foreach(lib IN LISTS quorlet_fuzz_libs_${name})
    if(NOT TARGET ${lib})
      set(ready FALSE)
    else()
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        set(ready FALSE)
      endif()
    endif()
  endforeach()
  if(ready)
    list(APPEND quorlet_fuzz_names ${name})
  endif()
endforeach()
message(STATUS "Fuzz targets: ${quorlet_fuzz_names}")

# One library per body, so that a body that does not build keeps only its
# own fuzzer (and the replay test) from building.
foreach(name IN LISTS quorlet_fuzz_names)
  add_library(quorlet_fuzz_${name} STATIC ${PROJECT_SOURCE_DIR}/fuzz/${name}_target.cc)
  target_include_directories(quorlet_fuzz_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorlet_fuzz_${name} PUBLIC ${quorlet_fuzz_libs_${name}})
  string(TOUPPER ${name} upper)
  target_compile_definitions(quorlet_fuzz_${name} INTERFACE QUORLET_FUZZ_HAVE_${upper})
  if(QUORLET_FUZZ)
    target_compile_options(quorlet_fuzz_${name} PRIVATE -fsanitize=fuzzer-no-link ${quorlet_fuzz_sanitizers} -g)
    string(SUBSTRING ${name} 0 1 first)
    string(SUBSTRING ${name} 1 -1 rest)
    string(TOUPPER ${first} first)
    add_executable(${name}_fuzzer ${PROJECT_SOURCE_DIR}/fuzz/fuzzer_main.cc)
    target_compile_definitions(${name}_fuzzer PRIVATE QUORLET_FUZZ_ENTRY=Fuzz${first}${rest})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer ${quorlet_fuzz_sanitizers} -g)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer ${quorlet_fuzz_sanitizers})
    target_link_libraries(${name}_fuzzer PRIVATE quorlet_fuzz_${name})
  endif()
endforeach()

if(quorlet_fuzz_names)
  if(BUILD_TESTING)
    add_executable(fuzz_regression_test ${PROJECT_SOURCE_DIR}/fuzz/regression_test.cc)
    target_compile_definitions(fuzz_regression_test PRIVATE
      QUORLET_FUZZ_REGRESSIONS="${PROJECT_SOURCE_DIR}/fuzz/regressions")
    foreach(name IN LISTS quorlet_fuzz_names)
      target_link_libraries(fuzz_regression_test PRIVATE quorlet_fuzz_${name})
    endforeach()
    target_link_libraries(fuzz_regression_test PRIVATE GTest::gtest_main)
    if(QUORLET_FUZZ)
      target_compile_options(fuzz_regression_test PRIVATE ${quorlet_fuzz_sanitizers})
      target_link_options(fuzz_regression_test PRIVATE -fsanitize=fuzzer-no-link ${quorlet_fuzz_sanitizers})
    endif()
    # Discovery at test time, so that a newly saved finding needs no rebuild.
    gtest_discover_tests(fuzz_regression_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  endif()
endif()
