# vorn_library(<target> [DEPS <targets...>])
# One static library per source folder, made of every .cpp in the folder.
# Headers are included from the project root:
#   #include "util/Buffer.h"
# A library links only what lies below it, so an upward call fails to link.
function(vorn_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# vorn_test_suite(<folder> [THREADS] [NAME <program>] [SHARDS <n>] DEPS <targets...>)
# One GoogleTest executable for tests/<folder>, made of the .cpp files in that
# folder (its sub-folders are suites of their own). The
# program is vorn_<folder>_tests unless NAME says otherwise. THREADS marks a
# program whose code runs more than one thread: ./check also runs it under
# ThreadSanitizer (ctest label "threads"; the target vorn_threads_tests builds
# every such program). SHARDS splits a long program's cases into n ctest
# entries, <program>_<i>of<n>, that run side by side.
function(vorn_test_suite folder)
  cmake_parse_arguments(A "THREADS" "NAME;SHARDS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(A_NAME)
    set(tname ${A_NAME})
  else()
    string(REPLACE "/" "_" tname "vorn_${folder}_tests")
  endif()
  add_executable(${tname} ${srcs})
  target_link_libraries(${tname} PRIVATE ${A_DEPS} vorn_test_support GTest::gtest_main GTest::gmock)
  # Most of a test file's compile time goes into the headers it includes
  # (GoogleTest, the standard library, the folder's library), the same for the
  # files of one folder: compiled eight at a time in one unit, each batch reads
  # them once. ./check builds so; a file whose names clash with another's
  # in one unit is listed in VORN_UNITY_APART and compiled on its own.
  # (Inside a unit every file is an included one, where GCC warns of
  # anonymous-namespace types in a fixture's base: not so in a unit.)
  if(VORN_UNITY)
    set_target_properties(${tname} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${tname} PRIVATE -Wno-subobject-linkage)
    foreach(src ${srcs})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST VORN_UNITY_APART)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_compile_definitions(${tname} PRIVATE
    VORN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${folder}/data"
    VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VORN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # One ctest entry per executable (or per shard): a process per test case
  # costs more in sanitizer start-up than most of the cases themselves.
  set(env "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  if(A_SHARDS)
    set(entries "")
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE ${last})
      math(EXPR n "${i} + 1")
      set(entry ${tname}_${n}of${A_SHARDS})
      add_test(NAME ${entry} COMMAND ${tname} --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      # A program is sharded because it is long: its shards start first.
      set_tests_properties(${entry} PROPERTIES COST 100
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i};${env}")
      list(APPEND entries ${entry})
    endforeach()
  else()
    add_test(NAME ${tname} COMMAND ${tname} --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${tname} PROPERTIES ENVIRONMENT "${env}")
    set(entries ${tname})
  endif()
  if(A_THREADS)
    set_tests_properties(${entries} PROPERTIES LABELS threads)
    if(NOT TARGET vorn_threads_tests)
      add_custom_target(vorn_threads_tests)
    endif()
    add_dependencies(vorn_threads_tests ${tname})
  endif()
endfunction()

# vorn_benchmark(<name> <sources...> DEPS <targets...>)
function(vorn_benchmark name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
