#pragma once
// The names a drop-down slider and its buddy edit talk through, shared by
// the program and every plug-in so that any number edit can be any slider's
// buddy. The slider calls the buddy's invokable slot of that name; a buddy
// without it answers 0 and the slider falls back to the buddy's text.
//
//   SliderPosInit()         -> the position to start at, or 0 to read the text
//   SliderPosChanged(int)   -> 1 when the buddy took the position
//   SliderEndTracking()     -> 1 when the buddy committed
//   NumberEditError()       a number edit's own queued call that shows its
//                           prepared error text

inline constexpr const char* kSliderPosInit = "SliderPosInit";
inline constexpr const char* kSliderPosChanged = "SliderPosChanged";
inline constexpr const char* kSliderEndTracking = "SliderEndTracking";
inline constexpr const char* kNumberEditError = "NumberEditError";

// The commit notification a smart edit sends its page (commitNotify).
inline constexpr int kCommitNotification = 1000;
