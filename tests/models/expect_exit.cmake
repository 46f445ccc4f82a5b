# cmake -DTOOL=<program> -DARGS=<words separated by |> -DEXPECT=<status> -P expect_exit.cmake
# Fails unless the program exits with that status and explains itself on stderr.
string(REPLACE "|" ";" words "${ARGS}")
execute_process(COMMAND "${TOOL}" ${words} RESULT_VARIABLE status ERROR_VARIABLE message
                OUTPUT_QUIET)
if(NOT status EQUAL EXPECT)
  message(FATAL_ERROR "${TOOL} exited with ${status}, expected ${EXPECT}: ${message}")
endif()
if(message STREQUAL "")
  message(FATAL_ERROR "${TOOL} exited with ${status} but printed no reason")
endif()
