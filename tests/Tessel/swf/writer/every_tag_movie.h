#pragma once
// A movie that uses every tag class of the SWF writer, for the tests that
// read it back with an independent parser and play it in a real player.

#include <cstdint>
#include <vector>

#include "Tessel/swf/writer/swf_movie.h"

namespace tessel_test {

// The character ids the movie defines, in definition order.
struct EveryTagIds {
    uint16_t shape, lossless, shape2, shape3, font, font2, text, editText, sound, jpeg2, jpeg3, lossless2, button,
        sprite, video, imported;
};

// The text the movie's DoAction traces when it plays.
inline constexpr const char* kEveryTagTrace = "hello from the writer";

// What the simple actions of the player's movie set and trace; the clip
// "box" then traces its _x, set to 300 and then raised by 5.
inline constexpr const char* kSimpleActionTrace = "set by a simple action";

// Adds the tags to movie. Media a player would reject as content (the
// imported asset and the video frame) are left out when forPlayer is set.
EveryTagIds AddEveryTag(CSwfMovie& movie, bool forPlayer);

}  // namespace tessel_test
