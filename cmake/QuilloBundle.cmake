# quillo_bundle_info_plist(<executable> <output>): the Info.plist of the macOS
# plugin bundle whose executable is <executable>, with the project's version
# and the oldest macOS it runs on (CMAKE_OSX_DEPLOYMENT_TARGET: the top-level
# CMakeLists.txt sets it on a Mac, cmake/macos/zig-toolchain.cmake for the
# cross build).
function(quillo_bundle_info_plist executable output)
  if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
    message(FATAL_ERROR "CMAKE_OSX_DEPLOYMENT_TARGET is empty: the bundle's "
                        "LSMinimumSystemVersion needs it")
  endif()
  set(QUILLO_BUNDLE_EXECUTABLE ${executable})
  set(QUILLO_BUNDLE_IDENTIFIER "${QUILLO_BUNDLE_ID_PREFIX}.${executable}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BundleInfo.plist.in ${output} @ONLY)
endfunction()
