list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/grouping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_arena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_container_analyze.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reading_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rect_soa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spatial/box_grouping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spatial/dynamic_spatial_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spatial/spatial_node.cpp
)
