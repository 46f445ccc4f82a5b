# quillo_libobs: what the OBS module compiles and links against. A native
# Linux build takes Debian's libobs 29 itself. A cross build has no libobs of
# its target (Debian's libobs-dev is not co-installable across
# architectures, and there is none for Windows or macOS): it compiles against
# the build machine's libobs 29 headers, which are the same for every
# platform, and links a stand-in made from obs/libobs-imports.txt, the list
# of the libobs functions the module calls:
#   Linux (arm64)  a stub libobs.so.0 of empty functions, never shipped;
#   Windows        an import library of obs.dll (a .def file, dlltool);
#   macOS          a text stub (.tbd) of libobs.framework.
# At run time the module binds to the real libobs of the OBS that loads it.
set(quillo_libobs_imports ${PROJECT_SOURCE_DIR}/obs/libobs-imports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quillo_libobs_imports})
file(STRINGS ${quillo_libobs_imports} quillo_libobs_functions REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
set(stub_dir ${PROJECT_BINARY_DIR}/libobs-stub)
add_library(quillo_libobs INTERFACE)

if(NOT CMAKE_CROSSCOMPILING AND UNIX AND NOT APPLE)
  find_package(libobs 29 REQUIRED)
  target_link_libraries(quillo_libobs INTERFACE OBS::libobs)
  return()
endif()

find_path(QUILLO_LIBOBS_INCLUDE_DIR obs-module.h PATH_SUFFIXES obs NO_CMAKE_FIND_ROOT_PATH
          DOC "libobs 29's headers of the build machine (Debian: libobs-dev)")
if(NOT QUILLO_LIBOBS_INCLUDE_DIR)
  message(FATAL_ERROR "no libobs headers (obs-module.h) found: install libobs-dev, or configure "
                      "with -DQUILLO_OBS=OFF")
endif()
# The headers take SSE's intrinsics from SIMDe (header-only, any target),
# which sits in the build machine's /usr/include with its C library: only a
# link to SIMDe's folder goes on the target's include path.
find_path(QUILLO_SIMDE_INCLUDE_DIR simde/x86/sse2.h NO_CMAKE_FIND_ROOT_PATH
          DOC "SIMDe's headers (Debian: libsimde-dev, which libobs-dev brings)")
if(NOT QUILLO_SIMDE_INCLUDE_DIR)
  message(FATAL_ERROR "no SIMDe headers (simde/x86/sse2.h) found: install libsimde-dev")
endif()
file(MAKE_DIRECTORY ${stub_dir}/include)
file(CREATE_LINK ${QUILLO_SIMDE_INCLUDE_DIR}/simde ${stub_dir}/include/simde SYMBOLIC)
target_include_directories(quillo_libobs SYSTEM INTERFACE ${QUILLO_LIBOBS_INCLUDE_DIR}
                                                          ${stub_dir}/include)

if(WIN32)
  # OBS's own DLL is obs.dll, beside obs64.exe.
  set(def_text "LIBRARY obs.dll\nEXPORTS\n")
  foreach(function IN LISTS quillo_libobs_functions)
    string(APPEND def_text "  ${function}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${stub_dir}/obs.def CONTENT "${def_text}")
  find_program(QUILLO_DLLTOOL ${QUILLO_MINGW_PREFIX}-dlltool REQUIRED)
  add_custom_command(OUTPUT ${stub_dir}/libobs.dll.a
    COMMAND ${QUILLO_DLLTOOL} --input-def ${stub_dir}/obs.def --dllname obs.dll
            --output-lib ${stub_dir}/libobs.dll.a
    DEPENDS ${stub_dir}/obs.def ${quillo_libobs_imports}
    COMMENT "libobs import library from obs/libobs-imports.txt")
  add_custom_target(quillo_libobs_import DEPENDS ${stub_dir}/libobs.dll.a)
  add_dependencies(quillo_libobs quillo_libobs_import)
  target_link_libraries(quillo_libobs INTERFACE ${stub_dir}/libobs.dll.a)
elseif(APPLE)
  # OBS.app carries libobs.framework in Contents/Frameworks, named by @rpath.
  list(TRANSFORM quillo_libobs_functions PREPEND _ OUTPUT_VARIABLE symbols)
  list(JOIN symbols ",\n                   " symbols)
  file(CONFIGURE OUTPUT ${stub_dir}/libobs.tbd CONTENT "--- !tapi-tbd
tbd-version:     4
targets:         [ x86_64-macos, arm64-macos ]
install-name:    '@rpath/libobs.framework/Versions/A/libobs'
current-version: 1
compatibility-version: 1
exports:
  - targets:     [ x86_64-macos, arm64-macos ]
    symbols:     [ ${symbols} ]
...
")
  target_link_libraries(quillo_libobs INTERFACE ${stub_dir}/libobs.tbd)
else()
  # Empty functions under libobs's soname: the module's NEEDED entry and
  # symbol versions are those of the real library.
  set(source_text "/* Link-time stand-in for libobs; never loaded. */\n")
  foreach(function IN LISTS quillo_libobs_functions)
    string(APPEND source_text "void ${function}(void) {}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${stub_dir}/libobs_stub.c CONTENT "${source_text}")
  add_library(quillo_libobs_stub SHARED ${stub_dir}/libobs_stub.c)
  set_target_properties(quillo_libobs_stub PROPERTIES OUTPUT_NAME obs SOVERSION 0
                        LIBRARY_OUTPUT_DIRECTORY ${stub_dir} EXCLUDE_FROM_ALL ON)
  target_link_libraries(quillo_libobs INTERFACE quillo_libobs_stub)
endif()
