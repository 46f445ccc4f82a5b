# quillo_bundle_info_plist(<executable> <output>): the Info.plist of the macOS
# plugin bundle whose executable is <executable>, with the project's version.
function(quillo_bundle_info_plist executable output)
  set(QUILLO_BUNDLE_EXECUTABLE ${executable})
  set(QUILLO_BUNDLE_IDENTIFIER "${QUILLO_BUNDLE_ID_PREFIX}.${executable}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BundleInfo.plist.in ${output} @ONLY)
endfunction()
