/*
 * Saves scenes, instances, effects and sounds to clipboard blocks, reads them back and checks
 * names, links and ownership. A block carries the elements its content uses, and the reader
 * returns them beside the pasted object. An element marked as owned belongs to the caller; one
 * found in the document's library does not. Pasted objects point at those elements, so the tests
 * release the objects first and the elements after them. Truncated blocks must fail and leave the
 * outputs empty. The last test covers the naming of copies.
 */
#include "Tessel/model/document/clipboard_blocks.h"

#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "model_support.h"

namespace {

// Sets up two clips, where holder places leaf in the first key frame of its layer. Copying holder
// therefore has to bring leaf along.
class ClipboardBlocksTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetDocumentSymbolLibrary(&symbols);
        leaf = new CMovieClipElement();
        leaf->name = "leaf";
        symbols.AddRef(leaf);
        holder = new CMovieClipElement();
        holder->name = "holder";
        auto layer = std::make_unique<CLayer>("", 1);
        auto placement = std::make_unique<CPlacement>();
        placement->SetElement(leaf);
        layer->keyFrames.front()->placements.push_back(std::move(placement));
        holder->timeline->layers.push_back(std::move(layer));
        symbols.AddRef(holder);
    }
    void TearDown() override {
        // The global pointer is cleared before the library is emptied, so nothing can reach the
        // library through it in between.
        SetDocumentSymbolLibrary(nullptr);
        symbols.Clear();
        ModelTest::TearDown();
    }

    CSymbolLibrary symbols;
    CMovieClipElement* leaf = nullptr;
    CMovieClipElement* holder = nullptr;
};

TEST_F(ClipboardBlocksTest, ScenesTravelWithTheirElements) {
    CBkScene scene;
    scene.name = "Sky";
    // The scene uses holder directly; leaf is reached only through holder's timeline.
    scene.instances.push_back(std::make_unique<CInstance>(holder, CMatrix(), CCxform()));
    ClipboardBlock block;
    ASSERT_EQ(SaveSceneToBlock(scene, block), S_OK);
    // Comparing single bytes also pins the byte order of the leading value, low byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 4), (std::vector<std::uint8_t>{1, 0, 0, 0}));

    std::unique_ptr<CSceneBase> pastedScene;
    PastedElementList pasted;
    ASSERT_EQ(ReadSceneBlock(block, pastedScene, pasted), S_OK);
    ASSERT_NE(pastedScene, nullptr);
    EXPECT_FALSE(pastedScene->IsMainScene());
    EXPECT_EQ(pastedScene->name, "Sky");
    ASSERT_EQ(pasted.size(), 2u);
    // Both come out owned although the document's library already holds leaf and holder.
    EXPECT_TRUE(pasted[0].owned && pasted[1].owned);
    // leaf comes before holder, so an element precedes the one that places it.
    EXPECT_EQ(pasted[0].element->name, "leaf");
    EXPECT_EQ(pastedScene->instances[0]->element, pasted[1].element);
    // The scene's instance points at a pasted element, so the scene goes first.
    pastedScene.reset();
    ClearPastedElements(pasted);

    // Cuts the block at 0, 3, 6 and so on, each shorter than the whole. Every such prefix must be
    // refused, with no scene and no elements left behind for the caller to free.
    for (std::size_t cut = 0; cut < block.size(); cut += 3) {
        ClipboardBlock part(block.begin(), block.begin() + static_cast<long>(cut));
        std::unique_ptr<CSceneBase> none;
        PastedElementList nothing;
        EXPECT_TRUE(FAILED(ReadSceneBlock(part, none, nothing))) << cut;
        EXPECT_EQ(none, nullptr);
        EXPECT_TRUE(nothing.empty());
    }
}

TEST_F(ClipboardBlocksTest, InstancesArePastedWithAnOffset) {
    // The last two matrix values are the translation. Pasting with offset 20, -20 turns 100, 200
    // into 120, 180.
    CInstance a(holder, CMatrix(1, 1, 0, 0, 100, 200), CCxform());
    a.name = "a";
    CInstance b(leaf, CMatrix(), CCxform());
    ClipboardBlock block;
    ASSERT_EQ(CopyInstancesToBlock({&a, &b}, block), S_OK);
    std::vector<std::unique_ptr<CInstance>> instances;
    PastedElementList pasted;
    ASSERT_EQ(ReadInstancesBlock(block, 20, -20, instances, pasted), S_OK);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0]->matrix.translateX, 120);
    EXPECT_EQ(instances[0]->matrix.translateY, 180);
    EXPECT_EQ(instances[0]->name, "a");
    EXPECT_EQ(instances[0]->element->name, "holder");
    EXPECT_EQ(instances[1]->element->name, "leaf");
    // Instances are dropped before the elements they point at. Both lists are then empty, which
    // the failing read below relies on.
    instances.clear();
    ClearPastedElements(pasted);

    // One missing byte at the end is enough to fail the read, and instances read before that point
    // must not remain in the list.
    block.resize(block.size() - 1);
    EXPECT_TRUE(FAILED(ReadInstancesBlock(block, 0, 0, instances, pasted)));
    EXPECT_TRUE(instances.empty());
    EXPECT_TRUE(pasted.empty());
}

TEST_F(ClipboardBlocksTest, EffectsAndSounds) {
    const GUID spin = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CEffectInstance effect(spin);
    effect.start = 3;
    effect.length = 9;
    ClipboardBlock block;
    ASSERT_EQ(SaveEffectToBlock(effect, block), S_OK);
    std::unique_ptr<CEffectInstance> pastedEffect;
    ASSERT_EQ(ReadEffectBlock(block, pastedEffect), S_OK);
    EXPECT_EQ(pastedEffect->length, 9);
    // The test never names the instance; Spin is the name registered for the effect it was created
    // with.
    EXPECT_EQ(pastedEffect->GetName(), "Spin");

    // A sound the document has is reused; one it does not have is new.
    CElement* music = CreateElementByType(ElementType::kSound).release();
    // release() gives up the pointer so that the element can be handed to the library; the test
    // does not delete it.
    music->name = "music";
    symbols.AddRef(music);
    CSceneSound sound;
    sound.soundInfo->sound = music;
    sound.startFrame = 4;
    ASSERT_EQ(SaveSoundToBlock(sound, block), S_OK);
    std::unique_ptr<CSceneSound> pastedSound;
    PastedElement element;
    ASSERT_EQ(ReadSoundBlock(block, pastedSound, element), S_OK);
    // The library still holds an element with the saved identity, so the paste links to that one
    // and the caller must not delete it.
    EXPECT_EQ(element.element, music);
    EXPECT_FALSE(element.owned);
    EXPECT_EQ(pastedSound->startFrame, 4);
    EXPECT_EQ(pastedSound->soundInfo->sound, music);

    // Changing the serial of the document's element breaks the match with the identity stored in
    // the block. Reading the same bytes again must now create a separate element, which takes its
    // name from the block.
    music->elementId.serial += 100;
    ASSERT_EQ(ReadSoundBlock(block, pastedSound, element), S_OK);
    EXPECT_NE(element.element, music);
    EXPECT_TRUE(element.owned);
    EXPECT_EQ(element.element->name, "music");
    EXPECT_EQ(pastedSound->soundInfo->sound, element.element);
    pastedSound.reset();
    // Deleted by hand only because this read reported it as owned; after the first read the same
    // call would have destroyed the library's element.
    delete element.element;

    // No sound element is set, so there is nothing to save and the call is refused as an invalid
    // argument.
    CSceneSound silent;
    EXPECT_EQ(SaveSoundToBlock(silent, block), E_INVALIDARG);
}

// A sound block the fuzzer made: its sound element carries sound data and
// comes out owned by the caller, who frees it whole through the element's
// own type, data included (the leak checker of the sanitizer build sees to
// it).
using ClipboardSoundBlockTest = model_test::ModelTest;

TEST_F(ClipboardSoundBlockTest, AnOwnedElementIsFreedWholeWithItsData) {
    const ClipboardBlock block = {
        0xfd, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x02,
        0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x12, 0x12,
        0x12, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0xff,
        0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0xc5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd,
        0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0xfd, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0xc5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xf7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33,
    };
    std::unique_ptr<CSceneSound> sound;
    PastedElement element;
    ASSERT_EQ(ReadSoundBlock(block, sound, element), S_OK);
    ASSERT_TRUE(element.owned);
    // The result holds a base pointer, so the cast confirms the concrete type before the data
    // length is read.
    auto* read = dynamic_cast<CSoundElement*>(element.element);
    ASSERT_NE(read, nullptr);
    // A length above zero matters here: without data the deletion below would prove nothing about
    // freeing it.
    EXPECT_EQ(read->GetSoundDataLength(), 38);
    ASSERT_NE(sound, nullptr);
    sound.reset();
    // Deletion goes through the base pointer, yet it has to run the sound element's destructor to
    // free the 38 bytes.
    delete element.element;
}

TEST_F(ClipboardBlocksTest, CopyNames) {
    CMovie movie;
    for (const char* name : {"Intro", "Copy of Intro", "copy of intro 1"}) {
        auto scene = std::make_unique<CScene>(&movie);
        scene->name = name;
        movie.scenes.push_back(std::move(scene));
    }
    auto bk = std::make_unique<CBkScene>();
    bk->name = "Intro";
    // "Copy of Intro" is taken, and "copy of intro 1" blocks number 1 because case is ignored, so
    // the first free name ends in 2.
    EXPECT_EQ(MakeCopySceneName(*movie.scenes[0], movie), "Copy of Intro 2");
    // The same base name is free for a background scene: the movie's matching names belong to its
    // other kind of scene and do not count.
    EXPECT_EQ(MakeCopySceneName(*bk, movie), "Copy of Intro");
    movie.scenes[0]->name = "Free";
    // Without a clash the plain prefix is used and no number is added.
    EXPECT_EQ(MakeCopySceneName(*movie.scenes[0], movie), "Copy of Free");

    CScene scene(&movie);
    for (const char* name : {"CopyOf_a", "CopyOf_a_1"}) {
        scene.instances.push_back(std::make_unique<CInstance>());
        scene.instances.back()->name = name;
    }
    // CopyOf_a and CopyOf_a_1 are both present in the scene, so the suffix moves on to 2. Name b
    // has no copy yet and gets none.
    EXPECT_EQ(MakePastedInstanceName("a", scene), "CopyOf_a_2");
    EXPECT_EQ(MakePastedInstanceName("b", scene), "CopyOf_b");
    // An unnamed instance stays unnamed instead of becoming a bare prefix.
    EXPECT_EQ(MakePastedInstanceName("", scene), "");
}

}  // namespace
