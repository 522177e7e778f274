// A document that holds inserted pictures, sounds and effects saves and
// reads back as it was saved; an open that fails leaves the open document
// on the stage with its undo history.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>

#include "Tessel/editing/insert/document_insert.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "insert_support.h"
#include "platform/string_table.h"

namespace {

using namespace insert_test;
using edit_test::Streams;

class DocumentFilesTest : public InsertTest {
protected:
    // A PNG of noise: it does not compress, so its symbol stream is far larger
    // than the compound file's small-stream limit.
    std::string NoisePng(const std::string& name, int w, int h) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        std::mt19937 random(7);
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = (i % 4 == 3) ? 0xFF : static_cast<std::uint8_t>(random());
        ByteVector png;
        EXPECT_TRUE(EncodePngRgba(png, rgba.data(), rgba.size(), w, h));
        return Write(name, png);
    }
    // The element of the kind, of the document's library.
    CElement* Only(std::uint16_t type) {
        const std::vector<CElement*> found = SymbolsOfType(type);
        EXPECT_EQ(found.size(), 1u) << type;
        return found.empty() ? nullptr : found.front();
    }
};

TEST_F(DocumentFilesTest, InsertedPictureSoundAndEffectSaveAndReadBack) {
    const GUID spin = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    ASSERT_TRUE(InsertImage(NoisePng("noise.png", 300, 200), 40, 30, false));
    ASSERT_TRUE(InsertImage(Png("small.png", 4, 3), 10, 10, false));
    ASSERT_TRUE(InsertSound(Wav("beep.wav", 0.5)));
    ASSERT_EQ(Scene().instances.size(), 2u);
    Scene().instances[0]->effects.push_back(std::make_unique<CEffectInstance>(spin));
    const auto* image = static_cast<CImageElement*>(SymbolsOfType(ElementType::kImage).front());
    const std::vector<std::uint8_t> pixels(image->data.get(), image->data.get() + image->dataLength);
    const std::string imageName = image->name;

    const std::string path = (Folder() / "media.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_FALSE(doc->IsModified());
    const Streams saved = Snapshot();

    ASSERT_TRUE(doc->OnOpenDocument(path));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(doc->GetTitle(), "media.zva");
    ASSERT_EQ(Scene().instances.size(), 2u);
    ASSERT_EQ(Scene().instances[0]->effects.size(), 1u);
    EXPECT_EQ(Scene().instances[0]->effects[0]->GetName(), "Spin");
    ASSERT_EQ(Scene().sounds.size(), 1u);
    EXPECT_EQ(Scene().sounds[0]->soundInfo->sound->name, "beep.wav");
    bool found = false;
    for (CElement* element : SymbolsOfType(ElementType::kImage)) {
        auto* read = static_cast<CImageElement*>(element);
        if (read->name != imageName) continue;
        found = true;
        EXPECT_EQ(std::vector<std::uint8_t>(read->data.get(), read->data.get() + read->dataLength), pixels);
    }
    EXPECT_TRUE(found);
    // The stage shows the document read back.
    EXPECT_TRUE(GetStageEditor().HasState());
    EXPECT_NE(Scene().instances[0]->stageObject, nullptr);
    EXPECT_EQ(Snapshot(), saved);
}

// The open document has an inserted picture (one undo step) and is modified;
// files that cannot be read each give their one message and change nothing:
// the objects stay on the stage, the history can still undo the insertion.
TEST_F(DocumentFilesTest, AFailedOpenLeavesTheStageAndTheHistory) {
    ASSERT_TRUE(InsertImage(Png("dot.png", 6, 4), 10, 10, false));
    ASSERT_EQ(Scene().instances.size(), 1u);
    doc->SetModified(true);
    const Streams before = Snapshot();
    CCommandManager* manager = &Manager();
    const std::size_t steps = HistorySize();
    ASSERT_TRUE(manager->CanUndo());
    void* stageObject = Scene().instances[0]->stageObject;
    ASSERT_NE(stageObject, nullptr);

    std::vector<std::uint8_t> noise(3000);
    std::mt19937 random(3);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    const std::string noisePath = Write("noise.zva", noise);
    // A document file cut short in its middle.
    const std::string savedPath = (Folder() / "saved.zva").string();
    ASSERT_TRUE(doc->DoSave(savedPath));
    doc->SetModified(true);
    std::vector<std::uint8_t> cut;
    {
        std::ifstream in(savedPath, std::ios::binary);
        cut.assign(std::istreambuf_iterator<char>(in), {});
    }
    cut.resize(cut.size() / 2);
    const std::string cutPath = Write("cut.zva", cut);

    const std::pair<std::string, std::string> damaged[] = {
        {noisePath, "The file has no document header."},
        {cutPath, "The file's storage structure is damaged."},
    };
    for (const auto& [path, reason] : damaged) {
        SCOPED_TRACE(path);
        sink.messages.clear();
        EXPECT_FALSE(doc->OnOpenDocument(path));
        EXPECT_EQ(sink.messages, std::vector<std::string>{FormatStringId(290, path) + "\r\n" + reason});
        EXPECT_TRUE(GetStageEditor().HasState());
        EXPECT_EQ(&Manager(), manager);
        EXPECT_EQ(HistorySize(), steps);
        EXPECT_EQ(Scene().instances[0]->stageObject, stageObject);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->GetPathName(), savedPath);
        EXPECT_EQ(Snapshot(), before);
    }
    // The history still works on the document.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(Scene().instances.empty());
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
