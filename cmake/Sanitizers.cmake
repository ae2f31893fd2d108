# ZARVEX_SANITIZE applies ASan and UBSan to everything built after this point, libraries included,
# so that a fault found in a test is found where it happens.
if(ZARVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# With ZARVEX_FUZZ every library of ours carries libFuzzer's coverage counters, so the fuzzers are
# guided by the code under test and not only by their own entry files.
if(ZARVEX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds a libFuzzer target from one source file; only when ZARVEX_FUZZ is on and the compiler is clang.
function(zarvex_add_fuzzer name source)
  if(NOT ZARVEX_FUZZ)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZARVEX_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE zarvex_warnings ${ARGN})
endfunction()
