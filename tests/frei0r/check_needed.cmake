# Covers: frei0r/gl_core_entries.cpp, frei0r/egl_library.cpp (no GL or EGL library linked).
# Fails unless MODULE needs no library beyond the C and C++ runtimes (ALLOWED:
# a regex of more, e.g. a sanitizer's runtime): GL and EGL are opened at run
# time, so that the module loads where neither is installed.
execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${MODULE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
if(NOT entries)
  message(FATAL_ERROR "no NEEDED entries read from ${MODULE}")
endif()
set(runtimes "^(libc|libm|libstdc\\+\\+|libgcc_s|libdl|libpthread|ld-linux[-a-z0-9_]*)\\.so\\.[0-9]+$")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "${runtimes}" AND NOT (ALLOWED AND library MATCHES "${ALLOWED}"))
    message(FATAL_ERROR "needs ${library}: only the C and C++ runtimes are allowed")
  endif()
  list(APPEND needed ${library})
endforeach()
message(STATUS "needed: ${needed}")
