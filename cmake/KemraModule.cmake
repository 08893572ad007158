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
