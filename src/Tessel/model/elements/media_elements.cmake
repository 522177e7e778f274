# The media kinds of the library: sound, video, font and text elements.
target_sources(tessel_elements PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sound_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_element.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_entries.cpp
)
target_link_libraries(tessel_elements PUBLIC tessel::swf_sound tessel::video tessel::fonts)
