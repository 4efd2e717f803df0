# puffkin_add_test(NAME target SOURCES file...
#                  [LIBS target...] [DEFINITIONS def...] [OPTIONS flag...] [DEPENDS target...]
#                  [ENVIRONMENT VAR=value...] [TIMEOUT seconds] [PROPERTIES name value...]
#                  [COUNTS_ALLOCATIONS])
# A GoogleTest program: linked with gtest_main and LIBS, its tests found after the build and added
# to ctest under their own names (Suite.Test). ENVIRONMENT, TIMEOUT and PROPERTIES apply to each of
# them; DEPENDS names programs the tests start, built first. COUNTS_ALLOCATIONS is for a program that
# replaces the global operator new with malloc to count allocations (GCC flags the malloc/free pair).
include(GoogleTest)

# The test folders' fixtures and helpers, as "tests/CountingAllocator.h", "tests/pitch/Signals.h":
# for the tests and benchmarks only, never for the libraries.
add_library(puffkin_test_support INTERFACE)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/include/puffkin_test_support)
file(CREATE_LINK ${PUFFKIN_REPO_DIR}/tests ${CMAKE_BINARY_DIR}/include/puffkin_test_support/tests SYMBOLIC)
target_include_directories(puffkin_test_support INTERFACE ${CMAKE_BINARY_DIR}/include/puffkin_test_support)

function(puffkin_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "COUNTS_ALLOCATIONS" "NAME;TIMEOUT"
                        "SOURCES;LIBS;DEFINITIONS;OPTIONS;DEPENDS;ENVIRONMENT;PROPERTIES")
  if(NOT T_NAME OR NOT T_SOURCES OR T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "puffkin_add_test: NAME and SOURCES are needed (unknown: ${T_UNPARSED_ARGUMENTS})")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} puffkin_test_support GTest::gtest_main)
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_OPTIONS)
    target_compile_options(${T_NAME} PRIVATE ${T_OPTIONS})
  endif()
  if(T_COUNTS_ALLOCATIONS)
    target_compile_options(${T_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()

  set(properties ${T_PROPERTIES})
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  if(properties)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  endif()
  if(T_ENVIRONMENT)
    # Not through the discovery's PROPERTIES: it splits a list value into separate arguments, so
    # every variable after the first was lost (and swallowed the property after it). Set once the
    # tests are known, on the list the discovery leaves in <name>_TESTS.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake)
    file(WRITE ${script} "if(${T_NAME}_TESTS)\n"
                         "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT [==[${T_ENVIRONMENT}]==])\n"
                         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
