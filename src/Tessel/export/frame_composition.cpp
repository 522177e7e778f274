/*
 * Turns a scene and a frame number into pixels by way of a flat, bottom-first draw list. Nested
 * timelines are walked recursively and their matrices and colour transforms combined. Each
 * resulting element then becomes a temporary stage object, which DrawFrame renders and deletes
 * again. PrepareFrameContent visits the same scenes beforehand, building absent outlines and
 * filling CPaintCopies. While drawing, the composer looks paints up in those copies first and
 * falls back on copies it makes itself.
 */
#include "Tessel/export/frame_composition.h"

#include <cmath>
#include <set>

#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/model/document/colors.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"

namespace {

bool IsClip(const CElement* element) { return element && element->IsKindOf(ElementType::kMovieClips); }

// The cast yields null for a null element as well as for one of another class, so callers need no
// check of their own. A clip without a timeline gives null too.
const CTimeline* ClipTimeline(const CElement* element) {
    const auto* clip = dynamic_cast<const CMovieClipElement*>(element);
    return clip ? clip->timeline.get() : nullptr;
}

// Clips that are being opened: a clip that places itself (only a damaged
// file holds one) shows nothing inside itself instead of recursing.
void CollectItems(const CTimeline& timeline, std::vector<CTimelineFrameItem>& items, int frame,
                  std::set<const CTimeline*>& open) {
    // The set holds only the timelines on the current path of the recursion. A failed insert means
    // this one is already being walked further up.
    if (!open.insert(&timeline).second) return;
    // Layers are stored top first, so walking them backwards yields the bottom-first order that
    // drawing needs.
    for (auto layer = timeline.layers.rbegin(); layer != timeline.layers.rend(); ++layer) {
        const int n = (*layer)->GetFrameCount();
        if (n <= 0) continue;
        // Each layer wraps on its own length: frame 23 of a 10-frame layer shows its frame 3. The
        // test above keeps an empty layer from dividing by zero.
        const int f = frame % n;
        const CKeyFrame* keyFrame = (*layer)->FindKeyFrame(f);
        if (!keyFrame) continue;
        const int offset = f - keyFrame->start;
        for (const auto& placement : keyFrame->placements) {
            CElement* element = placement->GetElement();
            const CPlacementFrame* state = placement->GetFrame(offset);
            if (!element || !state) continue;
            if (IsClip(element)) {
                // A nested clip runs on from the frame it was placed in, so
                // it keeps playing while its parent layer loops.
                const CTimeline* inner = ClipTimeline(element);
                if (!inner) continue;
                std::vector<CTimelineFrameItem> nested;
                // The unwrapped frame is passed on, not f. With a 10-frame layer, a key frame
                // starting at 4 and frame 25, the placement's offset is 1 but the nested clip is
                // asked for frame 21.
                CollectItems(*inner, nested, frame - keyFrame->start, open);
                for (CTimelineFrameItem& item : nested) {
                    // Each level adds its placement's transform as the recursion unwinds, so an
                    // item ends up relative to the outermost timeline. Concat receives its own
                    // target as first operand and has to cope with that.
                    item.matrix.Concat(item.matrix, state->matrix);
                    item.cxform.Concat(item.cxform, state->cxform);
                    items.push_back(std::move(item));
                }
            } else {
                CTimelineFrameItem item;
                item.matrix = state->matrix;
                item.cxform = state->cxform;
                item.element = element;
                item.frameOffset = offset;
                items.push_back(std::move(item));
            }
        }
    }
    // Closing the timeline again lets the same clip appear in several placements side by side;
    // only nesting inside itself is cut off.
    open.erase(&timeline);
}

// A shape of the video's frame at its pixel size (scaled to twips), or
// unset when the frame cannot be decoded.
CStagePos BuildVideoFrame(const CVideoElement& video, int frame) {
    auto bitmap = DecodeVideoFrameToDib(video, frame);
    // The default position is not valid, which is how the caller learns that there is nothing to
    // draw.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return CStagePos();
    const int w = bitmap->width, h = bitmap->height;
    CRef<CRenderBitmap> pixels(new CRenderBitmap);
    pixels->SetBits(std::move(bitmap->pixels), w, h);
    return BuildBitmapRectangle(pixels.Get(), w, h);
}

// A video placed in a timeline shows the frame of its offset in the key
// frame; one placed on the stage shows its content.
void AddElementItem(std::vector<CFrameRenderItem>& items, CElement* element, const CMatrix& matrix,
                    const CCxform& cxform, int frameOffset, bool videoFrame) {
    CAffineMatrix affine;
    MatrixToAffineMatrix(matrix, affine);
    CFixedCxform fixed;
    CxformToFixedCxform(cxform, fixed);
    // The type code is what justifies the static_cast below. An item made here is marked as owning
    // its shape, which decides both how it is deleted and whose paints draw it.
    if (videoFrame && element->typeCode == ElementType::kVideo) {
        CStagePos shape = BuildVideoFrame(static_cast<const CVideoElement&>(*element), frameOffset);
        if (!shape.IsValid()) return;
        shape.SetMatrix(affine);
        shape.SetCxform(fixed);
        items.push_back({shape, true});
        return;
    }
    // Content of elements the export made (effects) is built here; the
    // document's own was built before the export started.
    if (!GetElementOutline(element).IsValid()) EnsureElementOutline(element);
    const CStagePos content = GetElementOutline(element);
    // An element that still has no outline after the attempt to build one is left out of the
    // frame.
    if (!content.IsValid()) return;
    CStagePos object;
    // The new object carries the matrix and colour transform while the content stays the
    // element's. The item is therefore marked as not owning its shape, and deletion removes just
    // the object.
    NewStageObject(object, content, affine, fixed, nullptr);
    items.push_back({object, false});
}

// Expands one stage instance into draw items. A builtTimeline takes precedence over the timeline
// of the instance's own clip; without either, the element is drawn as a single item.
void AddInstanceItems(std::vector<CFrameRenderItem>& items, const CInstance& instance, const CMatrix& matrix,
                      const CCxform& cxform, int frame) {
    CElement* element = instance.element;
    const CTimeline* timeline = instance.builtTimeline ? instance.builtTimeline.get()
                                : IsClip(element)      ? ClipTimeline(element)
                                                       : nullptr;
    if (timeline) {
        std::vector<CTimelineFrameItem> nested;
        CollectTimelineFrameItems(*timeline, nested, frame);
        for (CTimelineFrameItem& item : nested) {
            // The nested items are relative to the timeline, so the instance's own placement is
            // applied last.
            item.matrix.Concat(item.matrix, matrix);
            item.cxform.Concat(item.cxform, cxform);
            AddElementItem(items, item.element, item.matrix, item.cxform, item.frameOffset, true);
        }
        // Returning even when nothing was collected matters: a timeline that is empty at this
        // frame draws nothing and does not fall back on the element.
        return;
    }
    // A clip without a timeline has nothing to show. A video placed directly passes false here and
    // so is drawn from its outline, not from a decoded frame.
    if (element && !IsClip(element)) AddElementItem(items, element, matrix, cxform, 0, false);
}

// Builds the outline of an element and of everything its timeline uses. The shared done set avoids
// repeated work and also ends the recursion when a clip contains itself.
void PrepareElement(CElement* element, std::set<CElement*>& done, CPaintCopies* copies) {
    if (!element || !done.insert(element).second) return;
    if (!GetElementOutline(element).IsValid()) EnsureElementOutline(element);
    // The copy has to come after the outline is ensured, since it walks the outline's groups.
    if (copies) copies->Add(GetElementOutline(element));
    if (const CTimeline* timeline = ClipTimeline(element)) {
        std::vector<CElement*> used;
        timeline->CollectUsedElements(used);
        for (CElement* child : used) PrepareElement(child, done, copies);
    }
}

}  // namespace

CBitmapFit FitMovieToBitmap(int movieWidth, int movieHeight, int width, int height) {
    CBitmapFit fit;
    // A movie without a usable size gets the default fit, which avoids dividing by zero below.
    if (movieWidth <= 0 || movieHeight <= 0) return fit;
    // Compares the two proportions by cross-multiplying in 64 bits, so nothing is rounded or
    // overflows. A 550x400 movie in a 320x200 picture gives 110000 < 128000: height limits, the
    // scale is 0.5 and offsetX is (320 - 275) / 2 = 22.
    if (static_cast<std::int64_t>(height) * movieWidth < static_cast<std::int64_t>(movieHeight) * width) {
        fit.scale = static_cast<float>(height) / static_cast<float>(movieHeight);
        fit.offsetX = (width - static_cast<int>(static_cast<float>(movieWidth) * fit.scale)) / 2;
    } else {
        // Here width limits: 550x400 in 275x300 gives scale 0.5 and offsetY (300 - 200) / 2 = 50.
        // Equal proportions also come here and leave both offsets at 0, apart from rounding.
        fit.scale = static_cast<float>(width) / static_cast<float>(movieWidth);
        fit.offsetY = (height - static_cast<int>(static_cast<float>(movieHeight) * fit.scale)) / 2;
    }
    return fit;
}

void CollectTimelineFrameItems(const CTimeline& timeline, std::vector<CTimelineFrameItem>& items, int frame) {
    std::set<const CTimeline*> open;
    CollectItems(timeline, items, frame, open);
}

void CollectSceneFrameObjects(const CScene& scene, int movieWidth, int movieHeight,
                              std::vector<CFrameRenderItem>& items, int frame) {
    if (scene.background) {
        if (const CInstance* content = scene.background->GetContent())
            AddInstanceItems(items, *content, scene.background->ComputeMatrix(movieWidth, movieHeight),
                             scene.background->GetCxform(), frame);
    }
    auto addPart = [&](const CSceneBase& part) {
        for (const auto& instance : part.instances)
            if (instance) AddInstanceItems(items, *instance, instance->matrix, instance->cxform, frame);
    };
    // A null entry stands for the scene itself, so its position in the list decides which
    // background scenes lie below the scene's instances and which above.
    for (const CBkScene* used : scene.usedBkScenes) {
        if (used)
            addPart(*used);
        else
            addPart(scene);
    }
}

void DeleteFrameRenderItems(std::vector<CFrameRenderItem>& items) {
    for (CFrameRenderItem& item : items) {
        // The flag must match how the item was made: a video frame's shape goes together with its
        // object, while shared element content has to survive.
        if (item.ownsShape)
            item.object.DeleteShape(true, true);
        else
            item.object.DeleteObject(true);
    }
    items.clear();
}

void PrepareFrameContent(CMovie& movie, CPaintCopies* copies) {
    // One set serves all scenes, so an element used in several of them is prepared once.
    std::set<CElement*> done;
    auto prepareScene = [&](const CSceneBase& scene) {
        for (const auto& instance : scene.instances)
            if (instance) PrepareElement(instance->element, done, copies);
    };
    for (const auto& scene : movie.scenes) {
        prepareScene(*scene);
        if (scene->background && scene->background->GetContent())
            PrepareElement(scene->background->GetContent()->element, done, copies);
        // Null entries mean the scene itself, which has been prepared above.
        for (const CBkScene* used : scene->usedBkScenes)
            if (used) prepareScene(*used);
    }
}

// Style tables count from 1. A null style is added as null, not skipped, so that every style keeps
// the same number in the copy as in the group.
void CPaintCopies::Copy(const COutlineGroup& group, Styles& out) {
    for (int i = 1; i <= group.fillStyles.GetCount(); ++i) {
        const CRenderFill* fill = group.fillStyles.GetAt(i);
        out.fills.Add(fill ? fill->Clone() : nullptr);
    }
    for (int i = 1; i <= group.lineStyles.GetCount(); ++i) {
        const CRenderLineStyle* line = group.lineStyles.GetAt(i);
        out.lines.Add(line ? line->CloneWithOwnFill() : nullptr);
    }
}

void CPaintCopies::Add(CStagePos object) {
    if (!object.IsValid()) return;
    const CStageContent* content = object.Object()->content;
    // Visits are recorded by content, not by object, because several objects can show the same
    // content.
    if (!content || !m_visited.emplace(content, true).second) return;
    // Outline content lists groups, whose styles are copied; other content lists child objects,
    // which are followed recursively. The list is circular and ends at its own head.
    const bool outline = (content->GetFlags() & kContentOutline) != 0;
    for (CStageNode* n = content->list.next; n != &content->list; n = n->next) {
        if (!outline) {
            Add(CStagePos(n));
            continue;
        }
        const COutlineGroup* group = CStagePos(n).Group();
        std::unique_ptr<Styles>& copy = m_styles[group];
        // A group that already has a copy keeps it, so pointers handed out by Find stay good.
        if (copy) continue;
        copy = std::make_unique<Styles>();
        Copy(*group, *copy);
    }
}

// Hands out writable tables although the method is const, since drawing prepares the paints in
// them. When the group is unknown, fills and lines are left untouched.
bool CPaintCopies::Find(const COutlineGroup& group, CRenderFillArray*& fills, CRenderLineArray*& lines) const {
    const auto found = m_styles.find(&group);
    if (found == m_styles.end()) return false;
    fills = &found->second->fills;
    lines = &found->second->lines;
    return true;
}

// The movie is kept by reference and read again by every DrawFrame, so it must outlive the
// composer.
CFrameComposer::CFrameComposer(const CMovie& movie, int width, int height, const CPaintCopies* copies)
    : m_movie(movie), m_canvas(width, height),
      m_fit(FitMovieToBitmap(movie.width, movie.height, width, height)), m_copies(copies) {
    const COLORREF background = static_cast<COLORREF>(movie.backgroundColor);
    // Full alpha makes the background opaque; this colour is what each later Clear fills the
    // canvas with.
    m_canvas.SetColor(CColor(static_cast<std::uint8_t>(ColorRed(background)),
                             static_cast<std::uint8_t>(ColorGreen(background)),
                             static_cast<std::uint8_t>(ColorBlue(background)), 255));
    m_canvas.Clear();
}

CFrameComposer::~CFrameComposer() = default;

void CFrameComposer::DrawFrame(const CScene& scene, int frame) {
    m_canvas.Clear();
    std::vector<CFrameRenderItem> items;
    CollectSceneFrameObjects(scene, m_movie.width, m_movie.height, items, frame);
    // The fit's offsets are pixels while the view translates in twips, 20 to the pixel: an offset
    // of 22 becomes 440.
    CAffineMatrix view(m_fit.scale, 0.0f, 0.0f, m_fit.scale, m_fit.offsetX * 20, m_fit.offsetY * 20);
    m_canvas.SetMatrix(view);
    m_canvas.SetColorTransform(CFixedCxform());
    for (const CFrameRenderItem& item : items) {
        // A video frame's shape is the export's own: its paints are private.
        RenderObjectTree(item.object, m_canvas, item.ownsShape ? nullptr : this);
    }
    // The objects may go only after the whole list has been rendered, as the items are all that
    // refers to them here.
    DeleteFrameRenderItems(items);
}

// Supplies the paints for a group during rendering. Copies made here are built on first use and
// kept for later frames, keyed by the group's address, so groups must stay alive for as long as
// the composer draws them.
void CFrameComposer::GetStyles(const COutlineGroup& group, CRenderFillArray*& fills, CRenderLineArray*& lines) {
    if (m_copies && m_copies->Find(group, fills, lines)) return;
    // Content the export built itself (effects): no other thread draws it.
    std::unique_ptr<CPaintCopies::Styles>& copy = m_styles[&group];
    if (!copy) {
        copy = std::make_unique<CPaintCopies::Styles>();
        CPaintCopies::Copy(group, *copy);
    }
    fills = &copy->fills;
    lines = &copy->lines;
}
