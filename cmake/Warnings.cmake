# Every target of ours links zarvex_warnings; warnings stay on and the tree stays clean of them.
add_library(zarvex_warnings INTERFACE)
target_compile_options(zarvex_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# GCC 12 reports std::string and std::vector copies inlined at -O2 as overlapping or overflowing
# memcpy calls (GCC bugs 105329, 105651); the reports are false and drown real warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zarvex_warnings INTERFACE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
endif()
