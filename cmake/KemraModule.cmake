# kemra_add_module(<name> SOURCES ... [LIBS ...])
#   A static library kemra_<name> with src/ on its include path. Modules that
#   register page commands are linked into the executable through the global
#   property KEMRA_MODULES.
function(kemra_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(kemra_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kemra_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kemra_${name} PUBLIC ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY KEMRA_MODULES kemra_${name})
endfunction()

# kemra_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds])
#   A GoogleTest executable run by CTest. Its main gives every test fresh XDG
#   folders under a temporary directory.
function(kemra_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} kemra_test_main GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND test_${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# kemra_add_fuzz_target(<name> TARGET <source> SOURCES ... [LIBS ...]
#                       INPUTS <file or folder>... [MUTATIONS n])
#   A libFuzzer target (a source defining LLVMFuzzerTestOneInput) built with
#   ASan and UBSan together with the code it reads, under the shared smoke
#   driver: CTest entry fuzz_<name> replays the inputs and n deterministic
#   mutations of them. scripts/fuzz runs the same target under libFuzzer.
function(kemra_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "TARGET;MUTATIONS" "SOURCES;LIBS;INPUTS" ${ARGN})
  if(NOT ARG_MUTATIONS)
    set(ARG_MUTATIONS 1500)
  endif()
  set(exe fuzz_${name}_smoke)
  add_executable(${exe} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_smoke_driver.cpp ${ARG_TARGET} ${ARG_SOURCES})
  target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${exe} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(${exe} PRIVATE -fsanitize=address,undefined)
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS})
  add_test(NAME fuzz_${name} COMMAND ${exe} ${ARG_MUTATIONS} ${ARG_INPUTS})
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300)
endfunction()
