# Top-level files of the interp area.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/segmented_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unclosed_strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_operands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/segmented_content_lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_content_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_resource_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_color_space_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_page_interpreter_base.cpp
)
