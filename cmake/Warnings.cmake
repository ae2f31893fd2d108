# Every target of ours links zarvex_warnings; warnings stay on and the tree stays clean of them.
add_library(zarvex_warnings INTERFACE)
target_compile_options(zarvex_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
