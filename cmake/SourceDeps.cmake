# The libraries compiled into the build from Debian's source packages
# (tools/install/dep-sources.sh unpacks them), statically and position
# independent: GLEW and Highway's core everywhere, so that the module needs
# nothing beside the system's GL and C++ runtime, and zlib and libpng for the
# Windows test host, which has no packaged ones. Each gets the imported name
# the rest of the build would find, so no target needs to know where its
# library came from.
set(QUILLO_DEPS_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/deps-src"
    CACHE PATH "Unpacked source packages of the libraries built from source")

set(source_packages glew highway)
if(WIN32)
  list(APPEND source_packages zlib libpng1.6)
endif()

# Fetched on first configure, so one command builds from scratch.
set(missing_packages)
foreach(package IN LISTS source_packages)
  file(GLOB found LIST_DIRECTORIES true "${QUILLO_DEPS_SOURCE_DIR}/${package}-[0-9]*")
  if(NOT found)
    list(APPEND missing_packages ${package})
  endif()
endforeach()
if(missing_packages)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/install/dep-sources.sh
                          ${QUILLO_DEPS_SOURCE_DIR} ${missing_packages} COMMAND_ERROR_IS_FATAL ANY)
endif()

function(quillo_find_source out package)
  file(GLOB found LIST_DIRECTORIES true "${QUILLO_DEPS_SOURCE_DIR}/${package}-[0-9]*")
  if(NOT found)
    message(FATAL_ERROR "No ${package} source in ${QUILLO_DEPS_SOURCE_DIR}; "
                        "run tools/install/dep-sources.sh first")
  endif()
  list(GET found 0 dir)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# GLEW: the release tarball carries the generated src/glew.c. Its symbols stay
# inside whatever links it.
quillo_find_source(glew_dir glew)
add_library(quillo_glew STATIC ${glew_dir}/src/glew.c)
target_include_directories(quillo_glew SYSTEM PUBLIC ${glew_dir}/include)
target_compile_definitions(quillo_glew PUBLIC GLEW_STATIC GLEW_NO_GLU)
set_target_properties(quillo_glew PROPERTIES C_VISIBILITY_PRESET hidden)
if(WIN32)
  target_link_libraries(quillo_glew PUBLIC OpenGL::GL)
elseif(APPLE)
  # GLEW's Apple loader takes every entry point past GL 1.1 from
  # OpenGL.framework itself (dlopen and dlsym); the module links the framework
  # for the GL 1.1 ones.
  target_link_libraries(quillo_glew PUBLIC OpenGL::GL ${CMAKE_DL_LIBS})
else()
  # A Linux host draws through GLX or EGL. GLEW's EGL flavour asks one
  # function for every entry point; fx/gl/gl_proc_address.cpp answers it
  # through whichever of the two the host has loaded, so the module links
  # only glvnd's GL dispatch library (libOpenGL), not libGLX with X11 nor
  # libEGL. (fx/gl/CMakeLists.txt makes it a library that GLEW links.)
  target_compile_definitions(quillo_glew PRIVATE GLEW_EGL
                                                 eglGetProcAddress=quillo_gl_get_proc_address)
  target_link_libraries(quillo_glew PUBLIC OpenGL::OpenGL ${CMAKE_DL_LIBS})
endif()
add_library(GLEW::GLEW ALIAS quillo_glew)

# Highway: only the core library, its symbols hidden.
quillo_find_source(hwy_dir highway)
set(HWY_ENABLE_CONTRIB OFF CACHE BOOL "" FORCE)
set(HWY_ENABLE_EXAMPLES OFF CACHE BOOL "" FORCE)
# 1.0.3 declares its install export even with installing off; this build
# never installs it, so its rules are left on and unused.
set(HWY_ENABLE_INSTALL ON CACHE BOOL "" FORCE)
set(HWY_ENABLE_TESTS OFF CACHE BOOL "" FORCE)
set(HWY_FORCE_STATIC_LIBS ON CACHE BOOL "" FORCE)
add_subdirectory(${hwy_dir} ${PROJECT_BINARY_DIR}/deps/highway SYSTEM EXCLUDE_FROM_ALL)
set_target_properties(hwy PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_library(hwy::hwy ALIAS hwy)

if(NOT WIN32)
  return()
endif()

# zlib and libpng: the library sources only, with libpng's shipped default
# configuration header.
quillo_find_source(zlib_dir zlib)
add_library(quillo_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c
  ${zlib_dir}/gzclose.c ${zlib_dir}/gzlib.c ${zlib_dir}/gzread.c ${zlib_dir}/gzwrite.c
  ${zlib_dir}/infback.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c
  ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c ${zlib_dir}/zutil.c)
target_include_directories(quillo_zlib SYSTEM PUBLIC ${zlib_dir})
add_library(ZLIB::ZLIB ALIAS quillo_zlib)

quillo_find_source(png_dir libpng1.6)
set(png_config ${PROJECT_BINARY_DIR}/deps/libpng)
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${png_config}/pnglibconf.h COPYONLY)
add_library(quillo_png STATIC
  ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c ${png_dir}/pngmem.c
  ${png_dir}/pngpread.c ${png_dir}/pngread.c ${png_dir}/pngrio.c ${png_dir}/pngrtran.c
  ${png_dir}/pngrutil.c ${png_dir}/pngset.c ${png_dir}/pngtrans.c ${png_dir}/pngwio.c
  ${png_dir}/pngwrite.c ${png_dir}/pngwtran.c ${png_dir}/pngwutil.c)
target_include_directories(quillo_png SYSTEM PUBLIC ${png_dir} ${png_config})
target_link_libraries(quillo_png PUBLIC quillo_zlib)
add_library(PNG::PNG ALIAS quillo_png)
