# Files of this folder, as list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/name.cpp)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cell_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clustering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edge_merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intersections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_finder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_extraction.cpp
)
