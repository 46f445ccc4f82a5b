# Supports: the quillo-nn.* exit-status tests in tests/models.
# cmake -DTOOL=<program> -DARGS=<words separated by |> -DEXPECT=<status>
#       -DEXPECT_MESSAGE=<regular expression> [-DEMULATOR=<words separated by |>]
#       -P expect_exit.cmake
# Fails unless the program exits with that status and explains itself on
# stderr with a message that matches. A cross-built program runs through the
# build's emulator (CMAKE_CROSSCOMPILING_EMULATOR), as ctest runs the others:
# started directly, the launch fails and a shell's complaint about the binary
# could pass for the program's own refusal.
string(REPLACE "|" ";" words "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
if(EXPECT_MESSAGE STREQUAL "")
  message(FATAL_ERROR "EXPECT_MESSAGE is required")
endif()
execute_process(COMMAND ${emulator} "${TOOL}" ${words} RESULT_VARIABLE status
                ERROR_VARIABLE message OUTPUT_QUIET)
if(NOT status EQUAL EXPECT)
  message(FATAL_ERROR "${TOOL} exited with ${status}, expected ${EXPECT}: ${message}")
endif()
if(NOT message MATCHES "${EXPECT_MESSAGE}")
  message(FATAL_ERROR "${TOOL} exited with ${status} but its message does not match "
                      "'${EXPECT_MESSAGE}': ${message}")
endif()
