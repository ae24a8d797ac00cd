# Files of this folder, as list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/name.cpp)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/clustering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_extraction.cpp
)
