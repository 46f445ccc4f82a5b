# Fails unless MODULE exports exactly the nine frei0r functions and needs no
# library beyond the C and C++ runtimes (ALLOWED: a regex of more, e.g. a
# sanitizer's runtime): GL and EGL are opened at run time, so that the module
# loads where neither is installed.
execute_process(COMMAND ${NM} -D --defined-only --extern-only ${MODULE}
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
set(expected f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value
             f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "unexpected exports: ${exported}")
endif()
message(STATUS "exports: ${exported}")

execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
set(runtimes "^(libc\\.so\\.6|libm\\.so\\.6|libstdc\\+\\+\\.so\\.6|libgcc_s\\.so\\.1|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+|libdl\\.so\\.2|libpthread\\.so\\.0)$")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "${runtimes}" AND NOT (ALLOWED AND library MATCHES "${ALLOWED}"))
    message(FATAL_ERROR "needs ${library}: only the C and C++ runtimes are allowed")
  endif()
  list(APPEND needed ${library})
endforeach()
message(STATUS "needed: ${needed}")
