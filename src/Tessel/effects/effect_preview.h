#pragma once
// Effect previews: small stand-alone movies that show what an effect does
// to a sample text or a placed object (the Select Effect dialog), or what an
// instance's built effects look like (the demonstration movie of saved
// effect settings). The builder holds the content to animate on one layer,
// the clip matrix and colour transform to place it with, and the library
// elements the movie needs; it runs one effect's generator over the content
// and writes the result, or the content itself, as an SWF file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"

class CElement;
class CInstance;
class CShapeElement;
class CTextFormat;
class CTimeline;
struct CElementRect;
struct ITSL_EffectGenerator;
struct ITSL_Parameters;

class CEffectPreviewBuilder {
public:
    // What becomes of an element of the table.
    enum Disposal : int {
        kKeep = 0,            // borrowed: never deleted here
        kDeleteOnClear = 1,   // the builder's own content
        kBuildResult = 2,     // made by the last build, deleted with it
    };

    CEffectPreviewBuilder();
    virtual ~CEffectPreviewBuilder();
    CEffectPreviewBuilder(const CEffectPreviewBuilder&) = delete;
    CEffectPreviewBuilder& operator=(const CEffectPreviewBuilder&) = delete;

    // Deletes the content timeline when owned, the built timeline and every
    // element not marked kKeep; the table becomes empty.
    void Clear();
    // Deletes the built timeline and the elements of the last build.
    void ClearBuild();
    // Takes a content timeline (owned or not) placed with the matrix and
    // colour transform. Its elements, with what they use and the fonts of
    // texts, enter the table: fonts kKeep, others kKeep when borrowed, else
    // kDeleteOnClear.
    void Init(CTimeline* timeline, const CMatrix& matrix, const CCxform& cxform, bool ownsContent, bool borrowed);
    // The content from a placed instance: a text split into pieces when the
    // parameters' "Common.BreakApart" is on (or unreadable), a group's own
    // timeline, any other element placed alone. False without an element or
    // when the text cannot be split.
    bool PrepareFromInstance(CInstance& instance, ITSL_Parameters* parameters);
    // The content from a one-line sample text, centred on the stage.
    bool PrepareFromText(const std::u16string& text, const CTextFormat& format, ITSL_Parameters* parameters);
    // Runs the generator over the content from start for length frames;
    // the clip parameters receive "MovieClip.Matrix" and "MovieClip.Cxform".
    // Without a "Common.Loop" value (or with 0) the built movie stops at its
    // last frame.
    bool Build(ITSL_EffectGenerator* generator, std::int32_t start, std::int32_t length,
               ITSL_Parameters* effectParameters, ITSL_Parameters* clipParameters);
    // Build from 0 for the generator's default length for the content's
    // parts (24 when it suggests none).
    bool BuildWithDefaultLength(ITSL_EffectGenerator* generator, ITSL_Parameters* effectParameters,
                                ITSL_Parameters* clipParameters);
    // Writes the built timeline (else the content) as a movie of the stage's
    // size with a 100-twip margin. background is 0x00BBGGRR: with
    // withBackground a framed rectangle of that colour fills the stage and
    // the movie takes the stage editor's work-area colour; without, the
    // movie's colour is background and the clip is centred on the stage.
    bool WriteMovie(const std::filesystem::path& path, std::uint32_t background, bool withBackground);

    // One movie of several built previews, one after another: each shows
    // its builder's built timeline (else its content) in a stretch of its
    // own whose first frame carries the label and whose last frame stops.
    // The stage is the first builder's; background is 0x00BBGGRR. Stretches
    // that would take the movie past 16,000 frames are left out.
    struct Stretch {
        std::string label;
        CEffectPreviewBuilder* builder = nullptr;
    };
    static bool WriteStretches(const std::filesystem::path& path, const std::vector<Stretch>& stretches,
                               std::uint32_t background);

    // The movie the preview is made for; by default the document's movie
    // (400 x 300 pixels at 12 frames per second without one).
    void SetMovieMetrics(std::int32_t widthPixels, std::int32_t heightPixels, float frameRate);

    CTimeline* GetContent() const { return m_content; }
    CTimeline* GetBuilt() const { return m_built.get(); }
    const CMatrix& GetMatrix() const { return m_matrix; }
    const CCxform& GetCxform() const { return m_cxform; }
    // The table in the order the elements entered it.
    const std::vector<std::pair<CElement*, int>>& GetElements() const { return m_elements; }

private:
    void AddElement(CElement* element, int disposal);
    void MovieMetrics(std::int32_t& widthTwips, std::int32_t& heightTwips, float& frameRate) const;

    CTimeline* m_content = nullptr;
    std::unique_ptr<CTimeline> m_built;
    std::vector<std::pair<CElement*, int>> m_elements;
    bool m_ownsContent = true;
    CMatrix m_matrix;
    CCxform m_cxform;
    bool m_haveMetrics = false;
    std::int32_t m_width = 400;
    std::int32_t m_height = 300;
    float m_frameRate = 12.0f;
};

// Empties the shape and fills it with the rectangle: a 20-twip opaque black
// outline, a solid fill of the colour (0x00BBGGRR, opaque), bounds the
// rectangle.
void MakeRectShape(CShapeElement& shape, const CElementRect& rect, std::uint32_t color);

// Deletes an element the caller owns, freeing its stage content first.
void DeleteOwnedElement(CElement* element);

// The demonstration movie of the Add Effect menu: every installed entrance,
// emphasis and exit effect played once on the sample text, each in a
// stretch labelled with the effect's name, written once into a new file of
// the private temporary folder. Empty when no effect could be shown or the
// movie could not be written (no file is left then).
std::filesystem::path WriteEffectDemonstrationMovie();

