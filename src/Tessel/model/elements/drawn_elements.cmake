# Shape records and styles, shape, morph shape, button and image elements: part of
# the elements library, so that the element factory can make them.
find_package(ZLIB REQUIRED)
target_sources(tessel_elements PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/shape_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/button_element.cpp
)
target_link_libraries(tessel_elements
  PUBLIC tessel::swf_bitmaps tessel::swf_render
  PRIVATE tessel::platform ZLIB::ZLIB)
