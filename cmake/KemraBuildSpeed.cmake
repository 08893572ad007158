# What keeps a cold build short: precompiled third-party headers shared by
# every target, sources compiled in batches, no debug information where
# nobody reads it (CI) and the mold linker when it is installed. Each can be
# turned off on its own.

option(KEMRA_DEBUG_INFO "Compile with debug information (off in CI: nobody reads it there)" ON)
option(KEMRA_PCH "Precompile the heavy third-party headers once, shared by every target" ON)
option(KEMRA_UNITY_BUILD "Compile each target's sources in batches" ON)
set(KEMRA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources compiled together in one batch of a unity build")

if(NOT KEMRA_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g[^ ]*" "" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

option(KEMRA_MOLD "Link with mold when it is installed" ON)
find_program(KEMRA_MOLD_PROGRAM mold)
if(KEMRA_MOLD AND KEMRA_MOLD_PROGRAM)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold KEMRA_LINKER_MOLD)
  if(KEMRA_LINKER_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# The GTK targets compile with -pthread (from pkg-config), which defines a
# macro the C library's headers test; every target does the same, so one
# precompiled header fits them all.
add_compile_options(-pthread)

# The headers nearly every source reads, directly or through src/core and
# src/shell. A target's sources see all of them.
set(KEMRA_PCH_HEADERS
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <thread> <vector>
  <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h> <boost/asio/thread_pool.hpp>)
set(KEMRA_TEST_PCH_HEADERS ${KEMRA_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
set(KEMRA_SANITIZE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# kemra_add_pch(<name> HEADERS ... LIBS ... [OPTIONS ...])
#   An object library that only builds the precompiled form of HEADERS, with
#   the compile options a target linking LIBS gets; others reuse it.
function(kemra_add_pch name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled headers other targets reuse.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# ccache caches a source that reads a precompiled header only when allowed to
# overlook macros and time stamps it cannot see through the header.
if(KEMRA_PCH)
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# Test and fuzz code gains nothing from -O2 but compiles a third slower with
# it; the code under test keeps its own optimisation.
set(KEMRA_TEST_OPTIMISE)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  set(KEMRA_TEST_OPTIMISE -O1)
endif()

if(KEMRA_PCH)
  set(pch_libs nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog Boost::headers)
  kemra_add_pch(kemra_pch HEADERS ${KEMRA_PCH_HEADERS} LIBS ${pch_libs})
  kemra_add_pch(kemra_test_pch HEADERS ${KEMRA_TEST_PCH_HEADERS} LIBS ${pch_libs} GTest::gtest GTest::gmock
    OPTIONS ${KEMRA_TEST_OPTIMISE})
  kemra_add_pch(kemra_fuzz_pch HEADERS ${KEMRA_PCH_HEADERS} LIBS ${pch_libs} OPTIONS ${KEMRA_SANITIZE_OPTIONS}
    ${KEMRA_TEST_OPTIMISE})
endif()

# kemra_build_speed(<target> [TESTS | FUZZ])
#   Unity batches and the shared precompiled headers for one target: the
#   test one for targets that link GoogleTest, the sanitized one for FUZZ.
#   TESTS and FUZZ targets compile at -O1.
function(kemra_build_speed target)
  cmake_parse_arguments(ARG "TESTS;FUZZ" "" "" ${ARGN})
  if(KEMRA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KEMRA_UNITY_BATCH_SIZE})
    # GCC warns of a type with linkage holding one from an anonymous namespace
    # when the type is defined outside the main file, taking it for a header
    # shared by several sources; in a batch every source is such a file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_TESTS OR ARG_FUZZ)
    target_compile_options(${target} PRIVATE ${KEMRA_TEST_OPTIMISE})
  endif()
  if(KEMRA_PCH)
    if(ARG_TESTS)
      target_precompile_headers(${target} REUSE_FROM kemra_test_pch)
    elseif(ARG_FUZZ)
      target_precompile_headers(${target} REUSE_FROM kemra_fuzz_pch)
    else()
      target_precompile_headers(${target} REUSE_FROM kemra_pch)
    endif()
  endif()
endfunction()
