/*
 * Builds the sample movies in memory through the document model and saves each one to a folder. A
 * CSampleWriter holds one document; each sample function starts it, adds scenes, places shapes and
 * appends effects whose start frames follow from the effects already on the instance. A failing
 * step writes its reason to the error string and ends the run. MakeFilledShape and AppendEffect do
 * not depend on the writer and can be used alone.
 */
#include "Tessel/app/samples/sample_documents.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Tessel/core/values/rgba.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "platform/com/runtime.h"

namespace fs = std::filesystem;

namespace {

// Effects of the effect pack, one of each list of the Add Effect menu.
constexpr CLSID kEntrance = MakeGuid("{A20B6792-CF9D-436C-A8A0-512674B135B8}");
constexpr CLSID kEmphasis = MakeGuid("{7F3368B4-3A92-43ED-8084-BDBC939474C4}");
constexpr CLSID kExit = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");

// Shape edges and instance positions are in twips, 20 to a pixel; callers pass pixels.
constexpr int kTwips = 20;

// A movie's background colour as the document keeps it: blue in the high
// byte, red in the low one.
constexpr int BackgroundColor(int red, int green, int blue) { return (blue << 16) | (green << 8) | red; }

// One document under construction. Start must succeed before the other methods are used, because
// m_movie is null until then. The scenes and instances handed out belong to the document, so
// references to them end with the writer.
class CSampleWriter {
public:
    CSampleWriter() : m_document(std::make_unique<CTesselDoc>()) {}

    bool Start(int backgroundColor) {
        if (!m_document->OnNewDocument()) return false;
        // The current symbol library is shared by the whole program, so only one writer should be
        // live at a time; the destructor takes the setting back.
        SetDocumentSymbolLibrary(m_document->GetSymbolLibrary());
        m_movie = m_document->GetMovie();
        m_movie->width = 400;
        m_movie->height = 300;
        m_movie->frameRate = 24.0f;
        m_movie->backgroundColor = backgroundColor;
        return true;
    }

    CScene& Scene(std::size_t index, const std::string& name) {
        while (m_movie->scenes.size() <= index) m_movie->scenes.push_back(std::make_unique<CScene>(m_movie));
        // An existing scene is returned and renamed, so a caller can ask for the same index again
        // to change it.
        CScene& scene = *m_movie->scenes[index];
        scene.name = name;
        return scene;
    }

    // A filled shape of the size in pixels: a rectangle, or an ellipse drawn
    // as four curves.
    CShapeElement* Shape(const std::string& name, int width, int height, CRGBA color, bool round) {
        std::unique_ptr<CShapeElement> shape = MakeFilledShape(width, height, color, round);
        shape->name = name;
        // The unique_ptr gives up the shape here, so from now on the writer does not delete it;
        // the pointer is handed to the document's library.
        CShapeElement* raw = shape.release();
        m_document->GetSymbolLibrary()->AddRef(raw);
        return raw;
    }

    CInstance& Place(CScene& scene, CElement* element, const std::string& name, int x, int y) {
        // Scale 1 and no skew, with the offset in twips: x = 50 becomes 1000. Each instance has
        // its own allocation, so references returned earlier survive the growth of the vector.
        scene.instances.push_back(
            std::make_unique<CInstance>(element, CMatrix(1, 1, 0, 0, x * kTwips, y * kTwips), CCxform()));
        scene.instances.back()->name = name;
        return *scene.instances.back();
    }

    bool Save(const fs::path& path) { return m_document->OnSaveDocument(path.string()); }

    ~CSampleWriter() {
        // Clears the setting only while it still names this document's library, and does so before
        // m_document is destroyed, so no pointer to a deleted library stays behind.
        if (GetDocumentSymbolLibrary() == m_document->GetSymbolLibrary()) SetDocumentSymbolLibrary(nullptr);
    }

private:
    std::unique_ptr<CTesselDoc> m_document;
    CMovie* m_movie = nullptr;
};

// Three shapes come in one after another, the middle one breathes, and all
// leave at the end.
bool WriteShapesInMotion(const fs::path& path, std::string& error) {
    CSampleWriter writer;
    // The comma expression stores the reason and then yields false as the return value.
    if (!writer.Start(BackgroundColor(244, 241, 232))) return (error = "cannot start a document", false);
    CScene& scene = writer.Scene(0, "Shapes in Motion");
    // Three shapes 80 wide at 50, 160 and 270 leave gaps of 30 and a margin of 50 on both sides of
    // the 400 wide movie; 110 centres them in its height of 300.
    CInstance& red = writer.Place(scene, writer.Shape("Red square", 80, 80, CRGBA(214, 64, 52), false), "red", 50, 110);
    CInstance& gold =
        writer.Place(scene, writer.Shape("Gold circle", 80, 80, CRGBA(232, 176, 40), true), "gold", 160, 110);
    CInstance& blue =
        writer.Place(scene, writer.Shape("Blue bar", 80, 80, CRGBA(46, 104, 178), false), "blue", 270, 110);
    int gap = 0;
    for (CInstance* instance : {&red, &gold, &blue}) {
        // The instances have no effects yet, so the gap is the start frame itself: 0, 12 and 24.
        if (!AppendEffect(*instance, kEntrance, gap)) return (error = "the entrance effect is not available", false);
        gap += 12;
    }
    if (!AppendEffect(gold, kEmphasis, 0)) return (error = "the emphasis effect is not available", false);
    // The gap counts from the end of each shape's own effects, so the exits are staggered too. If
    // an entrance lasted 20 frames, red would leave at frame 32 and blue at 24 + 20 + 12 = 56.
    for (CInstance* instance : {&red, &gold, &blue})
        if (!AppendEffect(*instance, kExit, 12)) return (error = "the exit effect is not available", false);
    return writer.Save(path) || (error = "cannot write " + path.string(), false);
}

// Three scenes, one shape each, each coming in and leaving; the last scene
// writes a line to the Output pane when it starts.
bool WriteThreeScenes(const fs::path& path, std::string& error) {
    CSampleWriter writer;
    if (!writer.Start(BackgroundColor(30, 42, 56))) return (error = "cannot start a document", false);
    const struct {
        const char* scene;
        const char* shape;
        CRGBA color;
        bool round;
    } slides[] = {
        {"First", "Green circle", CRGBA(76, 175, 80), true},
        {"Second", "Orange square", CRGBA(245, 124, 0), false},
        {"Third", "White circle", CRGBA(250, 250, 250), true},
    };
    std::size_t index = 0;
    for (const auto& slide : slides) {
        CScene& scene = writer.Scene(index++, slide.scene);
        // 140 and 90 centre a shape of 120 by 120 in the 400 by 300 movie.
        CInstance& shape =
            writer.Place(scene, writer.Shape(slide.shape, 120, 120, slide.color, slide.round), "slide", 140, 90);
        if (!AppendEffect(shape, kEntrance, 0) || !AppendEffect(shape, kExit, 24))
            return (error = "the effects are not available", false);
    }
    // Index 2 is the last row of the table above. The name is passed again because Scene sets it
    // on every call.
    writer.Scene(2, "Third").enterScript = "trace(\"The third scene begins.\");";
    return writer.Save(path) || (error = "cannot write " + path.string(), false);
}

}  // namespace

bool AppendEffect(CInstance& instance, const CLSID& clsid, int gap) {
    auto effect = std::make_unique<CEffectInstance>(clsid);
    // Nothing has been added to the instance at this point, so a failure leaves it unchanged.
    if (!effect->generator || !effect->parameters) return false;
    int start = 0;
    // Takes the latest end, not the end of the last effect in the list, since effects may overlap.
    // Effects over frames 0 to 20 and 10 to 40 with a gap of 12 give a start of 52; with no
    // effects the start is the gap.
    for (const auto& earlier : instance.effects) start = std::max(start, earlier->start + earlier->length);
    effect->start = start + gap;
    // The length has to be set here because the next call computes its start from it.
    effect->InitDefaultLength(instance.CountEffectParts());
    instance.effects.push_back(std::move(effect));
    return true;
}

std::unique_ptr<CShapeElement> MakeFilledShape(int width, int height, const CRGBA& color, bool round) {
    auto shape = std::make_unique<CShapeElement>();
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = color;
    shape->fillStyles.push_back(std::move(fill));
    const int w = width * kTwips, h = height * kTwips;
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->hasFillStyle1 = 1;
    // Fill styles are numbered from 1, so this is the single style added above. It fills the
    // right-hand side of each edge, which is the inside because both outlines run clockwise.
    move->fillStyle1 = 1;
    if (round) {
        move->moveX = w / 2;
        move->moveY = 0;
        shape->records.push_back(std::move(move));
        // Each curve gives the offset to its control point and from there to its end. For 80 by 80
        // pixels the first runs from (800, 0) towards the corner (1600, 0) and ends at (1600,
        // 800). The four offsets add up to zero, which closes the outline.
        shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(w / 2, 0, 0, h / 2));
        shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(0, h / 2, -w / 2, 0));
        shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(-w / 2, 0, 0, -h / 2));
        shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(0, -h / 2, w / 2, 0));
    } else {
        shape->records.push_back(std::move(move));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(w, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, h));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-w, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -h));
    }
    // Holds for both outlines: the curves touch the middle of each side, and their control points,
    // the corners, keep them within the box.
    shape->bounds = {0, 0, w, h};
    return shape;
}


const std::vector<std::string>& SampleDocumentNames() {
    // The order is fixed by WriteSampleDocuments, which pairs index 0 and 1 with their writers.
    static const std::vector<std::string> names = {"Shapes in Motion.zva", "Three Scenes.zva"};
    return names;
}

bool WriteSampleDocuments(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder itself is tested, not the result of creating it, so an existing folder passes and
    // a file of that name fails.
    if (!fs::is_directory(folder, ec)) {
        error = "cannot make the folder " + folder;
        return false;
    }
    const fs::path root(folder);
    // Stops at the first failure; a sample already saved stays in the folder.
    return WriteShapesInMotion(root / SampleDocumentNames()[0], error) &&
           WriteThreeScenes(root / SampleDocumentNames()[1], error);
}
