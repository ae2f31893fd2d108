# The shared store cases: one table of behaviour that every back end's test runs with its own
# store kind and file probe (tests/store/sqlite, tests/store/jet).
add_library(zarvex_store_cases STATIC
  ${CMAKE_CURRENT_LIST_DIR}/store_cases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/store_cases.h
)
target_include_directories(zarvex_store_cases PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarvex_store_cases
  PUBLIC zarvex_store Qt6::Core Qt6::Test
  PRIVATE zarvex_acars zarvex_warnings)

# The front end itself: store kinds without a back end and the store's date.
add_executable(store_front_test ${CMAKE_CURRENT_LIST_DIR}/store_front_test.cpp)
target_link_libraries(store_front_test PRIVATE zarvex_store_cases zarvex_store zarvex_acars zarvex_warnings Qt6::Test)
add_test(NAME store_front_test COMMAND store_front_test)
