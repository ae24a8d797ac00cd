# Files of this folder, as list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/name.cpp)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/arena_text_writer.cpp)
