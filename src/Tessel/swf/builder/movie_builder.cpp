/*
 * The builder's calls write no movie: CreateMovie stores the frame rate and returns false,
 * CreateElementMovie and BuildSoundPreviewMovie return false, and DefineElement returns 0 as the
 * id. Paths, timelines and elements passed in are left untouched.
 */
#include "Tessel/swf/builder/movie_builder.h"

#include "Tessel/swf/writer/swf_movie.h"

CMovieBuilder::CMovieBuilder() = default;
CMovieBuilder::~CMovieBuilder() = default;

bool CMovieBuilder::CreateMovie(const std::filesystem::path&, CTimeline&, float frameRate, std::uint32_t, int, int,
                                const char*, bool, std::uint8_t, bool) {
    m_frameRate = frameRate;
    return false;
}

bool CMovieBuilder::CreateElementMovie(const std::filesystem::path&, CElement*, float, std::uint32_t, std::int32_t,
                                       std::int32_t, std::int32_t, std::int32_t, std::uint8_t) {
    return false;
}

std::uint16_t CMovieBuilder::DefineElement(CSwfMovie&, CElement*) { return 0; }

bool BuildSoundPreviewMovie(const std::filesystem::path&, CSoundElement&, float) { return false; }
