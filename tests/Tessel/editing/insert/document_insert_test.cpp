/*
 * Checks how files and library sounds enter the open document and what they become there. The
 * plain tests cover the extension table, the dialogs' filter strings and the matrix fitting; the
 * InsertTest ones write small files, call an insert function or a menu handler, and then look at
 * the scene, the symbol library and the undo history. What the user would choose is set beforehand
 * in insertWindows and windows, and sink collects the messages shown. A refused file is recognised
 * by its message, where one is expected, together with an unchanged history.
 */
#include "Tessel/editing/insert/document_insert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Tessel/effects/element_file.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/insert/gif_maker.h"
#include "insert_support.h"
#include "platform/string_table.h"

namespace {

using insert_test::InsertTest;

// Keeps empty pieces, so n separators give n + 1 strings: "a||b" becomes "a", "" and "b", and an
// empty text gives one empty string. The filter test relies on this when it counts labels and
// patterns.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    // The rest after the last separator, which the loop does not reach.
    out.push_back(text.substr(start));
    return out;
}

// The extension is passed with its dot and matched whole and without regard to case: ".svgz" must
// not pass as ".svg", while ".Gif" and ".ZVM" are accepted.
TEST(ImportTable, ExtensionsChooseTheirRoutine) {
    const struct {
        const char* extension;
        ImportRoutine routine;
    } cases[] = {
        {".svgz", ImportRoutine::kUnknown}, {"", ImportRoutine::kUnknown},      {".txt", ImportRoutine::kUnknown},
        {".swf", ImportRoutine::kSwf},      {".PNG", ImportRoutine::kImage},    {".jpe", ImportRoutine::kImage},
        {".bmp", ImportRoutine::kImage},    {".Gif", ImportRoutine::kGif},      {".ai", ImportRoutine::kVector},
        {".svg", ImportRoutine::kVector},   {".emf", ImportRoutine::kVector},   {".zvs", ImportRoutine::kShapeFile},
        {".zvb", ImportRoutine::kLibraryFile}, {".ZVM", ImportRoutine::kLibraryFile}, {".wav", ImportRoutine::kSound},
        {".mp3", ImportRoutine::kSound},    {".3gp", ImportRoutine::kVideo},    {".rmvb", ImportRoutine::kVideo},
        {".flv", ImportRoutine::kVideo},    {".xml", ImportRoutine::kComponent},
    };
    for (const auto& c : cases) EXPECT_EQ(GetImportRoutine(c.extension), c.routine) << c.extension;
    // The last dot counts and the case is kept. A dot in a folder's name is no extension, as the
    // second path shows.
    EXPECT_EQ(GetFileExtension("/a.b/movie.final.SWF"), ".SWF");
    EXPECT_EQ(GetFileExtension("/a.b/README"), "");
}

// The dialogs' filters: label and patterns in pairs, in the order the menus
// show them; "All Formats" leaves out ".ai" and ".xml".
TEST(ImportTable, FiltersListTheirGroupsInOrder) {
    // The ids are those of the filter strings in the string table; the labels are compared word
    // for word.
    const struct {
        unsigned id;
        std::vector<std::string> labels;
    } cases[] = {
        {214,
         {"All Formats", "Flash Movie (*.swf)",
          "Video Files (*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;*.m1v;*.m2v;*.vob;*.3gp)",
          "Audio Files (*.wav;*.mp3)", "Flash Video (*.flv)",
          "All Picture Files (*.bmp;*.jpg;*.jpe;*.jpeg,*.png;*.gif)", "All Vector Format (*.wmf;*.emf;*.svg)",
          "Tavisto Shape Files (*.zvs)", "Tavisto Button Files (*.zvb)", "Tavisto MovieClip Files (*.zvm)",
          "All Files (*.*)"}},
        {223,
         {"All Image Files (*.bmp;*.jpg;*.jpe;*.jpeg;*.png;*.gif)", "Bitmap Files (*.bmp)",
          "JPEG Files (*.jpg;*.jpe;*.jpeg)", "Portable Network Graphics(*.png)", "GIF Files (*.gif)",
          "All Files (*.*)"}},
        {430,
         {"Video Files (*.mpg;*.mpeg;*.wmv;*.asf;*.avi;*.mov;*.qt;*.rm;*.rmvb;*.mp4;*.m1v;*.m2v;*.vob;*.3gp)",
          "Flash Video (*.flv)", "All Files (*.*)"}},
    };
    for (const auto& c : cases) {
        const std::string filter = LoadStringId(c.id);
        // Without this check a shorter string would make size() - 2 wrap round, and substr would
        // throw.
        ASSERT_GE(filter.size(), 2u) << c.id;
        EXPECT_EQ(filter.substr(filter.size() - 2), "||") << c.id;
        // The closing "||" ends the last pattern and the list. It is cut off first, since Split
        // would otherwise add two empty parts. The 11 labels of filter 214 then give 22 parts,
        // labels at even and patterns at odd indices.
        const std::vector<std::string> parts = Split(filter.substr(0, filter.size() - 2), '|');
        ASSERT_EQ(parts.size(), c.labels.size() * 2) << c.id;
        for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(parts[i * 2], c.labels[i]) << c.id;
        // Filter 214 is the one with "All Formats", whose patterns are checked one by one below.
        if (c.id != 214) continue;
        const std::vector<std::string> all = Split(parts[1], ';');
        // One Flash movie, 14 video, 2 audio, 1 Flash video, 6 picture, 3 vector and 3 library
        // patterns make 30.
        EXPECT_EQ(all.size(), 30u);
        for (const auto& pattern : all) {
            // Drops the asterisk: "*.swf" becomes ".swf", the form GetImportRoutine takes.
            const std::string extension = pattern.substr(1);
            EXPECT_NE(GetImportRoutine(extension), ImportRoutine::kUnknown) << pattern;
            EXPECT_NE(extension, ".ai");
            EXPECT_NE(extension, ".xml");
        }
        // Part 13 is the pattern of the seventh label (6 * 2 + 1), the vector formats. It does
        // accept ".ai", although neither its label nor "All Formats" mentions it.
        EXPECT_EQ(parts[13], "*.wmf;*.emf;*.ai;*.svg");
    }
}

TEST_F(InsertTest, AnUnknownExtensionShowsItsMessageAndAddsNothing) {
    // The file exists, so the message is due to its extension and not to a missing file.
    const std::string svgz = WriteText("drawing.svgz", "not read");
    const std::size_t steps = HistorySize();
    EXPECT_FALSE(ImportFileByExtension(svgz, 10, 10));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Unknown file format!"});
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_TRUE(Scene().instances.empty());
}

// File > Import: the dialog's title and filter; on OK the file goes by its
// extension to its routine at the view centre; Cancel does nothing.
TEST_F(InsertTest, FileImportAsksAndDispatchesAtTheViewCentre) {
    // No path has been set yet, which counts as Cancel: the dialog is recorded but nothing is
    // inserted.
    OnFileImport();
    EXPECT_EQ(insertWindows.calls, std::vector<std::string>{"open Import|Import|" + LoadStringId(214)});
    EXPECT_TRUE(Scene().instances.empty());

    insertWindows.openPath = Png("photo.PNG", 4, 2);
    OnFileImport();
    ASSERT_EQ(Scene().instances.size(), 1u);
    // The default movie is 550 × 400 pixels, so its centre is at (275, 200), or (5500, 4000) in
    // twips.
    EXPECT_EQ(Scene().instances[0]->matrix.translateX, 550 / 2 * 20);
    EXPECT_EQ(Scene().instances[0]->matrix.translateY, 400 / 2 * 20);
    EXPECT_EQ(SymbolsOfType(ElementType::kImage).at(0)->name, "photo.PNG");

    // Insert > Image sends a GIF to the GIF routine.
    insertWindows.calls.clear();
    insertWindows.openPath = Write("one.gif", gif_test::MakeGif(3, 3, {gif_test::Solid(0, 0, 3, 3, 1)}));
    OnInsertImage();
    EXPECT_EQ(insertWindows.calls, std::vector<std::string>{"open Insert Image|Insert Image|" + LoadStringId(223)});
    EXPECT_EQ(Scene().instances.size(), 2u);
    EXPECT_TRUE(sink.messages.empty());

    // The list of calls grows with every dialog, so it is emptied before a comparison that expects
    // a single entry.
    insertWindows.calls.clear();
    // An empty path means Cancel again, so the scene keeps its two instances.
    insertWindows.openPath.clear();
    OnInsertVideo();
    EXPECT_EQ(insertWindows.calls, std::vector<std::string>{"open Insert Video|Insert Video|" + LoadStringId(430)});
    EXPECT_EQ(Scene().instances.size(), 2u);
}

// Dropped files go by their extension: each kind arrives as its routine
// makes it, a file that fails shows that routine's message.
TEST_F(InsertTest, TheDispatcherSendsEachKindToItsRoutine) {
    // Serves only to produce the .zvs file; the instance itself does not enter the scene.
    CInstance source;
    source.element = NewShape(400, 200);
    const std::string shapeFile = (Folder() / "box.zvs").string();
    ASSERT_EQ(SaveInstanceToFile(source, shapeFile), S_OK);
    EXPECT_TRUE(ImportFileByExtension(Wav("tone.WAV", 0.5), 10, 10));
    EXPECT_EQ(Scene().sounds.size(), 1u);
    EXPECT_TRUE(ImportFileByExtension(shapeFile, 10, 10));
    EXPECT_TRUE(ImportFileByExtension(Png("dot.png", 2, 2), 30, 40));
    // The shape file and the picture. The sound imported before them went to the scene's sounds
    // and not to its instances.
    ASSERT_EQ(Scene().instances.size(), 2u);
    // The point is given in pixels and stored in twips: 30 * 20 = 600 and 40 * 20 = 800.
    EXPECT_EQ(Scene().instances[1]->matrix.translateX, 600);
    EXPECT_EQ(Scene().instances[1]->matrix.translateY, 800);
    EXPECT_TRUE(sink.messages.empty());
    const struct {
        const char* name;
        const char* message;
    } failures[] = {
        {"missing.xml", "Failed to import this file."},
        {"broken.mp3", "Failed to import this file."},
        {"broken.zvb", "Failed to import this file. Please make sure the file exists and the format is correct."},
    };
    // Counted after the three successful imports, so the failures below must add no step of their
    // own.
    const std::size_t steps = HistorySize();
    for (const auto& f : failures) {
        sink.messages.clear();
        // WriteText creates each file, "missing.xml" included, so every failure comes from the
        // content and not from an absent file.
        EXPECT_FALSE(ImportFileByExtension(WriteText(f.name, "broken"), 0, 0)) << f.name;
        EXPECT_EQ(sink.messages, std::vector<std::string>{f.message}) << f.name;
    }
    EXPECT_EQ(HistorySize(), steps);
}

// A one-frame GIF becomes an image named after the GIF; undo takes it all
// back and redo gives the same document.
TEST_F(InsertTest, AOneFrameGifIsInsertedAsAnImage) {
    const std::string path = Write("dot.gif", gif_test::MakeGif(6, 4, {gif_test::Solid(0, 0, 6, 4, 2)}));
    // An ASSERT inside the lambda leaves only the lambda, not the test, so the sizes are asserted
    // again below before elements are read.
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertGif(path)); });
    ASSERT_EQ(SymbolsOfType(ElementType::kImage).size(), 1u);
    EXPECT_EQ(SymbolsOfType(ElementType::kImage)[0]->name, "dot.gif");
    ASSERT_EQ(Scene().instances.size(), 1u);
    // What stands in the scene is a shape that shows the picture; the image itself is a separate
    // symbol in the library.
    const CElement* shape = Scene().instances[0]->element;
    EXPECT_EQ(shape->typeCode, ElementType::kShape);
    // One GIF pixel becomes one movie pixel of 20 twips: 6 pixels are 120 twips.
    EXPECT_EQ(shape->bounds.right - shape->bounds.left, 6 * 20);
    EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 167);
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(InsertTest, ABrokenGifShowsTheImportMessage) {
    // The text begins with a valid GIF signature, so looking at the first six bytes would not be
    // enough to refuse it.
    const std::string path = WriteText("broken.gif", "GIF89a but nothing else");
    const std::size_t steps = HistorySize();
    EXPECT_FALSE(InsertGif(path));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Failed to import '" + path + "'."});
    EXPECT_EQ(sink.types, std::vector<MessageBoxType>{MessageBoxType::Warning});
    EXPECT_EQ(HistorySize(), steps);
    // The failure must not leave an image or a shape behind in the library either.
    EXPECT_TRUE(Symbols().GetCounts().empty());
}

// Every GIF frame is one key frame of the first frame's delay at the
// movie's rate (at least one frame), showing a shape of the frame's image.
TEST_F(InsertTest, AnAnimatedGifBecomesAClipOfEqualKeyFrames) {
    // GIF delays are hundredths of a second: 50 at 24 frames a second is 0.5 * 24 = 12 frames, and
    // 25 at 12 is 3. A delay of 7 at 10 gives 0.7 and a delay of 0 gives nothing; both become 1
    // frame.
    const struct {
        int delay;
        float rate;
        int expected;
    } cases[] = {{50, 24.0f, 12}, {0, 24.0f, 1}, {7, 10.0f, 1}, {25, 12.0f, 3}};
    for (const auto& c : cases) {
        // A fresh document for each case, so that the symbol counts below start from zero. The
        // frame rate is set afterwards, on the new movie.
        NewDocument();
        Movie().frameRate = c.rate;
        // The second and third frames carry a delay of 90. At 24 frames a second that would be
        // about 21 frames, so equal lengths of 12 show that the first frame's delay is used for
        // all.
        const std::string path =
            Write("anim.gif", gif_test::MakeGif(4, 4,
                                                 {gif_test::Solid(0, 0, 4, 4, 1, c.delay), gif_test::Solid(1, 1, 2, 2, 2, 90),
                                                  gif_test::Solid(0, 0, 1, 1, 3, 90)}));
        CheckUndoRedoOf([&] { ASSERT_TRUE(InsertGif(path)); });
        ASSERT_EQ(Scene().instances.size(), 1u);
        const CInstance& instance = *Scene().instances[0];
        EXPECT_EQ(instance.matrix.translateX, 550 / 2 * 20);
        ASSERT_EQ(instance.element->typeCode, ElementType::kMovieClip);
        const auto* clip = static_cast<const CMovieClipElement*>(instance.element);
        ASSERT_EQ(clip->timeline->layers.size(), 1u);
        const auto& keys = clip->timeline->layers[0]->keyFrames;
        ASSERT_EQ(keys.size(), 3u) << c.delay;
        for (int i = 0; i < 3; ++i) {
            // The key frames follow each other without a gap; with a length of 12 they start at 0,
            // 12 and 24.
            EXPECT_EQ(keys[i]->start, i * c.expected) << c.delay;
            EXPECT_EQ(keys[i]->length, c.expected) << c.delay;
            ASSERT_EQ(keys[i]->placements.size(), 1u);
            EXPECT_EQ(keys[i]->placements[0]->GetElement()->typeCode, ElementType::kShape);
        }
        std::vector<std::string> names;
        for (CElement* image : SymbolsOfType(ElementType::kImage)) names.push_back(image->name);
        // Sorted because the order in which the library lists its symbols is not part of the
        // check. The names drop ".gif" and count from 0, whereas a one-frame GIF keeps its full
        // file name.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"anim 0", "anim 1", "anim 2"}));
        EXPECT_EQ(SymbolsOfType(ElementType::kShape).size(), 3u);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(InsertTest, TheImportImageQuestionDecidesAnAnimatedGif) {
    const std::string path = Write(
        "anim.gif", gif_test::MakeGif(4, 4, {gif_test::Solid(0, 0, 4, 4, 1), gif_test::Solid(0, 0, 4, 4, 2)}));
    // Gives the scene something for the background to go behind.
    AddInstances({"a"});
    const std::size_t steps = HistorySize();
    // Answering no makes the insertion return false, but without a message, since nothing went
    // wrong.
    windows.importAnswer = false;
    EXPECT_FALSE(InsertGif(path));
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_EQ(Scene().instances.size(), 1u);
    EXPECT_TRUE(sink.messages.empty());

    // A background: a movie-sized tiled picture at the stage centre, behind
    // everything, in one step.
    windows.importAnswer = windows.importBackground = windows.importTiled = true;
    ASSERT_TRUE(InsertGif(path));
    ASSERT_EQ(Scene().instances.size(), 2u);
    // The first instance in the list is the lowest in the stacking order, so the background has to
    // be at the front of the vector.
    const CInstance& back = *Scene().instances.front();
    EXPECT_EQ(back.element->typeCode, ElementType::kMovieClip);
    EXPECT_EQ(back.matrix.translateX, Movie().width * 20 / 2);
    const auto* clip = static_cast<const CMovieClipElement*>(back.element);
    const auto* shape = static_cast<const CShapeElement*>(clip->timeline->layers[0]->keyFrames[0]->placements[0]->GetElement());
    // The shape is as wide as the movie, 550 * 20 = 11000 twips, and not 80 twips like the 4-pixel
    // GIF; the tiled fill repeats the picture across it.
    EXPECT_EQ(shape->bounds.right - shape->bounds.left, Movie().width * 20);
    EXPECT_EQ(shape->fillStyles[0]->type, CFillStyle::kTiledBitmap);
    // A single undo has to take back the clip, its symbols and the move to the bottom together.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().instances.size(), 1u);
    EXPECT_EQ(Order(), "a");
}

// Without a current scene the symbols enter the library, no instance is placed.
TEST_F(InsertTest, WithoutACurrentSceneOnlySymbolsAreAdded) {
    const std::string path = Write(
        "anim.gif", gif_test::MakeGif(4, 4, {gif_test::Solid(0, 0, 4, 4, 1), gif_test::Solid(0, 0, 4, 4, 2)}));
    // Remembered so that the current scene can be put back before Scene() is used again.
    CSceneBase* scene = &Scene();
    Movie().currentScene = nullptr;
    ASSERT_TRUE(InsertGif(path));
    EXPECT_EQ(SymbolsOfType(ElementType::kMovieClip).size(), 1u);
    // One image for each of the two frames: the library gets the same content as when a scene is
    // open.
    EXPECT_EQ(SymbolsOfType(ElementType::kImage).size(), 2u);
    Movie().currentScene = scene;
    EXPECT_TRUE(Scene().instances.empty());
}

// A sound lasts its duration at the movie's rate (at least a frame) and
// starts where the scene's last sound ends.
TEST_F(InsertTest, SoundsFollowOneAnotherInTheScene) {
    // At 2 frames a second the lengths are easy to follow: 0.2 s is 0.4 frames, raised to 1, and
    // 1.6 s is 3.2 frames, cut to 3.
    Movie().frameRate = 2.0f;
    const std::string short_ = Wav("short.wav", 0.2);
    const std::string longer = Wav("long.wav", 1.6);
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertSound(short_)); });
    ASSERT_EQ(Scene().sounds.size(), 1u);
    EXPECT_EQ(Scene().sounds[0]->name, "short.wav");
    EXPECT_EQ(Scene().sounds[0]->startFrame, 0);
    EXPECT_EQ(Scene().sounds[0]->frameCount, 1);
    EXPECT_EQ(Scene().sounds[0]->soundInfo->sound->name, "short.wav");
    EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 189);
    ASSERT_TRUE(InsertSound(longer));
    ASSERT_EQ(Scene().sounds.size(), 2u);
    // The first sound covers frame 0 alone, so the second begins at 0 + 1.
    EXPECT_EQ(Scene().sounds[1]->startFrame, 1);
    EXPECT_EQ(Scene().sounds[1]->frameCount, 3);

    const std::size_t steps = HistorySize();
    EXPECT_FALSE(InsertSound(WriteText("noise.wav", "RIFF, but no sound")));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Failed to import this file."});
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_EQ(Scene().sounds.size(), 2u);
}

// Insert > Sound: the picker gives a file, a library sound, or something
// that is not a sound (nothing happens).
TEST_F(InsertTest, InsertSoundTakesWhatThePickerGives) {
    // A pick holds its kind, a library element and a path; the kind decides which of the two is
    // used.
    insertWindows.sound = {SoundPick::Kind::kFile, nullptr, Wav("beep.wav", 0.5)};
    OnInsertSound();
    ASSERT_EQ(Scene().sounds.size(), 1u);
    CElement* sound = Scene().sounds[0]->soundInfo->sound;
    insertWindows.sound = {SoundPick::Kind::kElement, sound, {}};
    OnInsertSound();
    ASSERT_EQ(Scene().sounds.size(), 2u);
    EXPECT_EQ(Scene().sounds[1]->soundInfo->sound, sound);
    // Picking a library sound adds no second symbol: both scene sounds point to the same element,
    // which now has two uses.
    EXPECT_EQ(Symbols().GetCount(sound), 2);
    CShapeElement* shape = NewShape(100);
    // A library element that is a shape, and below it an empty pick, both of which must be
    // ignored.
    insertWindows.sound = {SoundPick::Kind::kElement, shape, {}};
    OnInsertSound();
    insertWindows.sound = {};
    OnInsertSound();
    EXPECT_EQ(Scene().sounds.size(), 2u);
    ASSERT_TRUE(Manager().Undo());
    // Undo takes back the second use only, so the symbol stays in the library for the first sound.
    EXPECT_EQ(Symbols().GetCount(sound), 1);
    EXPECT_TRUE(sink.messages.empty());
}

// A library file's instance lands with the centre of its element on the
// point; its elements become symbols; a bad file shows 461.
TEST_F(InsertTest, LibraryFilesLandCentredOnThePoint) {
    CInstance source;
    source.element = NewShape(400, 200);
    source.element->bounds = CElementRect{0, 0, 400, 200};
    source.name = "crate";
    // The two scales differ, so a placement that ignored the matrix would miss the point. The
    // element's centre (200, 100) scales to (400, 100); to bring it to (2000, 1000), which is
    // (100, 50) in pixels, the instance must move by (1600, 900).
    source.matrix = CMatrix(2, 1, 0, 0, 0, 0);
    const std::string path = (Folder() / "crate.zvs").string();
    ASSERT_EQ(SaveInstanceToFile(source, path), S_OK);
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertShapeFile(path, 100, 50)); });
    ASSERT_EQ(Scene().instances.size(), 1u);
    const CInstance& placed = *Scene().instances[0];
    EXPECT_EQ(placed.name, "crate");
    // Measured on the element read back from the file, so the check holds for whatever bounds it
    // arrives with.
    const CElementRect& b = placed.element->bounds;
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    EXPECT_NEAR(cx * placed.matrix.scaleX + placed.matrix.translateX, 2000, 1);
    EXPECT_NEAR(cy * placed.matrix.scaleY + placed.matrix.translateY, 1000, 1);
    EXPECT_FLOAT_EQ(placed.matrix.scaleX, 2.0f);
    EXPECT_TRUE(Symbols().Contains(placed.element));
    EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 212);

    const std::size_t steps = HistorySize();
    EXPECT_FALSE(InsertLibraryFile(WriteText("junk.zvm", "not a compound file"), 0, 0));
    EXPECT_EQ(sink.messages, std::vector<std::string>{LoadStringId(461)});
    // A damaged library file is shown as an error, whereas a broken GIF gives only a warning.
    EXPECT_EQ(sink.types, std::vector<MessageBoxType>{MessageBoxType::Error});
    EXPECT_EQ(HistorySize(), steps);
}

// The scale is the old size on stage divided by the new element's own size, and the centres are
// made to meet. In "plain", 100 / 200 gives 0.5; the old centre is at (1050, 525) and the new one
// scales to (50, 25), which leaves a move of (1000, 500). In "scaled", 100 * 2 / 50 gives 4.
TEST(FitMatrix, TheNewElementTakesTheOldPlaceAngleAndSize) {
    const struct {
        const char* name;
        CMatrix old;
        CElementRect oldBounds, newBounds;
        CMatrix expected;
    } cases[] = {
        {"plain", CMatrix(1, 1, 0, 0, 1000, 500), {0, 0, 100, 50}, {0, 0, 200, 100}, CMatrix(0.5f, 0.5f, 0, 0, 1000, 500)},
        {"scaled", CMatrix(2, 2, 0, 0, 0, 0), {0, 0, 100, 100}, {0, 0, 50, 50}, CMatrix(4, 4, 0, 0, 0, 0)},
        {"quarter turn", CMatrix(0, 0, 1, -1, 0, 0), {-50, -50, 50, 50}, {-25, -25, 25, 25}, CMatrix(0, 0, 2, -2, 0, 0)},
        {"mirrored", CMatrix(-1, 1, 0, 0, 300, 0), {0, 0, 100, 100}, {0, 0, 100, 100}, CMatrix(-1, 1, 0, 0, 300, 0)},
        {"empty new", CMatrix(3, 3, 0, 0, 10, 20), {0, 0, 100, 100}, {5, 5, 5, 5}, CMatrix(1, 1, 0, 0, 160, 170)},
        {"empty old", CMatrix(1, 1, 0, 0, 10, 20), {0, 0, 0, 40}, {0, 0, 8, 8}, CMatrix(1, 1, 0, 0, 10, 40)},
    };
    for (const auto& c : cases) {
        CShapeElement oldShape, newShape;
        oldShape.bounds = c.oldBounds;
        newShape.bounds = c.newBounds;
        CInstance instance;
        instance.element = &oldShape;
        instance.matrix = c.old;
        CMatrix out;
        FitMatrixToInstance(&newShape, &instance, out);
        EXPECT_NEAR(out.scaleX, c.expected.scaleX, 1e-4) << c.name;
        EXPECT_NEAR(out.scaleY, c.expected.scaleY, 1e-4) << c.name;
        EXPECT_NEAR(out.rotateSkew0, c.expected.rotateSkew0, 1e-4) << c.name;
        EXPECT_NEAR(out.rotateSkew1, c.expected.rotateSkew1, 1e-4) << c.name;
        // Positions may be off by one twip from rounding; the scale and skew terms have to match
        // closely.
        EXPECT_NEAR(out.translateX, c.expected.translateX, 1) << c.name;
        EXPECT_NEAR(out.translateY, c.expected.translateY, 1) << c.name;
        // The shapes live on the stack and are not the instance's to keep, so it lets go of the
        // pointer before it is destroyed.
        instance.element = nullptr;
    }
}

// The selected shape gives way to the file at its place in the stacking
// order, and the new instance takes over its name and colour transform.
TEST_F(InsertTest, ReplacingTheSelectionKeepsPlaceAndProperties) {
    std::vector<CInstance*> v = AddInstances({"a", "b", "c"});
    // Neither value is a default, so finding both on the new instance shows that they were carried
    // over.
    v[1]->cxform.alphaMul = 0.5f;
    v[1]->actionScript = "trace(1);";
    Select({v[1]});
    const std::string png = Png("picture.png", 10, 10);
    CheckUndoRedoOf([&] { ReplaceSelectionWithFile(png); });
    ASSERT_EQ(Scene().instances.size(), 3u);
    // Read anew from the scene, since the instance that v[1] pointed to has been replaced.
    const CInstance& replaced = *Scene().instances[1];
    EXPECT_EQ(Order(), "a,b,c");
    EXPECT_NE(replaced.element, v[0]->element);
    EXPECT_EQ(replaced.element->typeCode, ElementType::kShape);
    EXPECT_FLOAT_EQ(replaced.cxform.alphaMul, 0.5f);
    EXPECT_EQ(replaced.actionScript, "trace(1);");
    EXPECT_EQ(Manager().GetCommandType(Manager().GetCurrent()), 210);
    // The 100 x 50 shape at (400, 0) is covered by the 200-twip picture scaled to 100.
    EXPECT_NEAR(replaced.matrix.scaleX, 0.5, 1e-4);
    const CElementRect& b = replaced.element->bounds;
    // The old shape starts at 400 and is 100 wide, so its centre, and that of the picture, is at
    // 450.
    EXPECT_NEAR((b.left + b.right) / 2.0 * replaced.matrix.scaleX + replaced.matrix.translateX, 450, 1);
    EXPECT_TRUE(sink.messages.empty());
}

// Five attempts, each refused for a reason of its own; the history and the scene are compared
// once, after the last.
TEST_F(InsertTest, SomeSelectionsAreNotReplaced) {
    std::vector<CInstance*> v = AddInstances({"a", "b"});
    const std::string png = Png("picture.png", 10, 10);
    const std::size_t steps = HistorySize();
    ReplaceSelectionWithFile(png);  // nothing selected
    Select({v[0], v[1]});
    ReplaceSelectionWithFile(png);  // two selected
    Select({v[0]});
    ReplaceSelectionWithFile(WriteText("notes.txt", "text"));  // neither image nor library file
    // The extension is accepted here, so it is the content that stops the replacement.
    ReplaceSelectionWithFile(WriteText("bad.png", "not a picture"));
    // Set last, because a locked instance would also hide the reasons tested before it.
    v[0]->locked = 1;
    ReplaceSelectionWithFile(png);
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_EQ(Order(), "a,b");
    // Comparing the pointer shows that the instance was not swapped for another of the same name,
    // which the order of names alone would not reveal.
    EXPECT_EQ(Scene().instances[0].get(), v[0]);
}

}  // namespace
