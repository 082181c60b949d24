# Runs one example program and compares its output with the .out file beside
# it; a .in file beside it is the program's standard input.
string(REGEX REPLACE "\\.bf$" "" base "${PROGRAM}")
set(input /dev/null)
if(EXISTS "${base}.in")
  set(input "${base}.in")
endif()
execute_process(COMMAND "${INTERPRETER}" "${PROGRAM}"
  INPUT_FILE "${input}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${base}.out"
  RESULT_VARIABLE differs)
if(differs)
  file(READ "${OUTPUT}" got)
  message(FATAL_ERROR "${PROGRAM} printed \"${got}\", not what ${base}.out holds")
endif()
