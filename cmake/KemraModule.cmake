# kemra_add_module(<name> SOURCES ... [LIBS ...])
#   A static library kemra_<name> with src/ on its include path. Modules that
#   register page commands are linked into the executable through the global
#   property KEMRA_MODULES.
function(kemra_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(kemra_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kemra_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kemra_${name} PUBLIC ${ARG_LIBS})
  kemra_build_speed(kemra_${name})
  set_property(GLOBAL APPEND PROPERTY KEMRA_MODULES kemra_${name})
endfunction()

# kemra_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT seconds] [OWN_SESSION])
#   A GoogleTest executable run by CTest. Its main gives every test fresh XDG
#   folders under a temporary directory. OWN_SESSION runs it on a display and
#   session bus of its own (tests/support/own-session), for tests that open
#   windows.
function(kemra_add_test name)
  cmake_parse_arguments(ARG "OWN_SESSION" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} kemra_test_main GTest::gtest GTest::gmock)
  kemra_build_speed(test_${name} TESTS)
  if(ARG_OWN_SESSION)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/own-session $<TARGET_FILE:test_${name}>)
  else()
    add_test(NAME ${name} COMMAND test_${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# kemra_add_fuzz_target(<name> TARGET <source> SOURCES ... [LIBS ...] [INCLUDES ...]
#                       [OPTIONS ...] INPUTS <file or folder>... [MUTATIONS n])
#   A libFuzzer target (a source defining LLVMFuzzerTestOneInput) built with
#   ASan and UBSan together with the code it reads, under the shared smoke
#   driver: CTest entry fuzz_<name> replays the inputs and n deterministic
#   mutations of them. scripts/fuzz runs the same target under libFuzzer.
#   SOURCES are all of our sources it links (LIBS are outside libraries), so
#   none of that code comes unsanitized from a library; INCLUDES and OPTIONS
#   are extra include folders and compile options for them.
#
#   The executables are made once every target is declared, so that each
#   sanitized source is compiled once: the sources several targets list go
#   into one library all of them link, and the driver is compiled once.
function(kemra_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "TARGET;MUTATIONS" "SOURCES;LIBS;INCLUDES;OPTIONS;INPUTS" ${ARGN})
  if(NOT ARG_MUTATIONS)
    set(ARG_MUTATIONS 1500)
  endif()
  get_filename_component(target_source ${ARG_TARGET} ABSOLUTE)
  get_property(names GLOBAL PROPERTY KEMRA_FUZZ_TARGETS)
  if(NOT names)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kemra_make_fuzz_targets)
  endif()
  set_property(GLOBAL APPEND PROPERTY KEMRA_FUZZ_TARGETS ${name})
  foreach(field TARGET SOURCES LIBS INCLUDES OPTIONS INPUTS MUTATIONS)
    set(value ${ARG_${field}})
    if(field STREQUAL "TARGET")
      set(value ${target_source})
    endif()
    set_property(GLOBAL PROPERTY KEMRA_FUZZ_${name}_${field} ${value})
  endforeach()
endfunction()

# Runs at the end of the top-level folder: the executables of every
# kemra_add_fuzz_target, and the sanitized code they share.
function(kemra_make_fuzz_targets)
  get_property(names GLOBAL PROPERTY KEMRA_FUZZ_TARGETS)
  set(listed)
  foreach(name IN LISTS names)
    get_property(sources GLOBAL PROPERTY KEMRA_FUZZ_${name}_SOURCES)
    list(APPEND listed ${sources})
  endforeach()
  set(seen)
  set(shared)
  foreach(source IN LISTS listed)
    if(source IN_LIST seen AND NOT source IN_LIST shared)
      list(APPEND shared ${source})
    endif()
    list(APPEND seen ${source})
  endforeach()

  add_library(kemra_fuzz_smoke_driver OBJECT ${PROJECT_SOURCE_DIR}/tests/support/fuzz_smoke_driver.cpp)
  target_compile_options(kemra_fuzz_smoke_driver PRIVATE ${KEMRA_SANITIZE_OPTIONS})
  if(shared)
    add_library(kemra_fuzz_shared STATIC ${shared})
    target_include_directories(kemra_fuzz_shared PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(kemra_fuzz_shared PRIVATE ${KEMRA_SANITIZE_OPTIONS})
    kemra_build_speed(kemra_fuzz_shared FUZZ)
  endif()

  foreach(name IN LISTS names)
    foreach(field TARGET SOURCES LIBS INCLUDES OPTIONS INPUTS MUTATIONS)
      get_property(${field} GLOBAL PROPERTY KEMRA_FUZZ_${name}_${field})
    endforeach()
    set(own ${SOURCES})
    if(shared)
      list(REMOVE_ITEM own ${shared})
    endif()
    set(exe fuzz_${name}_smoke)
    add_executable(${exe} ${TARGET} ${own} $<TARGET_OBJECTS:kemra_fuzz_smoke_driver>)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${INCLUDES})
    target_compile_options(${exe} PRIVATE ${KEMRA_SANITIZE_OPTIONS} ${OPTIONS})
    target_link_options(${exe} PRIVATE -fsanitize=address,undefined)
    kemra_build_speed(${exe} FUZZ)
    set(uses_shared FALSE)
    foreach(source IN LISTS SOURCES)
      if(source IN_LIST shared)
        set(uses_shared TRUE)
      endif()
    endforeach()
    if(uses_shared)
      # The shared code compiles with what each of its users needs.
      target_link_libraries(kemra_fuzz_shared PUBLIC ${LIBS})
      target_include_directories(kemra_fuzz_shared PRIVATE ${INCLUDES})
      target_compile_options(kemra_fuzz_shared PRIVATE ${OPTIONS})
      target_link_libraries(${exe} PRIVATE kemra_fuzz_shared)
    endif()
    target_link_libraries(${exe} PRIVATE ${LIBS})
    add_test(NAME fuzz_${name} COMMAND ${exe} ${MUTATIONS} ${INPUTS})
    set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
