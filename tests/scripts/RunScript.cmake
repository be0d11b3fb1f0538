# Runs one script test: copies NAME.kel into a fresh work directory, runs kelsh83 on it there
# (HOME is the work directory, KEL_LIBRARY unset) and compares what it did with the files
# beside it: NAME.out standard output, NAME.err standard error (empty when absent), NAME.status
# the exit status (0 when absent); NAME.in, when present, is its standard input. A first line
# "# args: ..." gives the arguments after the script. The work directory's path reads WORK.
# Variables: KELSH (the program), SCRIPT (NAME.kel), WORK (the work directory).
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SCRIPT} DESTINATION ${WORK})

file(STRINGS ${SCRIPT} firstLine LIMIT_COUNT 1)
set(args)
if(firstLine MATCHES "^# args: (.*)$")
  separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
set(input /dev/null)
if(EXISTS ${dir}/${name}.in)
  set(input ${dir}/${name}.in)
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=KEL_LIBRARY HOME=${WORK} ${KELSH} ${name}.kel ${args}
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE ${input}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
# The standard channels end text lines with "\r\n", as text files of this system do.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
string(REPLACE "${WORK}" "WORK" out "${out}")
string(REPLACE "${WORK}" "WORK" err "${err}")

set(expectedErr "")
if(EXISTS ${dir}/${name}.err)
  file(READ ${dir}/${name}.err expectedErr)
endif()
set(expectedStatus 0)
if(EXISTS ${dir}/${name}.status)
  file(STRINGS ${dir}/${name}.status expectedStatus LIMIT_COUNT 1)
endif()
file(READ ${dir}/${name}.out expectedOut)

set(failed FALSE)
if(NOT out STREQUAL expectedOut)
  message("---- standard output expected:\n${expectedOut}\n---- got:\n${out}")
  set(failed TRUE)
endif()
if(NOT err STREQUAL expectedErr)
  message("---- standard error expected:\n${expectedErr}\n---- got:\n${err}")
  set(failed TRUE)
endif()
if(NOT status STREQUAL expectedStatus)
  message("---- exit status expected ${expectedStatus}, got ${status}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "${name}.kel did not give what was expected")
endif()
file(REMOVE_RECURSE ${WORK})
