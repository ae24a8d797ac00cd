list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pdf_security_handler.cpp
)
