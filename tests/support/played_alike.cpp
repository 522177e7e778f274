#include "support/played_alike.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace test_support {

namespace {

// Frames a copy plays on after its awaited traces: one more at least, and one
// for a frame that the timer of the page ends early. Its original, the
// reference for what comes after them, plays on longer, so that a copy whose
// run took longer than its original's still finds its lines there.
constexpr int kCopyAfterFrames = 2;
constexpr int kOriginalAfterFrames = 6;
constexpr int kOriginalExtraFrames = 4;

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k];
    return text;
}

std::string Shortened(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }

bool StartsWith(const std::vector<std::string>& lines, const std::vector<std::string>& prefix) {
    return lines.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), lines.begin());
}

// A warning of the copy that its original does not give. The player's texts
// name its local web server's address and the addresses of objects, which
// change between runs. A movie that asks the player to quit is told that it
// cannot, and whether the run lasted until then is timing; so is whether a
// run that ended early got to need a font the machine lacks, and a movie
// still running when the page moves on to the next one.
std::string WarningDifference(const PlayedMovie& copy, const PlayedMovie* original) {
    const auto normal = [](const std::string& text) {
        static const std::regex address("ptr: 0x[0-9a-f]+");
        return std::regex_replace(WithoutPlayerAddress(text), address, "ptr");
    };
    for (const std::string& p : copy.problems) {
        if (p.find("Unhandled FSCommand") != std::string::npos || p.find("Unknown device font") != std::string::npos ||
            p.find("Ruffle Instance ID does not exist") != std::string::npos)
            continue;
        const bool known = original && std::any_of(original->problems.begin(), original->problems.end(),
                                                   [&](const std::string& q) { return normal(q) == normal(p); });
        if (!known) return "the player warns: " + normal(p).substr(0, 120);
    }
    return {};
}

enum class Step { CopyToRecording, OriginalToRecording, OriginalFirst, CopyToAwaited, OriginalOn, Done };

struct State {
    Step step = Step::Done;
    int attempt = 0;
    std::vector<std::string> awaited;
    std::string difference;
    std::optional<PlayedMovie> copy, original;
};

Step FirstStep(const AlikeCase& c) {
    return c.originalFirst && !c.original.empty() ? Step::OriginalFirst : Step::CopyToRecording;
}

// The difference of a copy that traced what it awaited and maybe more, with its warnings.
std::string Difference(const AlikeCase& c, const State& s, const std::vector<std::string>* original) {
    std::string difference = TraceDifference(s.awaited, TraceLines(s.copy->traces), original);
    if (difference.empty() && c.sameWarnings)
        difference = WarningDifference(*s.copy, s.original ? &*s.original : nullptr);
    return difference;
}

// Moves a case on after the run of its step.
void Advance(const AlikeCase& c, State& s, PlayedMovie played) {
    const bool copyRun = s.step == Step::CopyToRecording || s.step == Step::CopyToAwaited;
    if (!played.loaded) {
        s.difference = std::string(copyRun ? "the copy" : "the original") + " does not load: " + played.error;
        s.step = Step::Done;
        (copyRun ? s.copy : s.original) = std::move(played);
        return;
    }
    (copyRun ? s.copy : s.original) = std::move(played);
    const std::vector<std::string> lines = TraceLines((copyRun ? s.copy : s.original)->traces);
    switch (s.step) {
        case Step::CopyToRecording:
            s.awaited = c.recorded;
            if (lines == c.recorded && (!c.sameWarnings || WarningDifference(*s.copy, nullptr).empty())) {
                s.step = Step::Done;
            } else if (c.original.empty() || (c.recordingDecides && !StartsWith(lines, c.recorded))) {
                s.difference = Difference(c, s, nullptr);
                s.step = Step::Done;
            } else {
                s.step = Step::OriginalToRecording;
            }
            return;
        case Step::OriginalToRecording:
            if (c.recordingDecides || StartsWith(lines, c.recorded)) {
                s.difference = Difference(c, s, &lines);
                s.step = Step::Done;
                return;
            }
            // This player plays the original otherwise than the recording says: what it
            // traced (for its whole wait) is what the copy awaits.
            s.awaited = lines;
            if (TraceLines(s.copy->traces) == lines) {
                s.difference = Difference(c, s, &lines);
                s.step = Step::Done;
            } else {
                s.step = Step::CopyToAwaited;
            }
            return;
        case Step::OriginalFirst:
            s.awaited = lines;
            s.step = Step::CopyToAwaited;
            return;
        case Step::CopyToAwaited:
            if (lines == s.awaited || !StartsWith(lines, s.awaited)) {
                s.difference = Difference(c, s, nullptr);
                s.step = Step::Done;
            } else {
                s.step = Step::OriginalOn;
            }
            return;
        case Step::OriginalOn:
            // An original that no longer gets as far as it did in its wait (a loaded machine)
            // tells nothing of what follows.
            s.difference = StartsWith(lines, s.awaited)
                               ? Difference(c, s, &lines)
                               : "the original, played again, traced " + std::to_string(lines.size()) + " of the " +
                                     std::to_string(s.awaited.size()) + " lines it traced before";
            s.step = Step::Done;
            return;
        case Step::Done:
            return;
    }
}

}  // namespace

std::vector<std::string> TraceLines(const std::vector<std::string>& traces) {
    std::string text = Joined(traces);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(WithoutPlayerAddress(line));
    return lines;
}

std::string TraceDifference(const std::vector<std::string>& awaited, const std::vector<std::string>& copy,
                            const std::vector<std::string>* original) {
    for (std::size_t k = 0; k < awaited.size(); ++k)
        if (k >= copy.size() || copy[k] != awaited[k])
            return "trace " + std::to_string(k + 1) + ": awaited '" + Shortened(awaited[k]) + "', played " +
                   (k < copy.size() ? "'" + Shortened(copy[k]) + "'" : std::string("nothing"));
    for (std::size_t k = awaited.size(); k < copy.size(); ++k)
        if (!original || k >= original->size() || (*original)[k] != copy[k])
            return "trace " + std::to_string(k + 1) + ", after the awaited ones: played '" + Shortened(copy[k]) +
                   "', the original " +
                   (!original ? std::string("did not play on")
                              : k < original->size() ? "'" + Shortened((*original)[k]) + "'" : std::string("nothing more"));
    return {};
}

fs::path PlaceBesideSiblings(const fs::path& original, const fs::path& folder, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder);
    std::error_code error;
    for (const auto& sibling : fs::directory_iterator(original.parent_path(), error))
        if (sibling.path().filename() != original.filename())
            fs::create_symlink(sibling.path(), folder / sibling.path().filename(), error);
    const fs::path copy = folder / original.filename();
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return copy;
}

std::vector<AlikeResult> PlayAlike(const std::vector<AlikeCase>& cases, std::string& reason) {
    std::vector<State> states(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) states[i].step = FirstStep(cases[i]);
    for (;;) {
        // Every case that has a step to play plays it in this run of the player.
        std::vector<std::size_t> playing;
        std::vector<fs::path> movies;
        PlayOptions options;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const AlikeCase& c = cases[i];
            State& s = states[i];
            if (s.step == Step::Done && !s.difference.empty() && c.retry && s.attempt == 0) {
                // A slow start on a loaded machine can cut a run short: once more, with more time.
                s = State{};
                s.attempt = 1;
                s.step = FirstStep(c);
            }
            if (s.step == Step::Done) continue;
            const int times = s.attempt + 1;
            PlayOptions::Movie movie;
            movie.waitMs = c.waitMs * times;
            switch (s.step) {
                case Step::CopyToRecording:
                case Step::CopyToAwaited:
                    movies.push_back(c.copy);
                    movie.until = Joined(s.step == Step::CopyToRecording ? c.recorded : s.awaited);
                    // What the original traced in its wait may take the copy longer on a loaded
                    // machine; a copy that traces it ends then, whatever its wait. A copy that
                    // awaits nothing plays as long as its original did.
                    if (s.step == Step::CopyToAwaited && !s.awaited.empty()) movie.waitMs *= 2;
                    if (c.copyWaitMs > 0) movie.waitMs = c.copyWaitMs * times;
                    movie.afterFrames = kCopyAfterFrames * times;
                    movie.toFrame = c.recordedFrames;
                    break;
                case Step::OriginalFirst:
                    movies.push_back(c.original);
                    if (c.hasRecording) movie.until = Joined(c.recorded);
                    break;
                case Step::OriginalToRecording:
                case Step::OriginalOn:
                    movies.push_back(c.original);
                    movie.until = Joined(s.step == Step::OriginalToRecording ? c.recorded : s.awaited);
                    // The reference plays at least as long as the copy did.
                    movie.waitMs *= s.step == Step::OriginalOn ? 3 : 2;
                    movie.afterFrames = kOriginalAfterFrames * times;
                    movie.toFrame = c.recordedFrames > 0 ? c.recordedFrames + kOriginalExtraFrames : 0;
                    break;
                case Step::Done:
                    break;
            }
            options.each.push_back(movie);
            playing.push_back(i);
        }
        if (playing.empty()) break;
        std::vector<PlayedMovie> played = PlayMovies(movies, options, reason);
        if (played.size() != movies.size()) {
            if (reason.empty()) reason = "the player gave " + std::to_string(played.size()) + " results for " +
                                         std::to_string(movies.size()) + " movies";
            return {};
        }
        for (std::size_t k = 0; k < playing.size(); ++k)
            Advance(cases[playing[k]], states[playing[k]], std::move(played[k]));
    }
    std::vector<AlikeResult> results(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        results[i].difference = states[i].difference;
        results[i].copy = std::move(states[i].copy);
        results[i].original = std::move(states[i].original);
    }
    return results;
}

}  // namespace test_support
