# ardvane_library(<target> [LINK <libs>...] [UNITY_SKIP <files>...])
#   One folder, one static library: every .cpp of the folder, headers included as
#   "<folder>/<Name>.h" from the source root. A tests/ folder beside it becomes
#   the library's one test executable.
#
# ardvane_tests(<target> [LINK <libs>...] [UNITY_SKIP <files>...])
#   The test executable of the library <target>, from every .cpp in the folder.
#
# ardvane_xvfb_tests(<name> <library> [SERIAL] [DIR <folder>] [SOURCES <files>...] [LINK <libs>...])
#   The test executable <name>_tests that drives real windows on an X server,
#   from every .cpp in <folder> (xvfb/ by default) and SOURCES; it starts
#   xvfb-run itself when there is no display. SERIAL runs it alone: tests
#   beside it that type or click starve its X server.
#
# ardvane_library and ardvane_tests compile their files in batches (one translation unit per batch), which
# parses the toolkit's headers once a batch instead of once a file; names local
# to a file must therefore differ from those of the other files of its target.
# UNITY_SKIP names the files, relative to the folder, that are compiled alone.

option(ARDVANE_UNITY "Compile the files of each library and test program in batches" ON)
# Smaller batches rebuild less after an edit; 0 makes one batch of a whole
# target, which a clean build finishes soonest.
set(ARDVANE_UNITY_BATCH 8 CACHE STRING "Files per batch (0: one batch per target)")

function(ardvane_unity target)
  if(NOT ARDVANE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARDVANE_UNITY_BATCH})
  foreach(file IN LISTS ARGN)
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

set(ARDVANE_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen;ARDVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1;ASAN_OPTIONS=detect_leaks=1;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testing/tsan.supp")

set(ARDVANE_PCH ${PROJECT_SOURCE_DIR}/cmake/ArdvanePch.h)

# One precompiled header compiled once and reused by every target.
add_library(ardvane_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/ArdvanePch.cpp)
target_link_libraries(ardvane_pch PUBLIC ardvane_qt)
target_precompile_headers(ardvane_pch PRIVATE ${ARDVANE_PCH})

function(ardvane_use_pch target)
  target_precompile_headers(${target} REUSE_FROM ardvane_pch)
endfunction()

# The tests share a second one that also holds the test framework.
if(ARDVANE_BUILD_TESTS)
  add_library(ardvane_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/ArdvaneTestPch.cpp)
  target_link_libraries(ardvane_test_pch PUBLIC ardvane_qt Qt5::Test GTest::gtest GTest::gmock)
  target_precompile_headers(ardvane_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ArdvaneTestPch.h)
  target_compile_options(ardvane_test_pch PRIVATE ${ARDVANE_UNOPTIMISED})
endif()

function(ardvane_library target)
  cmake_parse_arguments(A "" "" "LINK;UNITY_SKIP" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ardvane_qt ${A_LINK})
  ardvane_use_pch(${target})
  ardvane_unity(${target} ${A_UNITY_SKIP})
  if(ARDVANE_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# SHARDS splits a long test program into that many entries, each running its
# share of the tests in a process of its own: on a busy machine one long
# entry would run past its limit, and the shares run side by side.
function(ardvane_tests target)
  cmake_parse_arguments(A "" "SHARDS" "LINK;UNITY_SKIP" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(exe ${target}_tests)
  add_executable(${exe} ${sources})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${target} ardvane_testing ${A_LINK})
  target_precompile_headers(${exe} REUSE_FROM ardvane_test_pch)
  target_compile_options(${exe} PRIVATE ${ARDVANE_UNOPTIMISED})
  ardvane_unity(${exe} ${A_UNITY_SKIP})
  # Tests read the shipped files where the program would: copied beside it.
  add_dependencies(${exe} ardvane_resources)
  if(NOT A_SHARDS)
    add_test(NAME ${target} COMMAND ${exe})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "${ARDVANE_TEST_ENVIRONMENT}"
      TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${target}_${shard} COMMAND ${exe})
    set_tests_properties(${target}_${shard} PROPERTIES
      ENVIRONMENT "${ARDVANE_TEST_ENVIRONMENT};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 900)
  endforeach()
endfunction()

function(ardvane_xvfb_tests name library)
  cmake_parse_arguments(A "SERIAL" "DIR" "SOURCES;LINK" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR xvfb)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  set(exe ${name}_tests)
  add_executable(${exe} ${sources} ${A_SOURCES})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${library} ardvane_testing ${A_LINK})
  target_precompile_headers(${exe} REUSE_FROM ardvane_test_pch)
  target_compile_options(${exe} PRIVATE ${ARDVANE_UNOPTIMISED})
  add_dependencies(${exe} ardvane_resources)
  add_test(NAME ${name} COMMAND ${exe})
  set_tests_properties(${name} PROPERTIES
    LABELS xvfb
    RUN_SERIAL ${A_SERIAL}
    ENVIRONMENT "${ARDVANE_TEST_ENVIRONMENT}"
    TIMEOUT 900)
endfunction()
