# quorvel_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [DATA dir] [ENV VAR=VALUE ...])
# One Qt Test executable = one ctest test. Tests run headless unless they ask otherwise, on one
# screen of 1280 x 1024 (tests/testing/offscreen.json; the offscreen platform's own is 800 x 800,
# narrower than the declaration window's design). The Windows build's run under Wine instead, in
# Wine's windows on an X server of 1280 x 1024.
# The tests' executables are in <build>/tests and load the program's modules from where the
# program does, relative to their own folder.
quorvel_modules_seen_from(${CMAKE_BINARY_DIR}/tests)
function(quorvel_add_test)
  cmake_parse_arguments(T "" "NAME;DATA" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_DATA)
    target_compile_definitions(${T_NAME} PRIVATE QUORVEL_TEST_DATA="${T_DATA}")
  endif()
  target_compile_definitions(${T_NAME} PRIVATE QUORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               QUORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(WIN32)
    # Under Wine (CMAKE_CROSSCOMPILING_EMULATOR, scripts/windows/wine-run.sh): the windows
    # platform on the wrapper's display, the Chinese locale, the report written to a file.
    # A window test that waits for an event Wine never sends ends in minutes, not CTest's 25.
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QUORVEL_QTEST=1;${T_ENV}" TIMEOUT 600)
    return()
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/testing/offscreen.json;LANG=C.UTF-8;LC_ALL=C.UTF-8;${T_ENV}")
endfunction()
