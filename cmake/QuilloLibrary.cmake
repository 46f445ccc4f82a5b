# quillo_library(<name> <sources>...): one folder's static library. Position
# independent, as the modules are made of it; symbols hidden, so that a module
# exports only its entry points; the project's warnings; headers included from
# the tree's root ("fx/gl/texture.h").
function(quillo_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_features(${name} PUBLIC cxx_std_20)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                           CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  quillo_warnings(${name})
endfunction()
