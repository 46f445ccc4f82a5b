# quillo_warnings(<target>): the project's warning set; errors when QUILLO_WERROR is on.
function(quillo_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QUILLO_WERROR}>:/WX>)
  else()
    # clang's -Wshadow leaves out what GCC's includes (a parameter or local
    # hiding a member, a lambda's parameter hiding a local); -Wshadow-all adds it.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             $<$<CXX_COMPILER_ID:Clang,AppleClang>:-Wshadow-all>
                                             $<$<BOOL:${QUILLO_WERROR}>:-Werror>)
  endif()
endfunction()

# quillo_strict_fp(<target>): no fused multiply-add, no fast-math; the network
# runtime's results must be the same bits on every run and every compiler.
function(quillo_strict_fp target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /fp:precise)
  else()
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  endif()
endfunction()

# quillo_no_fp_contraction(): no fused multiply-add for anything built from here on.
macro(quillo_no_fp_contraction)
  if(NOT MSVC)
    add_compile_options(-ffp-contract=off)
  endif()
endmacro()
