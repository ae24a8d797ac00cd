# Files of this folder, as list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/name.cpp)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/edge_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyph_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapped_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paint_path_with_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_op.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_layout_analyzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_page_aggregator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_table_collector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_text_sequence.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpath_split.cpp
)
