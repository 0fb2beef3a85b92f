# deadeye_library(NAME SOURCES ... DEPS ...): a static library whose headers are included
# from the repository root ("engine/core/core.h", "level/Timer.h").
function(deadeye_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# deadeye_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest executable under CTest.
# Tests run from the repository root so content/ is found; DEADEYE_CONTENT names it too.
function(deadeye_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DEADEYE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  include(GoogleTest)
  set(env "DEADEYE_CONTENT=${CMAKE_SOURCE_DIR}/content")
  if(DEADEYE_SANITIZE)
    # Leaks fail the test; the suppressions name system drivers only, each with its reason.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  string(REPLACE ";" "\\;" env "${env}")
  set(props ENVIRONMENT "${env}")
  if(A_LABELS)
    string(REPLACE ";" "\\;" labels "${A_LABELS}")
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()

# deadeye_bench(NAME SOURCES ... DEPS ...): a Google Benchmark executable (not run by CTest).
function(deadeye_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE DEADEYE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
