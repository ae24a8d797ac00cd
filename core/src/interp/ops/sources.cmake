# Operator groups of the interpreter that do not depend on the device type.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/resource_loading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xobject_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/marked_content.cpp
)
