/*
 * Exercises placing a component whose clip comes from a library file, from the first insertion to
 * a saved and reopened document. A stub renderer stands in for the movie player, so previews are
 * filled without playing anything and the requested movie paths can be checked. The first
 * placement reads the clip and owns its timeline, and later ones of the same component borrow it,
 * so the order of insertion and deletion matters. Further cases feed unreadable files straight to
 * LoadFromLibraryFile.
 */
#include <gtest/gtest.h>

#include "Tessel/editor/stage/component_preview.h"
#include "Tessel/editor/stage/element_outline.h"
#include "components_test_util.h"

namespace {

using namespace components_test;

// Paints every preview in one colour.
class SolidRenderer : public IComponentPreviewRenderer {
public:
    void SetBackgroundColor(std::uint32_t) override {}
    bool LoadMovie(const fs::path& path, int, int) override {
        // Keeps the path so that a test can see which file the preview was asked for.
        movies.push_back(path);
        return true;
    }
    // Reports a movie that is already at rest, and the other calls likewise give back fixed
    // answers.
    bool IsPlaying() override { return false; }
    void ProcessEvents(int) override {}
    std::string CallFunction(const std::string&) override { return {}; }
    bool Capture(int width, int height, std::vector<std::uint8_t>& pixels) override {
        // Four bytes per pixel. The sizes are widened before multiplying, so the product is not
        // computed in int.
        pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0x7F);
        return true;
    }
    std::vector<fs::path> movies;
};

class ComponentLibraryFileTest : public ComponentsTest {
protected:
    // The base fixture is set up first, because Install writes into the component folder it works
    // with. The renderer is in place before any test inserts a component.
    void SetUp() override {
        ComponentsTest::SetUp();
        SetComponentPreviewRenderer(&renderer_);
        Install("Button", Definition("EButton", "<p name=\"label\" default=\"Go\" type=\"string\" input=\"edit\"/>"));
    }
    void TearDown() override {
        // The renderer is a member of this fixture, so the registered pointer is cleared before
        // the fixture goes away.
        SetComponentPreviewRenderer(nullptr);
        ComponentsTest::TearDown();
    }
    SolidRenderer renderer_;
};

TEST_F(ComponentLibraryFileTest, FirstPlacementReadsTheClipAndTheSecondSharesIt) {
    const std::size_t symbolsBefore = Symbols().GetCounts().size();
    CInstance* first = Insert("Button");
    ASSERT_NE(first, nullptr);
    auto* component = static_cast<CComponentElement*>(first->element);
    EXPECT_TRUE(component->OwnsTimeline());
    ASSERT_EQ(component->timeline->layers.size(), 1u);
    ASSERT_EQ(component->timeline->layers[0]->keyFrames[0]->placements.size(), 1u);
    EXPECT_EQ(component->matrix.translateX, 20) << "the transform kept in the library file";
    EXPECT_EQ(component->matrix.translateY, 40);
    // The clip's box became a library symbol beside the component.
    EXPECT_EQ(Symbols().GetCounts().size(), symbolsBefore + 2);
    EXPECT_TRUE(component->HasPreview());
    EXPECT_EQ(component->previewWidth, 100);
    EXPECT_EQ(renderer_.movies.back(), ComponentFolder("Button") / "preview.swf");

    CInstance* second = Insert("Button", 400, 0);
    ASSERT_NE(second, nullptr);
    auto* other = static_cast<CComponentElement*>(second->element);
    EXPECT_FALSE(other->OwnsTimeline());
    EXPECT_EQ(other->GetTimeline(), component->GetTimeline());
    // The second insertion adds one symbol, 3 in all over the start, because the shared timeline
    // already refers to the box.
    EXPECT_EQ(Symbols().GetCounts().size(), symbolsBefore + 3) << "nothing new but the component";

    // Deleting the second element leaves the first one's timeline whole.
    Scene().instances.pop_back();
    ASSERT_EQ(Symbols().Release(other), 0);
    FreeElementOutline(other);
    delete other;
    ASSERT_EQ(component->timeline->layers.size(), 1u);
    EXPECT_EQ(component->timeline->layers[0]->keyFrames[0]->placements.size(), 1u);
    EXPECT_EQ(component->timeline->owner, component);
}

TEST_F(ComponentLibraryFileTest, UnreadableLibraryFilesFailTheInsertion) {
    const struct {
        const char* bytes;
        HRESULT hr;
    } cases[] = {
        {nullptr, STG_E_FILENOTFOUND},
        {"not a compound file", STG_E_INVALIDHEADER},
    };
    for (const auto& c : cases) {
        const fs::path path = folder_ / "broken.tlb";
        // Clears what the previous case left, so that the case without bytes really meets a
        // missing file.
        fs::remove(path);
        if (c.bytes) WriteText(path, c.bytes);
        CComponentElement component;
        // Receives the elements created while reading the clip. A failed load has to leave it
        // empty, so the caller gets no half-built symbols to add.
        std::vector<std::unique_ptr<CElement>> made;
        EXPECT_EQ(component.LoadFromLibraryFile(path, made), c.hr);
        EXPECT_TRUE(made.empty());
    }
    // A compound file that holds no clip.
    {
        // The inner block closes the storage before the load below. It is opened for exclusive
        // access, so a handle still held here would make the load fail for the wrong reason.
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(folder_ / "empty.tlb", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                   storage.Receive()),
                  S_OK);
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    }
    CComponentElement component;
    std::vector<std::unique_ptr<CElement>> made;
    EXPECT_TRUE(FAILED(component.LoadFromLibraryFile(folder_ / "empty.tlb", made)));
    EXPECT_TRUE(made.empty());
    // The element itself must come out untouched too, with no layers added before the failure was
    // noticed.
    EXPECT_TRUE(component.timeline->layers.empty());
}

TEST_F(ComponentLibraryFileTest, SavedDocumentKeepsComponentsWithTheirPreviews) {
    CInstance* first = Insert("Button");
    ASSERT_NE(first, nullptr);
    Insert("Button", 400, 0);
    auto* component = static_cast<CComponentElement*>(first->element);
    // Changes the first component alone. The two share a timeline but not their parameters, so
    // after loading one must read Stop and the other Go.
    component->SetParamValue(0, "Stop");
    const fs::path path = folder_ / "doc.tsl";
    ASSERT_TRUE(doc_->OnSaveDocument(path.string()));
    // A copy taken from the source document, to compare with what the file gives back.
    const auto pixels = component->previewPixels;

    auto loaded = std::make_unique<CTesselDoc>();
    ASSERT_TRUE(loaded->OnOpenDocument(path.string()));
    std::vector<CComponentElement*> components;
    for (const auto& instance : loaded->GetMovie()->scenes.front()->instances)
        if (auto* c = dynamic_cast<CComponentElement*>(instance->element)) components.push_back(c);
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0]->GetParam(0).value, "Stop");
    EXPECT_EQ(components[1]->GetParam(0).value, "Go");
    EXPECT_EQ(components[0]->previewPixels, pixels);
    EXPECT_EQ(components[0]->timeline->layers.size(), 1u);
    // The second component borrowed its timeline in the source, and after loading it still has the
    // one layer to show.
    EXPECT_EQ(components[1]->timeline->layers.size(), 1u);
    loaded.reset();
}

}  // namespace
