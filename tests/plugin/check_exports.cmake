# Covers: ffgl/plug_main.cpp (the two entry points), frei0r/entry_points.cpp (the nine functions).
# Fails unless the module exports exactly plugMain and SetLogCallback, or the
# names in EXPECTED when given.
if(NOT DEFINED EXPECTED)
  set(EXPECTED SetLogCallback plugMain)
endif()
list(SORT EXPECTED)
execute_process(COMMAND nm -D --defined-only --extern-only ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${listing}")
set(exported "")
foreach(line IN LISTS names)
  string(STRIP "${line}" name)
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL EXPECTED)
  message(FATAL_ERROR "unexpected exports: ${exported}")
endif()
message(STATUS "exports: ${exported}")
