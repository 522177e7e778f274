// The Advanced sheet, its text dialog and Edit Shape sheet, the Replace
// dialog and the component Parameters page over a real document, offscreen.
#include <gtest/gtest.h>

// Before Qt: the document fixture's helpers use names Qt defines as macros.
#include "Tessel/editing/commands/edit_support.h"

#include "Tessel/ui/templates/template_sheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/components/component_params_command.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/ui/controls/color_combo.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/key_notify_edit.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/templates/component_param_page.h"
#include "Tessel/ui/templates/dlg_replace_resource.h"

namespace {

using edit_test::EditTest;
using edit_test::Translation;

// Built on first use and kept until the process ends, since Qt allows one application object at a
// time. argc, name and argv are static because QApplication holds on to references to them for its
// whole life; locals would dangle once this function returned.
QApplication& App() {
    static int argc = 1;
    static char name[] = "template_sheet_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Stands in for the message box: ShowMessage keeps the text and drops the box type, so no modal
// window blocks a test and the wording can be compared afterwards.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Adds to the document fixture a recording message sink and short builders for elements, layers
// and shapes. The builders register what they create with the document's symbols, while placing it
// on a key frame or on the stage is mostly left to the test. LinedShape is the exception and also
// places its shape.
class SheetTest : public EditTest {
protected:
    // The application has to exist before a widget is constructed, so App() comes first. The sink
    // is installed last, once the base fixture is up.
    void SetUp() override {
        App();
        EditTest::SetUp();
        SetMessageSink(&sink);
    }
    // The sink is a member of this fixture, so the global pointer to it is cleared before anything
    // is torn down. Left set, it would point at a destroyed object after the test.
    void TearDown() override {
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }
    // The 400 passed as the text size is in twentieths: the text dialog shows it as 20. release()
    // gives up the unique_ptr's hold before the raw pointer is registered, so the element outlives
    // this function.
    CTextElement* Text(const std::u16string& text, std::uint32_t color = 0x0000FF) {
        auto element = MakeSampleText(text, CTextFormat("Arial", 400, color, 0, 0, 0, 0, "", ""));
        CRichTextElement* raw = element.release();
        Symbols().AddRef(raw);
        return raw;
    }
    // A sound with a name and no audio data, which is enough for the page's list and for
    // replacement. The id is assigned before the element is registered, the same order as in Add.
    CElement* Sound(const std::string& name) {
        auto* sound = new CSoundElement;
        sound->name = name;
        Symbols().AssignElementId(sound);
        Symbols().AddRef(sound);
        return sound;
    }
    // Returns the pointer it was given, so a test can create, register and keep an element in one
    // expression.
    template <class T>
    T* Add(T* element) {
        Symbols().AssignElementId(element);
        Symbols().AddRef(element);
        return element;
    }
    // A new CLayer already holds key frame 0, so the loop starts at 1: with keys = 3 it inserts
    // frames 1 and 2, giving indices 0 to 2.
    static CLayer* Layer(CTimeline* timeline, int keys) {
        CLayer* layer = timeline->AddLayer(std::make_unique<CLayer>("Layer", 1));
        for (int i = 1; i < keys; ++i) layer->InsertKeyFrame(std::make_unique<CKeyFrame>(i, 1), i, false);
        return layer;
    }
    // No bounds check: index must be below the number of key frames the layer was built with.
    static CKeyFrame& Key(CLayer* layer, int index) { return *layer->keyFrames[std::size_t(index)]; }
    // Number of steps in the undo history, as an int so that it compares with plain literals. The
    // tests use it to show that an open sheet works on the document without recording steps.
    int HistorySize() { return int(Manager().GetHistory().size()); }
    // A rectangle with a line style (and a second, green, fill style) on
    // the stage.
    CShapeElement* LinedShape(bool secondFill) {
        CShapeElement* shape = NewShape(100);
        if (secondFill) {
            shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
            shape->fillStyles.back()->color = CRGBA(20, 200, 20);
        }
        // Width is in twentieths of a pixel, so 20 is a line one pixel wide. Alpha is set to 255
        // to make the line opaque.
        auto line = std::make_unique<CLineStyle>();
        line->width = 20;
        line->color.a = 255;
        shape->lineStyles.push_back(std::move(line));
        // The shape's first record must be a style change, as the cast is unchecked. Line style
        // numbers count from one: NewShape brings no line style, so the one just added is number
        // 1.
        static_cast<CStyleChangeRecord*>(shape->records.front().get())->hasLineStyle = 1;
        static_cast<CStyleChangeRecord*>(shape->records.front().get())->lineStyle = 1;
        // The outline was built before the line style existed. It is dropped and built again so
        // that what is drawn and measured matches the edited records, and this happens before the
        // shape goes on the stage.
        FreeElementOutline(shape);
        EnsureElementOutline(shape);
        AddInstance(shape, 0);
        RefreshCurrentScene(false);
        return shape;
    }

    // Google Test builds a new fixture object for each test, so the list of messages starts empty
    // every time.
    RecordingSink sink;
};

// A clip holding one text (twice) and a shape: the sheet shows the Text and
// Shape tabs; Edit Text's change is one step on OK.
TEST_F(SheetTest, EditTextKeptOnOkIsOneUndoStep) {
    auto* clip = Add(new CMovieClipElement);
    CLayer* layer = Layer(clip->GetTimeline(), 2);
    CTextElement* text = Text(u"Hello");
    // The two placements of the same text start at different positions, which lets the test tell
    // an offset added to each from a position written to both.
    CPlacement* a = Key(layer, 0).AddPlacement(text, Translation(100, 100), CCxform(), 0, nullptr);
    CPlacement* b = Key(layer, 1).AddPlacement(text, Translation(0, 0), CCxform(), 0, nullptr);
    Key(layer, 0).AddPlacement(NewShape(100), CMatrix(), CCxform(), 0, nullptr);
    CInstance* instance = AddInstance(clip, 0);
    RefreshCurrentScene(false);
    // Baseline bytes of the document. Undo has to bring back exactly these, not merely a similar
    // state.
    const edit_test::Streams saved = Snapshot();

    {
        CEditMCSheet sheet(instance);
        ASSERT_EQ(sheet.GetTabs()->count(), 2);
        EXPECT_EQ(sheet.GetTabs()->tabText(0), "Text");
        // One element gets one entry however often it is placed, and frames are numbered from one:
        // key frames 0 and 1 read as "Frames 1, 2".
        EXPECT_EQ(sheet.GetTextPage()->GetList()->item(0)->text(), "Unnamed Text 1 (Frames 1, 2)");
        EXPECT_EQ(sheet.GetShapePage()->GetList()->item(0)->text(), "Unnamed Shape 2 (Frames 1)");
        {
            // The dialog gets both placements of the text, so each edit is applied to a and b
            // together. It sits in its own scope so that it is gone before the sheet closes.
            CEditMCEditTextDialog dialog({a, b}, text);
            EXPECT_EQ(dialog.GetTextEdit()->text(), "Hello");
            EXPECT_EQ(dialog.GetSize()->value(), 20);
            dialog.GetOffsetX()->setValue(3);
            dialog.GetOffsetY()->setValue(-2);
            // Every rebuild replaces the previous one: one live command.
            ASSERT_NE(dialog.GetLiveCommand(), nullptr);
            // Offsets are typed in pixels and stored in twentieths: 3 becomes 60 and -2 becomes
            // -40. Placement a goes from (100, 100) to (160, 60), and b from y = 0 to -40.
            EXPECT_EQ(a->GetFrame(0)->matrix.translateX, 160);
            EXPECT_EQ(a->GetFrame(0)->matrix.translateY, 60);
            EXPECT_EQ(b->GetFrame(0)->matrix.translateY, -40);
            dialog.GetTextEdit()->setText("Bye");
            // setText clears Qt's modified flag, so the flag is set by hand to make the text look
            // typed before it is committed.
            dialog.GetTextEdit()->setModified(true);
            dialog.GetTextEdit()->Commit();
            // The text is read through the placement and not through `text`, because the edit
            // gives the placement a different element, as the check after the dialog shows.
            EXPECT_EQ(ReadTemplateTextFields(*static_cast<CTextElement*>(a->GetElement())).text, "Bye");
            // Still 160, not 220: the rebuild for the new text starts from the original position
            // and does not add the offset of 60 a second time.
            EXPECT_EQ(a->GetFrame(0)->matrix.translateX, 160);
            EXPECT_EQ(HistorySize(), 0);
            // Hands the dialog's edits to the page while the dialog is still alive. They stay
            // applied to the document, but become an undo step only when the sheet is accepted.
            sheet.GetTextPage()->TakeDialogResult(dialog, true);
        }
        EXPECT_NE(a->GetElement(), text);
        EXPECT_EQ(HistorySize(), 0);
        // Closing with Accepted is what turns the collected edits into a history entry; just
        // before it the history is still empty.
        sheet.done(QDialog::Accepted);
    }
    ASSERT_EQ(HistorySize(), 1);
    EXPECT_EQ(Manager().GetCommandType(Manager().GetHistory().begin()), 504);
    const edit_test::Streams after = Snapshot();
    EXPECT_NE(after, saved);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Snapshot(), saved);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Snapshot(), after);
}

// Cancel after edits on every page leaves the saved bytes and the history.
TEST_F(SheetTest, CancelAfterEditsOnEveryPageChangesNothing) {
    // A new button comes with a layer that already has its state key frames, so none are inserted
    // here. Index 0 is listed as Up and index 2 as Down.
    auto* button = Add(new CButtonElement);
    CLayer* states = button->timeline->layers[0].get();
    CTextElement* text = Text(u"Go");
    CPlacement* label = Key(states, 0).AddPlacement(text, CMatrix(), CCxform(), 0, nullptr);
    CShapeElement* shape = NewShape(100);
    Key(states, 1).AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);
    // Both states share one sound element through separate sound infos. That is why the list shows
    // a single entry naming two states.
    CElement* click = Sound("Click");
    Key(states, 0).sound = std::make_unique<CSoundInfo>(click);
    Key(states, 2).sound = std::make_unique<CSoundInfo>(click);
    CInstance* instance = AddInstance(button, 0);
    RefreshCurrentScene(false);
    const edit_test::Streams saved = Snapshot();
    {
        CEditMCSheet sheet(instance);
        ASSERT_EQ(sheet.GetTabs()->count(), 3);
        CEditMCEditTextDialog dialog({label}, text);
        dialog.GetTextEdit()->setText("Stop");
        dialog.GetTextEdit()->setModified(true);
        dialog.GetTextEdit()->Commit();
        sheet.GetTextPage()->TakeDialogResult(dialog, true);
        // ReplaceWith takes either a document element or a file path. An element is given here, so
        // the path stays empty.
        sheet.GetShapePage()->ReplaceWith(NewShape(40), {});
        CEditMCSoundPage* sounds = sheet.GetSoundPage();
        EXPECT_EQ(sounds->GetList()->item(0)->text(), "Click (Up, Down)");
        // One call swaps the sound in both states, which the entry's label and the info on state 2
        // confirm.
        sounds->ReplaceWith(Sound("Ding"), {});
        EXPECT_EQ(sounds->GetList()->item(0)->text(), "Ding (Up, Down)");
        EXPECT_EQ(Key(states, 2).sound->sound->name, "Ding");
        // Guards the final comparison: the edits really were in the document, so finding the saved
        // bytes after Cancel means they were taken back and not that nothing had happened.
        EXPECT_NE(Snapshot(), saved);
        sheet.done(QDialog::Rejected);
    }
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(HistorySize(), 0);
}

// Walks the selection through removals from the list S0, S1, S2. Removing row 1 leaves S0, S2 with
// row 1 now on S2; removing that falls back to row 0; removing the last entry empties the list and
// disables the page's buttons.
TEST_F(SheetTest, SoundPageRemovalSelectsTheNextEntry) {
    auto* clip = Add(new CMovieClipElement);
    CLayer* layer = Layer(clip->GetTimeline(), 3);
    for (int i = 0; i < 3; ++i) Key(layer, i).sound = std::make_unique<CSoundInfo>(Sound("S" + std::to_string(i)));
    CInstance* instance = AddInstance(clip, 0);
    CEditMCSheet sheet(instance);
    CEditMCSoundPage* page = sheet.GetSoundPage();
    ASSERT_EQ(page->GetList()->count(), 3);
    // A file that does not import says so and changes nothing; a document
    // element that is not a sound changes nothing.
    page->ReplaceWith(nullptr, (Folder() / "missing.wav").string());
    page->ReplaceWith(nullptr, Folder().string());
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Failed to import this file.", "Failed to import this file."}));
    page->ReplaceWith(NewShape(10), {});
    // Neither the two failed imports nor the shape put a command into the session, so its sound
    // slot is still null.
    EXPECT_EQ(sheet.Session().Get(CTemplateSession::kSound), nullptr);
    page->GetList()->setCurrentRow(1);
    page->OnRemoveSound();
    ASSERT_EQ(page->GetList()->count(), 2);
    EXPECT_EQ(page->GetList()->currentRow(), 1);
    EXPECT_EQ(page->GetList()->item(1)->text(), "S2 (Frames 3)");
    // Removal clears the sound pointer and leaves the key frame's sound info in place, so code
    // that reads an info must expect a null sound.
    EXPECT_EQ(Key(layer, 1).sound->sound, nullptr);
    // The removal is one composite of type-119 commands in the page's step.
    EXPECT_EQ(sheet.Session().Get(CTemplateSession::kSound)->GetChildren().size(), 1u);
    // Row 1 was the last row, so there is no next entry and the selection moves up to row 0.
    page->OnRemoveSound();
    EXPECT_EQ(page->GetList()->currentRow(), 0);
    page->OnRemoveSound();
    EXPECT_EQ(page->GetList()->count(), 0);
    for (int id : {1511, 1448, 1449}) EXPECT_FALSE(page->GetButton(id)->isEnabled()) << id;
    sheet.done(QDialog::Rejected);
    // Cancel takes back all three removals, including the one made on the last remaining entry.
    EXPECT_EQ(Key(layer, 2).sound->sound->name, "S2");
}

// Shape replacement by a non-shape document element or a file that is no
// shape library file changes nothing; by a shape, every placement at once.
TEST_F(SheetTest, ReplaceShapeOnlyTakesShapes) {
    auto* clip = Add(new CMovieClipElement);
    CLayer* layer = Layer(clip->GetTimeline(), 3);
    CShapeElement* shape = NewShape(100);
    // The same shape sits on three key frames, so one list entry stands for three placements.
    for (int i = 0; i < 3; ++i) Key(layer, i).AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);
    CInstance* instance = AddInstance(clip, 0);
    RefreshCurrentScene(false);
    const edit_test::Streams saved = Snapshot();
    CEditMCSheet sheet(instance);
    CEditMCShapePage* page = sheet.GetShapePage();
    page->ReplaceWith(Text(u"not a shape"), {});
    page->ReplaceWith(nullptr, (Folder() / "missing.zvs").string());
    page->ReplaceWith(nullptr, (Folder() / "picture.png").string());
    // The session slot stays null after the three refused calls, so accepting now would have no
    // shape edit to record.
    EXPECT_EQ(sheet.Session().Get(CTemplateSession::kShape), nullptr);
    CShapeElement* star = NewShape(30, 30, false);
    // The name shows up in the list label. Without one the entry would read as an "Unnamed Shape",
    // as in the text test.
    star->name = "Star";
    page->ReplaceWith(star, {});
    // A single ReplaceWith call reaches the placements on all three key frames, although the call
    // names no frame.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Key(layer, i).placements[0]->GetElement(), star);
    EXPECT_EQ(page->GetList()->item(0)->text(), "Star (Frames 1, 2, 3)");
    sheet.done(QDialog::Rejected);
    EXPECT_EQ(Key(layer, 2).placements[0]->GetElement(), shape);
    EXPECT_EQ(Snapshot(), saved);
}

// The Edit Shape sheet keeps one live command per entry and leaves the
// history alone while open; OK gives one composite, Cancel nothing.
TEST_F(SheetTest, EditShapeSheetKeepsOneLiveCommandPerEntry) {
    // NewShape has a fill and no line style, so the sheet builds a fill page and leaves the line
    // page null. Callers must check for null before using either page.
    CShapeElement* shape = NewShape(100);
    AddInstance(shape, 0);
    RefreshCurrentScene(false);
    const edit_test::Streams saved = Snapshot();
    {
        CEditMCShapeSheet sheet(shape);
        ASSERT_EQ(sheet.GetLinePage(), nullptr);
        ASSERT_NE(sheet.GetFillPage(), nullptr);
        CEditShapeFillPage2* fill = sheet.GetFillPage();
        for (std::uint32_t color : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u, 0x654321u}) {
            // SetColor changes the button alone. The notify call is what tells the page that a
            // colour was picked and makes it rebuild the live command.
            fill->GetColorButton()->SetColor(color, 255);
            fill->GetColorButton()->notify(kColorButtonPicked);
        }
        // Five picks leave one command, because each pick takes back the one before it. Undo
        // therefore returns to the original colour, not to the fourth pick.
        EXPECT_EQ(fill->LiveCommands().size(), 1u);
        EXPECT_EQ(HistorySize(), 0);
        EXPECT_NE(Snapshot(), saved);
        sheet.done(QDialog::Rejected);
        // After Cancel there is nothing to hand over, so callers must be ready for a null result.
        EXPECT_EQ(sheet.TakeResult(), nullptr);
    }
    EXPECT_EQ(Snapshot(), saved);
    CEditMCShapeSheet sheet(shape);
    sheet.GetFillPage()->GetColorButton()->SetColor(0x00FF00, 255);
    sheet.GetFillPage()->GetColorButton()->notify(kColorButtonPicked);
    const edit_test::Streams edited = Snapshot();
    sheet.done(QDialog::Accepted);
    // The sheet does not record its own result: the caller receives the composite, owns it and
    // decides what to do with it. It is already executed, so the document keeps the edited bytes
    // and Unexecute can be called directly.
    std::unique_ptr<CCompositeCommand> result = sheet.TakeResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Snapshot(), edited);
    ASSERT_TRUE(result->Unexecute());
    EXPECT_EQ(Snapshot(), saved);
}

// Two images imported for bitmap fills are one composite of two additions;
// Cancel takes both back.
TEST_F(SheetTest, EditShapeImportsAreOneComposite) {
    CShapeElement* shape = NewShape(100);
    AddInstance(shape, 0);
    RefreshCurrentScene(false);
    const edit_test::Streams saved = Snapshot();
    std::vector<std::string> files;
    for (const char* name : {"a.png", "b.png"}) {
        // A small real PNG is written into the test's folder, because the import reads from disk.
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        files.push_back((Folder() / name).string());
        ASSERT_TRUE(image.save(QString::fromStdString(files.back())));
    }
    CEditMCShapeSheet sheet(shape);
    CEditShapeFillPage2* fill = sheet.GetFillPage();
    for (const std::string& file : files) EXPECT_TRUE(fill->ImportImage(file));
    // A file that cannot be read returns false and adds no child, so the composite still holds two
    // additions after three attempts.
    EXPECT_FALSE(fill->ImportImage((Folder() / "missing.png").string()));
    ASSERT_NE(fill->Imports(), nullptr);
    EXPECT_EQ(fill->Imports()->GetChildren().size(), 2u);
    EXPECT_EQ(HistorySize(), 0);
    sheet.done(QDialog::Rejected);
    EXPECT_EQ(Snapshot(), saved);
}

// The sheet's fill page is the panel's: a gradient stop edit and a bitmap
// fill moved through the fill transform show at once, leave the history
// alone, and settle into one composite on OK (undo and redo give back the
// bytes) or nothing on Cancel.
TEST_F(SheetTest, EditShapeGradientAndBitmapTransformSettleAsOneStep) {
    CShapeElement* shape = NewShape(100);
    // The sheet has no lock state: a locked instance leaves it editable.
    AddInstance(shape, 0)->locked = 1;
    RefreshCurrentScene(false);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string file = (Folder() / "tile.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    const edit_test::Streams saved = Snapshot();
    // Setting the index from code does not raise Qt's activated signal, which marks a user's
    // choice, so the handler is called directly. The combo's index is the fill type constant
    // itself.
    auto chooseType = [](CEditShapeFillPage2* fill, int type) {
        fill->GetType()->setCurrentIndex(type);
        fill->OnFillTypeChanged();
    };
    // Sets the number and then emits the commit signal, as if the value had been typed and
    // confirmed. SetRealValue by itself only fills the field.
    auto commit = [](CNumberEdit* edit, double value) {
        edit->SetRealValue(value);
        emit edit->commitNotify();
    };
    // Each edit as the user makes it; `edited` is the document afterwards.
    const std::vector<std::pair<const char*, std::function<void(CEditShapeFillPage2*)>>> edits = {
        {"gradient stop",
         [&](CEditShapeFillPage2* fill) {
             chooseType(fill, kFillTypeLinear);
             auto* gradient = fill->Control<CStaticLinearGradientFill>(1180);
             // The sheet is never shown, so isVisible() would be false for every control.
             // isVisibleTo asks whether the control would appear if the page did.
             ASSERT_TRUE(gradient->isVisibleTo(fill));
             gradient->SelectStop(1);
             gradient->SetSelectedStopColor(CColor(0, 0, 255, 255));
             emit gradient->notify(0);
             // GetStyle returns a general style, so the cast doubles as a check that the fill
             // really became a gradient. An ASSERT inside this lambda leaves the lambda, not the
             // whole test.
             auto* style = dynamic_cast<CRenderGradientFill*>(fill->Editor().GetStyle(0));
             ASSERT_NE(style, nullptr);
             ASSERT_EQ(style->GetStops().size(), 2u);
             EXPECT_EQ(CColor(style->GetStops()[1].color), CColor(0, 0, 255, 255));
         }},
        {"bitmap transform",
         [&](CEditShapeFillPage2* fill) {
             // Replaces the file chooser with a fixed answer, so choosing the tiled type imports
             // an image without opening a dialog. It must be set before the type changes.
             fill->SetImageChooser([&] { return file; });
             chooseType(fill, kFillTypeTiled);
             ASSERT_NE(fill->Imports(), nullptr);
             ASSERT_EQ(fill->GetImages().size(), 1u);
             EXPECT_EQ(CFillStyleEditor::GetFillImage(fill->Editor().GetStyle(0)), fill->GetImages()[0]);
             commit(fill->Number(1183), 12);
             // 12 pixels are stored as 12 * 20 = 240 in the fill's matrix.
             EXPECT_EQ(fill->Editor().GetStyle(0)->GetMatrix().tx, 240);
         }},
    };
    // Each edit runs twice from the same starting bytes, first ending in Cancel and then in OK, so
    // the second run also shows that the first left nothing behind.
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit_test::Streams edited;
        {
            CEditMCShapeSheet sheet(shape);
            EXPECT_TRUE(sheet.GetFillPage()->GetType()->isEnabled());
            edit(sheet.GetFillPage());
            EXPECT_EQ(sheet.GetFillPage()->LiveCommands().size(), 1u);
            EXPECT_EQ(HistorySize(), 0);
            edited = Snapshot();
            EXPECT_NE(edited, saved);
            sheet.done(QDialog::Rejected);
            EXPECT_EQ(sheet.TakeResult(), nullptr);
        }
        EXPECT_EQ(Snapshot(), saved);
        EXPECT_EQ(HistorySize(), 0);
        // Again for OK (an import names its image anew: the bytes of this run).
        CEditMCShapeSheet sheet(shape);
        edit(sheet.GetFillPage());
        edited = Snapshot();
        sheet.done(QDialog::Accepted);
        std::unique_ptr<CCompositeCommand> result = sheet.TakeResult();
        ASSERT_NE(result, nullptr);
        // Even after OK the history is empty: the composite is returned to the caller instead of
        // being recorded by the sheet.
        EXPECT_EQ(HistorySize(), 0);
        EXPECT_EQ(Snapshot(), edited);
        ASSERT_TRUE(result->Unexecute());
        EXPECT_EQ(Snapshot(), saved);
        ASSERT_TRUE(result->Execute());
        EXPECT_EQ(Snapshot(), edited);
        // Puts the document back to `saved`, which the next edit in the table relies on as its
        // starting point.
        ASSERT_TRUE(result->Unexecute());
    }
}

// Deleting an image another shape fills with is refused with message 307;
// one only this fill uses goes, into the removals composite, the fill
// turning None, and Cancel brings both back.
TEST_F(SheetTest, EditShapeImageDeleteChecksOtherUses) {
    CShapeElement* first = NewShape(100);
    CShapeElement* second = NewShape(100);
    AddInstance(first, 0);
    AddInstance(second, 3000);
    RefreshCurrentScene(false);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string file = (Folder() / "shared.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    // Gives a shape a tiled fill from the same file and returns the accepted composite. The sheet
    // is gone by then, so the caller must keep the composite if it wants to undo the fill later.
    auto tile = [&](CShapeElement* shape) {
        CEditMCShapeSheet sheet(shape);
        CEditShapeFillPage2* fill = sheet.GetFillPage();
        fill->SetImageChooser([&] { return file; });
        fill->GetType()->setCurrentIndex(kFillTypeTiled);
        fill->OnFillTypeChanged();
        sheet.done(QDialog::Accepted);
        return sheet.TakeResult();
    };
    std::unique_ptr<CCompositeCommand> firstTiled = tile(first);
    ASSERT_NE(firstTiled, nullptr);
    std::unique_ptr<CCompositeCommand> secondTiled = tile(second);
    ASSERT_NE(secondTiled, nullptr);
    const std::vector<CElement*> images = CFillStyleEditor::ListImages(Symbols());
    // Both shapes imported the same file, yet the document lists one image: the second fill shares
    // the first one's. This sharing is what makes the delete below a conflict.
    ASSERT_EQ(images.size(), 1u);
    CElement* image = images.front();
    {
        CEditMCShapeSheet sheet(first);
        CEditShapeFillPage2* fill = sheet.GetFillPage();
        fill->OnDeleteImage();
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], "Can not delete this image because it is used by other symbol(s) as fill style.");
        EXPECT_TRUE(Symbols().Contains(image));
        EXPECT_EQ(fill->Removals(), nullptr);
        sheet.done(QDialog::Rejected);
    }
    // The refusal is removed from the list, so an empty list after the next delete means that no
    // new message was shown.
    sink.messages.clear();
    // The second shape gives the image up: the first may delete it.
    ASSERT_TRUE(secondTiled->Unexecute());
    const edit_test::Streams saved = Snapshot();
    {
        CEditMCShapeSheet sheet(first);
        CEditShapeFillPage2* fill = sheet.GetFillPage();
        fill->OnDeleteImage();
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_FALSE(Symbols().Contains(image));
        // The fill that used the image turns into None along with the delete, so it is not left
        // pointing at an element that has left the document.
        EXPECT_TRUE(IsNoneFill(fill->Editor().GetStyle(0)));
        ASSERT_NE(fill->Removals(), nullptr);
        EXPECT_EQ(fill->Removals()->GetChildren().size(), 1u);
        EXPECT_EQ(HistorySize(), 0);
        sheet.done(QDialog::Rejected);
    }
    EXPECT_TRUE(Symbols().Contains(image));
    EXPECT_EQ(Snapshot(), saved);
    // Undone last because it ran first: it holds the import that the second fill built upon.
    ASSERT_TRUE(firstTiled->Unexecute());
}

// Two fills and a line edited, then the first fill again: OK settles the
// three live commands into one composite whose undo gives back the shape's
// bytes; Cancel leaves nothing. Each style command keeps the records as they
// were before it ran, so the sheet takes them back newest first.
TEST_F(SheetTest, EditShapeTwoFillsAndALineAreOneComposite) {
    CShapeElement* shape = LinedShape(true);
    const edit_test::Streams saved = Snapshot();
    // Cancel runs first and must restore the shape, so the OK run starts from the same bytes and
    // can be compared with the same `saved`.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CEditMCShapeSheet sheet(shape);
        CEditShapeFillPage2* fill = sheet.GetFillPage();
        ASSERT_EQ(fill->GetList()->count(), 2);
        for (int entry : {0, 1}) {
            fill->GetList()->setCurrentRow(entry);
            fill->GetColorButton()->SetColor(entry ? 0x0000FF : 0x00FFFF, 255);
            fill->GetColorButton()->notify(kColorButtonPicked);
        }
        sheet.GetLinePage()->GetWidth()->SetRealValue(4);
        emit sheet.GetLinePage()->GetWidth()->commitNotify();
        // Fill 1 again, after the others ran: its command is replaced.
        fill->GetList()->setCurrentRow(0);
        fill->GetColorButton()->SetColor(0xFF00FF, 255);
        fill->GetColorButton()->notify(kColorButtonPicked);
        // Three picks were made but two commands remain, one per fill entry. The second pick on
        // fill 1 replaced its command, even though fill 2 and the line were edited in between.
        EXPECT_EQ(fill->LiveCommands().size(), 2u);
        EXPECT_EQ(sheet.GetLinePage()->LiveCommands().size(), 1u);
        const edit_test::Streams edited = Snapshot();
        sheet.done(ok ? QDialog::Accepted : QDialog::Rejected);
        std::unique_ptr<CCompositeCommand> result = sheet.TakeResult();
        EXPECT_EQ(HistorySize(), 0);
        if (!ok) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(Snapshot(), saved);
            continue;
        }
        ASSERT_NE(result, nullptr);
        // The result is nested: the outer composite has one child, itself a composite of the three
        // style commands, two fills and one line. The cast below relies on that layout.
        ASSERT_EQ(result->GetChildren().size(), 1u);
        EXPECT_EQ(static_cast<CCompositeCommand*>(result->GetChildren().front().get())->GetChildren().size(), 3u);
        EXPECT_EQ(Snapshot(), edited);
        ASSERT_TRUE(result->Unexecute());
        EXPECT_EQ(Snapshot(), saved);
    }
}

// A line width set to 2 and then to 3 ends as 3 * 20 = 60 in one command: the second commit
// replaces the first instead of stacking on it.
TEST_F(SheetTest, LineWidthEditsLeaveOneCommand) {
    CShapeElement* shape = LinedShape(false);
    CEditMCShapeSheet sheet(shape);
    ASSERT_NE(sheet.GetLinePage(), nullptr);
    EXPECT_EQ(sheet.GetTabs()->tabText(0), "Line");
    for (double width : {2.0, 3.0}) {
        sheet.GetLinePage()->GetWidth()->SetRealValue(width);
        emit sheet.GetLinePage()->GetWidth()->commitNotify();
    }
    ASSERT_EQ(sheet.GetLinePage()->LiveCommands().size(), 1u);
    CRenderLineStyle* line = sheet.GetLinePage()->Editor().GetStyle(0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetWidth(), 60);
    EXPECT_EQ(HistorySize(), 0);
    sheet.done(QDialog::Rejected);
}

// --- Replace dialog -------------------------------------------------------------

TEST_F(SheetTest, ReplaceDialogPerKind) {
    // Each kind has a title and a profile section. Kinds 4 and 16 share both, so they also share
    // the remembered folder and dialog placement, while the other kinds are kept apart.
    struct Case {
        int kind;
        QString title;
        std::string section;
    } cases[] = {{1, "Select Image", "Resource\\ReplaceImage"},
                 {2, "Select Shape", "Resource\\ReplaceShape"},
                 {4, "Select Movie Clip", "Resource\\ReplaceButton"},
                 {16, "Select Movie Clip", "Resource\\ReplaceButton"},
                 {8, "Select Sound", "Resource\\ReplaceSound"}};
    for (const Case& c : cases) {
        CDlgReplaceResource dialog(c.kind);
        EXPECT_EQ(dialog.windowTitle(), c.title) << c.kind;
        EXPECT_EQ(dialog.GetProfileSection(), c.section) << c.kind;
    }
    EXPECT_EQ(GetReplaceResourceSettings(4).folder, GetReplaceResourceSettings(16).folder);
    // OK without a selection says so and stays open.
    CDlgReplaceResource dialog(8);
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetResult(), nullptr);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"You must select a resource."});
    dialog.reject();
    // The placement is kept for the kind and comes back with it.
    EXPECT_NE(GetAppProfile().GetProfileInt("Windows\\Resource\\ReplaceSound", "Right", -1), -1);
    {
        CDlgReplaceResource moved(8);
        // A size unlikely to be the default, so finding it again shows that it was restored.
        // Closing by reject is enough to save it.
        moved.setGeometry(40, 50, 500, 300);
        moved.reject();
    }
    CDlgReplaceResource again(8);
    // The size is already back after construction, before the dialog is shown.
    EXPECT_EQ(again.geometry().size(), QSize(500, 300));
    CDlgReplaceResource shapes(2);
    EXPECT_NE(shapes.geometry().size(), QSize(500, 300));
}

// Relies on a profile that holds no placement for kind 8 when the test starts; with one stored,
// the first dialog would go there and not over the frame.
TEST_F(SheetTest, ReplaceDialogOpensOverItsWindowUntilItHasAPlaceOfItsOwn) {
    QWidget frame;
    frame.setGeometry(300, 200, 900, 700);
    frame.show();
    // Compares the dialog's centre with the frame's outer rectangle, so the check does not depend
    // on the dialog's exact size or on how wide the window borders are.
    auto centreInFrame = [&](const QWidget& dialog) {
        return frame.frameGeometry().contains(dialog.frameGeometry().center());
    };
    {
        // Never placed before: over the window that opens it, not at the
        // screen's corner.
        CDlgReplaceResource dialog(8, &frame);
        dialog.show();
        // Lets pending show and move events run, so the position read next is the settled one.
        QCoreApplication::processEvents();
        EXPECT_TRUE(centreInFrame(dialog)) << "the dialog opens at " << dialog.x() << ", " << dialog.y();
        // (20, 30) lies outside the frame, which starts at (300, 200). Finding the second dialog
        // there cannot be the result of centring it over the frame again.
        dialog.move(20, 30);
        dialog.reject();
    }
    // Placed once, it comes back where it was left.
    CDlgReplaceResource again(8, &frame);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.pos(), QPoint(20, 30));
    again.reject();
}

// --- key-notifying edit ----------------------------------------------------------

TEST_F(SheetTest, EnterInAKeyNotifyingEditDoesNotCloseTheDialog) {
    QDialog dialog;
    auto* ok = new QPushButton("OK", &dialog);
    // With a default button, a Return that the edit let through would click OK and accept the
    // dialog. An Escape let through would reject it.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    // 77 is the control id that the edit passes back with every notification, letting one receiver
    // tell several edits apart.
    auto* edit = new CKeyNotifyEdit(&dialog, 77);
    std::vector<std::pair<int, int>> notes;
    QObject::connect(edit, &CKeyNotifyEdit::notify, [&](int id, int code) { notes.push_back({id, code}); });
    dialog.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    // Visibility is the check that covers both keys. A rejected dialog also has result 0, so the
    // result alone would not reveal an Escape that got through.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(edit->text().isEmpty());
    // Return arrives as code 0x1001 and Escape as 0x1002, once each and in the order they were
    // pressed.
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{77, 0x1001}, {77, 0x1002}}));
}

// --- component parameters ----------------------------------------------------------

class ParamsTest : public SheetTest {
protected:
    CInstance* Component(std::vector<CComponentParam> params) {
        auto* component = Add(new CComponentElement);
        component->params = std::move(params);
        CInstance* instance = AddInstance(component, 0);
        RefreshCurrentScene(false);
        return instance;
    }
    // The type is fixed to "string", as the kind of editor follows from `input`. A `reserve` of
    // "1" hides the parameter, and `enumText` is the comma-separated list of choices for a select.
    static CComponentParam Param(std::string name, std::string value, std::string input, std::string reserve = {},
                                 std::string enumText = {}) {
        CComponentParam p;
        p.name = std::move(name);
        p.value = std::move(value);
        p.type = "string";
        p.input = std::move(input);
        p.reserve = std::move(reserve);
        p.enumText = std::move(enumText);
        return p;
    }
    // Reads the element and not the page's editors, so it shows what was really written to the
    // document.
    std::vector<std::string> Values(CInstance* instance) {
        std::vector<std::string> out;
        for (const auto& p : static_cast<CComponentElement*>(instance->element)->params) out.push_back(p.value);
        return out;
    }
};

TEST_F(ParamsTest, HiddenParametersGetNoRowAndPassThrough) {
    CInstance* instance = Component({Param("A", "a", "edit"), Param("B", "b", "edit", "1"),
                                     Param("C", "y", "select", {}, "x,,y,z"), Param("Color", "0xff0000", "color")});
    CEditComponentParamPage page;
    page.Rebuild(instance);
    // Editors are numbered from one in parameter order, and a hidden parameter keeps its number: B
    // is 2 and has no editor, while C is still 3.
    ASSERT_NE(page.GetEditor(1), nullptr);
    EXPECT_EQ(page.GetEditor(2), nullptr);
    auto* select = qobject_cast<QComboBox*>(page.GetEditor(3));
    ASSERT_NE(select, nullptr);
    // "x,,y,z" gives three choices, because the empty part between the commas is skipped.
    EXPECT_EQ(select->count(), 3);
    EXPECT_EQ(select->currentText(), "y");
    EXPECT_EQ(page.GetEditor(1)->geometry().top(), 20);
    // Rows are 30 pixels apart and the hidden parameter takes none: A is at 20 and C directly
    // below it at 50, not at 80.
    EXPECT_EQ(page.GetEditor(3)->geometry().top(), 50);
    auto* colors = qobject_cast<CColorComboBox*>(page.GetEditor(4));
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(colors->currentText(), "Red");

    // Index 2 is "z". Changing the choice applies the whole page at once, and hidden B has to come
    // through with its value intact.
    select->setCurrentIndex(2);
    EXPECT_EQ(Values(instance), (std::vector<std::string>{"a", "b", "z", "0xff0000"}));
    ASSERT_EQ(HistorySize(), 1);
    // Undo fires "ModifyComponent": the page shows the old value again.
    ASSERT_TRUE(Manager().Undo());
    // The editor is fetched again from the page instead of reusing `select`, so the check does not
    // depend on the old widget surviving the refresh.
    EXPECT_EQ(qobject_cast<QComboBox*>(page.GetEditor(3))->currentText(), "y");
}

TEST_F(ParamsTest, CustomColourIsWrittenBackInLowerCase) {
    CInstance* instance = Component({Param("A", "a", "edit"), Param("Color", "0x123456", "color")});
    CEditComponentParamPage page;
    page.Rebuild(instance);
    auto* colors = qobject_cast<CColorComboBox*>(page.GetEditor(2));
    ASSERT_NE(colors, nullptr);
    // A colour that is not among the named entries selects "Custom...", and its value must survive
    // when another parameter is edited.
    EXPECT_EQ(colors->currentText(), "Custom...");
    auto* edit = qobject_cast<CSmartEdit*>(page.GetEditor(1));
    edit->setText("b");
    edit->setModified(true);
    edit->Commit();
    EXPECT_EQ(Values(instance), (std::vector<std::string>{"b", "0x123456"}));
    // The chooser's message and the combo's selection change both apply:
    // the second edit of the same values merges into the first step.
    page.Apply();
    EXPECT_EQ(HistorySize(), 1);
    // Save as default issues no command.
    const int steps = HistorySize();
    // The page gives its buttons their control ids as object names, which is how this one is
    // found.
    auto* save = page.findChild<QPushButton*>("8738");
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(HistorySize(), steps);
    // The profile stores the colour with red in the lowest byte: 0x123456 has red 12, green 34 and
    // blue 56, which gives 0x563412.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Component", "Default Color", -1), 0x563412);
}

TEST_F(ParamsTest, ColourValuesAndParameterOrder) {
    EXPECT_TRUE(IsColorParamInput("color"));
    // An empty input kind also counts as a colour, so a parameter that names no kind gets the
    // colour editor.
    EXPECT_TRUE(IsColorParamInput(""));
    for (const char* input : {"select", "edit", "prompt"}) EXPECT_FALSE(IsColorParamInput(input));
    // Parameter text puts red first, while the colour number keeps red in the lowest byte, so
    // converting swaps the outer bytes: "0xff0000" becomes 0x0000FF. The reverse conversion swaps
    // them back and writes six lower-case digits after "0x".
    EXPECT_EQ(ParamValueToColor("0xff0000"), 0x0000FFu);
    EXPECT_EQ(ColorToParamValue(0x563412), "0x123456");
    EXPECT_EQ(ColorToParamValue(0x0000FF), "0xff0000");
}

}  // namespace
