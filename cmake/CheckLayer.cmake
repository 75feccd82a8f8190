# cmake -DCXX=compiler -DFLAGS=flags.txt -DWORK=dir -DLAYER=folder -DOWN=folder/Own.h
#       -DFOREIGN=other/A.h,another/B.h -P CheckLayer.cmake
#
# Compiles one-line probes with a unit's own include directories, definitions and options (FLAGS,
# one flag a line): the unit's own header OWN must compile, and every header in FOREIGN, each of a
# unit it does not link, must fail with "No such file or directory" for that header.
foreach(var CXX FLAGS WORK LAYER FOREIGN)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckLayer.cmake: -D${var}= is missing")
  endif()
endforeach()

file(STRINGS ${FLAGS} lines)
set(flags -std=c++20 -fPIC -fsyntax-only)
foreach(line IN LISTS lines)
  if(NOT line STREQUAL "" AND NOT line STREQUAL "-I" AND NOT line STREQUAL "-D")
    list(APPEND flags "${line}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})

function(compile_probe header result_var output_var)
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(probe ${WORK}/${name}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} ${flags} ${probe} RESULT_VARIABLE result ERROR_VARIABLE output
                  OUTPUT_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

if(OWN)
  compile_probe(${OWN} result output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "src/${LAYER}: its own header ${OWN} does not compile with its flags, so the "
                        "probes below would prove nothing:\n${output}")
  endif()
  message(STATUS "src/${LAYER} includes its own ${OWN}: compiles")
endif()

string(REPLACE "," ";" foreign "${FOREIGN}")
set(failures "")
foreach(header IN LISTS foreign)
  compile_probe(${header} result output)
  string(REGEX MATCH "[^\n]*No such file or directory[^\n]*" error "${output}")
  if(result EQUAL 0)
    list(APPEND failures "src/${LAYER} includes ${header}, a header of a unit it does not link, and it compiles")
  elseif(NOT error OR NOT error MATCHES "${header}")
    list(APPEND failures "src/${LAYER} including ${header} fails for another reason than a missing header:\n${output}")
  else()
    message(STATUS "src/${LAYER} cannot include ${header}, as it must not: ${error}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
