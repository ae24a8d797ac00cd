list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lt_curve.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lt_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lt_text_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lt_text_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lt_text_line.cpp
)
