# Covers: cmake/QuilloBundle.cmake (the macOS bundle's Info.plist).
# Renders the macOS bundle's Info.plist as the build does and fails unless
# every key a host or the loader reads has the value it must have.
# Usage: cmake -DVERSION=<project version> -DOUT=<file> -P check_info_plist.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/QuilloBundle.cmake)
set(PROJECT_VERSION ${VERSION})
set(QUILLO_BUNDLE_ID_PREFIX com.quillo)
set(CMAKE_OSX_DEPLOYMENT_TARGET 10.15)
quillo_bundle_info_plist(QuilloMosaic ${OUT})
file(READ ${OUT} plist)

set(expected
  "CFBundleExecutable=QuilloMosaic"
  "CFBundleIdentifier=com.quillo.QuilloMosaic"
  "CFBundleName=QuilloMosaic"
  "CFBundlePackageType=BNDL"
  "CFBundleShortVersionString=${VERSION}"
  "CFBundleVersion=${VERSION}"
  "LSMinimumSystemVersion=10.15")
foreach(pair IN LISTS expected)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  if(NOT plist MATCHES "<key>${key}</key>[ \t\r\n]*<string>([^<]*)</string>")
    message(FATAL_ERROR "${key} missing")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL value)
    message(FATAL_ERROR "${key} is '${CMAKE_MATCH_1}', expected '${value}'")
  endif()
endforeach()
if(plist MATCHES "@[A-Za-z_]+@")
  message(FATAL_ERROR "unreplaced variable ${CMAKE_MATCH_0}")
endif()
string(REGEX MATCHALL "<key>" keys "${plist}")
string(REGEX MATCHALL "<string>" strings "${plist}")
list(LENGTH keys key_count)
list(LENGTH strings string_count)
if(NOT key_count EQUAL string_count)
  message(FATAL_ERROR "${key_count} keys but ${string_count} values")
endif()
