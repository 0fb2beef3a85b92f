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
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
  # Environment and labels are lists, which gtest_discover_tests' PROPERTIES splits apart; a file
  # CTest reads after the discovered list sets them on every test of the target instead.
  set(env "DEADEYE_CONTENT=${CMAKE_SOURCE_DIR}/content")
  if(DEADEYE_SANITIZE)
    # Leaks fail the test; the suppressions name system drivers only, each with its reason.
    set(asan detect_leaks=1:abort_on_error=1)
    if("gl" IN_LIST A_LABELS AND DEADEYE_MESA_SOFTWARE_DRIVER)
      # Mesa unloads its driver when the context goes; what the driver still held then reads as
      # leaked at exit. Kept loaded (and always the software one), the driver leaks nothing.
      list(APPEND env "LD_PRELOAD=${DEADEYE_MESA_SOFTWARE_DRIVER}" "LIBGL_ALWAYS_SOFTWARE=1")
      string(APPEND asan :verify_asan_link_order=0)
    endif()
    list(APPEND env "ASAN_OPTIONS=${asan}"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set(props "ENVIRONMENT [==[${env}]==]")
  if(A_LABELS)
    string(APPEND props " LABELS [==[${A_LABELS}]==]")
  endif()
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# deadeye_bench(NAME SOURCES ... DEPS ...): a Google Benchmark executable (not run by CTest).
function(deadeye_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE DEADEYE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
