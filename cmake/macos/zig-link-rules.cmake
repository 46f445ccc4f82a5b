# Link rules of the macOS cross build (cmake/macos/zig-toolchain.cmake):
# ld64.lld-14 makes the plugin bundle directly, with the C++ runtime zig
# built and libSystem as Apple's driver would pass them. Warnings of the
# linker are errors. The arm64 slice gets the linker's ad-hoc signature.
set(quillo_ld_arch ${CMAKE_SYSTEM_PROCESSOR})
string(REPLACE ";" " " quillo_runtime_libraries "${QUILLO_MACOS_RUNTIME_LIBRARIES}")
foreach(lang C CXX)
  set(CMAKE_${lang}_CREATE_SHARED_MODULE
      "<CMAKE_LINKER> -arch ${quillo_ld_arch} -platform_version macos ${CMAKE_OSX_DEPLOYMENT_TARGET} ${CMAKE_OSX_DEPLOYMENT_TARGET} -bundle -dead_strip -fatal_warnings <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES> ${quillo_runtime_libraries}")
  # LINKER: options reach ld64.lld as they are, with no -Wl, in front.
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG " ")
  set(CMAKE_${lang}_LINKER_WRAPPER_FLAG_SEP)
  # The compiler probe's verbose flags without -Wl,-v, which zig rejects.
  set(CMAKE_${lang}_VERBOSE_FLAG -v)
endforeach()
