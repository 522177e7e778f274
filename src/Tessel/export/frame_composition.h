#pragma once
// Frame composition for the bitmap exports (animated GIF, AVI): how the
// movie is fitted into the chosen picture size, which objects make up a
// frame of a scene with which matrix and colour transform, and the drawing
// of one frame with the software rasteriser.
//
// The exports draw on a worker thread while the user-interface thread may
// repaint the stage from the same element content. The worker therefore
// never builds or rebuilds shared content (PrepareFrameContent does that on
// the user-interface thread first) and draws with its own copies of the
// paints, which drawing prepares.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/swf/render/raster_canvas.h"

class CElement;
class CMovie;
class CScene;
class CTimeline;

// Scale and centring of the movie in the picture (offsets in pixels).
struct CBitmapFit {
    float scale = 1.0f;
    int offsetX = 0;
    int offsetY = 0;
};
// The movie keeps its proportions and is centred; sizes are pixels.
CBitmapFit FitMovieToBitmap(int movieWidth, int movieHeight, int width, int height);

// A placement's state at a frame, with nested clips opened.
struct CTimelineFrameItem {
    CMatrix matrix;
    CCxform cxform;
    CElement* element = nullptr;
    // Frame within the placement's key frame (a video shows this frame).
    int frameOffset = 0;
};
// The states visible at frame k of the timeline, bottom first; every layer
// loops over its own length.
void CollectTimelineFrameItems(const CTimeline& timeline, std::vector<CTimelineFrameItem>& items, int frame);

// One object to draw: a stage object showing element content under the
// renderer's matrix and colour transform; a video frame's object owns its
// shape.
struct CFrameRenderItem {
    CStagePos object;
    bool ownsShape = false;
};
// The objects of frame k of the scene, bottom first: the background, then
// the instances of the used background scenes and of the scene in turn.
// The caller deletes them (DeleteFrameRenderItems).
void CollectSceneFrameObjects(const CScene& scene, int movieWidth, int movieHeight,
                              std::vector<CFrameRenderItem>& items, int frame);
void DeleteFrameRenderItems(std::vector<CFrameRenderItem>& items);

// Copies of the style tables of outline groups, made on the user-interface
// thread (copying reads what a repaint writes) and drawn with by one
// export thread.
class CPaintCopies {
public:
    struct Styles {
        CRenderFillArray fills;
        CRenderLineArray lines;
    };
    // Copies the styles of every group the object's content shows, nested
    // groups included.
    void Add(CStagePos object);
    // The copies of the group's styles; false when there are none.
    bool Find(const COutlineGroup& group, CRenderFillArray*& fills, CRenderLineArray*& lines) const;
    // Fills the copies from the group's styles.
    static void Copy(const COutlineGroup& group, Styles& out);

private:
    std::unordered_map<const COutlineGroup*, std::unique_ptr<Styles>> m_styles;
    std::unordered_map<const void*, bool> m_visited;
};

// User-interface thread, before a bitmap export starts: builds the content
// of every element the movie uses that has none yet and, given copies,
// copies its paints.
void PrepareFrameContent(CMovie& movie, CPaintCopies* copies = nullptr);

// The per-export drawing state: the canvas of the picture's size in the
// movie's background colour, the fit, and private copies of the paints.
class CFrameComposer : private IRenderStyleSource {
public:
    // Draws with the copies where they have a group's styles (they must
    // outlive the composer) and with copies of its own otherwise.
    CFrameComposer(const CMovie& movie, int width, int height, const CPaintCopies* copies = nullptr);
    ~CFrameComposer() override;
    CFrameComposer(const CFrameComposer&) = delete;
    CFrameComposer& operator=(const CFrameComposer&) = delete;

    // Clears the canvas and draws frame k of the scene.
    void DrawFrame(const CScene& scene, int frame);
    // The picture: 0xAARRGGBB words, bottom row first.
    const CPixelBuffer& GetPixels() const { return m_canvas.GetBitmap(); }
    const CBitmapFit& GetFit() const { return m_fit; }

private:
    void GetStyles(const COutlineGroup& group, CRenderFillArray*& fills, CRenderLineArray*& lines) override;

    const CMovie& m_movie;
    CRasterCanvas m_canvas;
    CBitmapFit m_fit;
    const CPaintCopies* m_copies;
    std::unordered_map<const COutlineGroup*, std::unique_ptr<CPaintCopies::Styles>> m_styles;
};
