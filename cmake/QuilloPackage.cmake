# The release archive a VJ downloads, made by CPack (cmake --workflow --preset
# release, or release-<platform>-<arch> for a cross build; see
# cmake/ReleasePresets.json): QuilloMosaic-<version>-<platform>-<arch>.zip
# holding one folder with the module, NOTICE.md, INSTALL.txt and the licences
# of the libraries compiled into the module. Platform and architecture come
# from the toolchain, so any cross toolchain names its own archive.
if(APPLE)
  set(QUILLO_PACKAGE_PLATFORM macos)
  # The cross build makes each slice in a tree of its own and joins them
  # afterwards (tools/build-macos.sh), naming the archive for the whole.
  set(QUILLO_MACOS_PACKAGE_ARCH "" CACHE STRING
      "Architecture the macOS archive is named for when slices built apart are joined (universal)")
  list(LENGTH CMAKE_OSX_ARCHITECTURES arch_count)
  if(QUILLO_MACOS_PACKAGE_ARCH)
    set(QUILLO_PACKAGE_ARCH ${QUILLO_MACOS_PACKAGE_ARCH})
  elseif(arch_count GREATER 1)
    set(QUILLO_PACKAGE_ARCH universal)
  elseif(arch_count EQUAL 1)
    set(QUILLO_PACKAGE_ARCH ${CMAKE_OSX_ARCHITECTURES})
  else()
    set(QUILLO_PACKAGE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
  endif()
elseif(WIN32)
  set(QUILLO_PACKAGE_PLATFORM windows)
  set(QUILLO_PACKAGE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
else()
  string(TOLOWER ${CMAKE_SYSTEM_NAME} QUILLO_PACKAGE_PLATFORM)
  set(QUILLO_PACKAGE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
# One spelling per architecture, whatever the toolchain calls it.
string(TOLOWER ${QUILLO_PACKAGE_ARCH} QUILLO_PACKAGE_ARCH)
if(QUILLO_PACKAGE_ARCH MATCHES "^(amd64|x64|x86_64)$")
  set(QUILLO_PACKAGE_ARCH x86_64)
elseif(QUILLO_PACKAGE_ARCH MATCHES "^(aarch64|arm64)$")
  set(QUILLO_PACKAGE_ARCH arm64)
endif()

# Only what this file installs goes into the archive: the component below.
install(TARGETS QuilloMosaic LIBRARY DESTINATION . COMPONENT release)
# The frei0r filter, where it is built (Linux), in its own folder as frei0r
# hosts look for it.
if(TARGET quillo_mosaic)
  install(TARGETS quillo_mosaic LIBRARY DESTINATION frei0r COMPONENT release)
endif()
# The OBS Studio module, where it is built, in obs/ laid out as OBS looks
# for it on the platform (obs/CMakeLists.txt), with its licence (GPL-3.0 or
# later as a whole with libobs) beside its data and an INSTALL.txt of its own.
if(TARGET quillo-mosaic)
  if(WIN32)
    set(obs_module_destination obs/obs-plugins/64bit)
    set(obs_data_destination obs/data/obs-plugins/quillo-mosaic)
  elseif(APPLE)
    set(obs_module_destination obs)
    set(obs_data_destination obs/quillo-mosaic.plugin/Contents/Resources)
  else()
    set(obs_module_destination obs/quillo-mosaic/bin/64bit)
    set(obs_data_destination obs/quillo-mosaic/data)
  endif()
  install(TARGETS quillo-mosaic LIBRARY DESTINATION ${obs_module_destination} COMPONENT release)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/obs/data/ DESTINATION ${obs_data_destination}
          COMPONENT release)
  if(WIN32 OR APPLE)
    set(obs_licence_destination ${obs_data_destination})
  else()
    set(obs_licence_destination obs/quillo-mosaic)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/obs/NOTICE.md ${PROJECT_SOURCE_DIR}/obs/COPYING
          DESTINATION ${obs_licence_destination} COMPONENT release)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL-obs-${QUILLO_PACKAGE_PLATFORM}.txt
                 ${PROJECT_BINARY_DIR}/package-files/obs/INSTALL.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package-files/obs/INSTALL.txt DESTINATION obs
          COMPONENT release)
endif()
# What the release presets build: every module the archive holds here.
add_custom_target(quillo_release_modules)
add_dependencies(quillo_release_modules QuilloMosaic)
foreach(module IN ITEMS quillo_mosaic quillo-mosaic)
  if(TARGET ${module})
    add_dependencies(quillo_release_modules ${module})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/NOTICE.md DESTINATION . COMPONENT release)
# quillo-render, where the build makes it for the archive (host/render): what
# it reads and writes, and the Debian 12 packages it runs with, for INSTALL.txt.
set(QUILLO_RENDER_PACKAGES "libegl1 libegl-mesa0 libgl1-mesa-dri libopengl0 libpng16-16")
if(QUILLO_VIDEO)
  set(QUILLO_RENDER_MEDIA "stills (PNG, JPEG, ...) and videos, through ffmpeg's libraries")
  string(APPEND QUILLO_RENDER_PACKAGES
         " libavformat59 libavcodec59 libavdevice59 libavutil57 libswscale6")
else()
  set(QUILLO_RENDER_MEDIA "PNG stills and numbered PNG frames only (no video)")
endif()
if(QUILLO_WINDOW)
  string(APPEND QUILLO_RENDER_PACKAGES " libglfw3")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL-${QUILLO_PACKAGE_PLATFORM}.txt
               ${PROJECT_BINARY_DIR}/package-files/INSTALL.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package-files/INSTALL.txt DESTINATION . COMPONENT release)
if(QUILLO_DEPS_FROM_SOURCE)
  # The unpacked sources' own licence files (cmake/SourceDeps.cmake).
  install(FILES ${glew_dir}/LICENSE.txt DESTINATION licenses RENAME GLEW.txt COMPONENT release)
  install(FILES ${hwy_dir}/LICENSE DESTINATION licenses RENAME Highway.txt COMPONENT release)
endif()
if(MINGW)
  # The MinGW-w64 runtime and winpthreads are linked into the DLL.
  install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licenses
          RENAME MinGW-w64.txt COMPONENT release)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QuilloMosaic)
set(CPACK_PACKAGE_VENDOR Quillo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME
    "QuilloMosaic-${PROJECT_VERSION}-${QUILLO_PACKAGE_PLATFORM}-${QUILLO_PACKAGE_ARCH}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};QuilloMosaic;release;/")
# The cross-built macOS module has no debug information to strip (zig -g0),
# and stripping it would break the signature the linker gave its arm64 slice.
if(NOT (APPLE AND CMAKE_CROSSCOMPILING))
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
