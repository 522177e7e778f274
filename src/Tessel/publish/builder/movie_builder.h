#pragma once
// The movie builder: turns a main timeline and the library of the
// serialization context into the tag objects of the SWF writer and has the
// writer save them. Every element the movie uses is defined once, before its
// first placement; the timeline is walked frame by frame into placement,
// removal, label, sound, action and ShowFrame tags; progress goes out
// through the "CreateMovie" notification (0, 30 to 90 over the frames, then
// the writer's 90 to 100).
//
// Character ids belong to one build: they are cleared in every element of
// the library at its start, stored into the elements as they are defined,
// and stay there until the next build. The id counter is process-wide, so
// only one build may run at a time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

class CActionElement;
class CButtonElement;
class CElement;
class CFontElement;
class CFrameEntry;
class CImageElement;
class CLibrary;
class CMatrix;
class CCxform;
class CMovieClipElement;
class CShapeElement;
class CSoundElement;
class CSoundInfo;
class CSwfColorTransform;
class CSwfDefineSpriteTag;
class CSwfMatrix;
class CSwfMovie;
class CSwfSoundInfo;
class CSwfTag;
class CTextElement;
class CTimeline;

class CMovieBuilder {
public:
    CMovieBuilder();
    CMovieBuilder(const CMovieBuilder&) = delete;
    CMovieBuilder& operator=(const CMovieBuilder&) = delete;
    virtual ~CMovieBuilder();

    // Writes the movie of the main timeline to path. background is 0xAABBGGRR
    // (red in the lowest byte); width and height are in pixels; metadata may
    // be null; singleElement skips the library's class clips and first-frame
    // exports. True when the timeline was written completely, the file was
    // saved and the cancel flag is still clear at the end.
    bool CreateMovie(const std::filesystem::path& path, CTimeline& timeline, float frameRate, std::uint32_t background,
                     int width, int height, const char* metadata, bool compress, std::uint8_t version,
                     bool singleElement);
    // A movie showing one element from (x, y) with the size in twips: one
    // frame, or 24 frames for a morph shape (effect previews).
    bool CreateElementMovie(const std::filesystem::path& path, CElement* element, float frameRate,
                            std::uint32_t background, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, std::uint8_t version);
    // Defines one element into the movie of the build (with whatever it uses
    // first) and stores the id in the element; 0 when the kind or its data
    // gives no definition.
    std::uint16_t DefineElement(CSwfMovie& movie, CElement* element);

    // Raised from any thread (the progress dialog's Cancel) to stop the build
    // after the current frame or the writer after the current tag.
    std::atomic<bool>& CancelFlag() { return m_cancel; }
    float GetFrameRate() const { return m_frameRate; }

private:
    // Where the tags of a timeline go: the movie, or a sprite whose
    // definitions still go to the movie.
    struct TagTarget {
        CSwfMovie* movie;
        CSwfDefineSpriteTag* sprite;
        void Add(std::unique_ptr<CSwfTag> tag);
    };

    bool WriteTimeline(CSwfMovie& movie, CSwfDefineSpriteTag* sprite, CTimeline& timeline, bool mainTimeline);
    void PlaceEntry(CSwfMovie& movie, TagTarget& target, const CFrameEntry& entry);
    void DefineFirstFrameElements(CSwfMovie& movie, CLibrary& library);
    std::uint16_t DefineSprite(CSwfMovie& movie, CMovieClipElement& clip);
    std::uint16_t DefineShape(CSwfMovie& movie, CShapeElement& shape);
    std::uint16_t DefineButton(CSwfMovie& movie, CButtonElement& button, const CActionElement* actions);
    std::uint16_t DefineText(CSwfMovie& movie, CTextElement& text);
    std::uint16_t DefineFont(CSwfMovie& movie, CFontElement& font);
    std::uint16_t DefineSound(CSwfMovie& movie, CSoundElement& sound);
    std::uint16_t DefineImage(CSwfMovie& movie, CImageElement& image);
    std::uint16_t DefineStoredTag(CSwfMovie& movie, CElement& element);
    std::uint16_t DefineUsedImages(CSwfMovie& movie, CElement& element);
    // Keeps bytes alive until the movie is written; returns them.
    const std::vector<std::uint8_t>& Keep(std::vector<std::uint8_t> bytes);

    std::atomic<bool> m_cancel{false};
    float m_frameRate = 12.0f;
    bool m_spriteStreams = false;
    // Glyph index of each embedded code, per font defined in this build.
    std::map<const CFontElement*, std::map<std::uint16_t, std::uint16_t>> m_glyphIndex;
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_kept;
};

// A movie that streams one sound at the frame rate, sending every frame's
// number to the host as the command "OnFrameChanged" (the sound preview).
bool BuildSoundPreviewMovie(const std::filesystem::path& path, CSoundElement& sound, float frameRate);

// Conversions of the document's values to SWF records.
std::unique_ptr<CSwfMatrix> MakeSwfMatrix(const CMatrix& matrix);
std::unique_ptr<CSwfColorTransform> MakeSwfColorTransform(const CCxform& cxform);
std::unique_ptr<CSwfSoundInfo> MakeSwfSoundInfo(const CSoundInfo& info);

// The body of a font's stored definition after the font id it was read
// with (the layout the font element reads); false when the data is too
// short to hold the id.
bool StoredFontBody(const std::uint8_t* data, std::int32_t length, const std::uint8_t*& body, std::int32_t& bodyLength);
