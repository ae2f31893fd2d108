# The store front end, module Database (no Qt): chooses the back end and runs the open sequence.
add_library(zarvex_store STATIC
  ${CMAKE_CURRENT_LIST_DIR}/backend_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_choice.h
  ${CMAKE_CURRENT_LIST_DIR}/database.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database.h
  ${CMAKE_CURRENT_LIST_DIR}/open_context.h
  ${CMAKE_CURRENT_LIST_DIR}/store_backend.h
)
target_include_directories(zarvex_store PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zarvex_store
  PUBLIC zarvex_store_backend zarvex_reference
  PRIVATE zarvex_store_sqlite zarvex_acars zarvex_warnings)
set_target_properties(zarvex_store PROPERTIES AUTOMOC OFF)
# The Jet back end's target, once it publishes ZARVEX_STORE_JET, makes DBType 2 select it.
if(TARGET zarvex_store_jet)
  target_link_libraries(zarvex_store PRIVATE zarvex_store_jet)
endif()
