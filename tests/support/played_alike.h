#pragma once
// Movies that must play as others do: the compiled or spliced copies of corpus
// movies, played against what their cases record and against their originals.
//
// A copy plays until it has traced what it awaits (the recorded traces, or
// what its original traced), and then on: a few more of its frames, and to
// the end of the frames the recording covers. A trace before the end of the
// awaited ones must be the awaited one; a trace after them must be one that
// the original, played on the same way, traces there too. A copy that traces
// a line more than its original, in the frame of its last awaited trace or
// frames later, therefore differs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/external_tools.h"

namespace test_support {

struct AlikeCase {
    std::filesystem::path copy;      // the movie under test
    std::filesystem::path original;  // the movie it stands for; empty: the recording alone decides
    // The traces the case records (one line each), when it records any: what the copy awaits.
    std::vector<std::string> recorded;
    bool hasRecording = false;
    // The original plays first, until it traced the recording or for its whole wait, and the
    // copy awaits what it traced: for a case without a recording, or one whose recording is
    // known to be of a player that plays the original otherwise.
    bool originalFirst = false;
    // The recording alone is the reference up to its end, also where this player plays the
    // original otherwise; the original is only played to see what may follow. Without it, an
    // original that this player plays otherwise than the recording says is the reference.
    bool recordingDecides = false;
    int recordedFrames = 0;     // the frames the recording covers, counted from the first (0: unknown)
    int waitMs = 2500;          // how long a movie plays at most before its awaited traces
    // How long the copy plays at most before its awaited traces; 0: waitMs, and twice that
    // for what its original traced.
    int copyWaitMs = 0;
    bool sameWarnings = false;  // the copy may warn only as its original does
    bool retry = false;         // a copy that plays otherwise plays once more, with twice the time
};

struct AlikeResult {
    std::string difference;  // empty when the copy plays alike
    std::optional<PlayedMovie> copy, original;  // the last run of each, when it played
};

// Plays every copy, and the originals where they are needed, in a few runs of
// the player, and tells how each copy differs. Empty, with reason set, when
// the player cannot run here.
std::vector<AlikeResult> PlayAlike(const std::vector<AlikeCase>& cases, std::string& reason);

// Traces as lines: joined by line breaks (a trace may hold several lines),
// without carriage returns, trailing empty lines or the player's address.
std::vector<std::string> TraceLines(const std::vector<std::string>& traces);

// How the lines a copy traced differ from the awaited ones and, after them,
// from what its original traced (nullptr: the original did not play on, and
// any further line differs); empty when they do not.
std::string TraceDifference(const std::vector<std::string>& awaited, const std::vector<std::string>& copy,
                            const std::vector<std::string>* original);

// Writes a copy of a movie into the folder under the original's file name,
// among links to the files and folders beside the original, which the movie
// may load by relative paths. The copy's path.
std::filesystem::path PlaceBesideSiblings(const std::filesystem::path& original, const std::filesystem::path& folder,
                                          const std::vector<std::uint8_t>& bytes);

}  // namespace test_support
