/*
 * Builds small documents in memory for export tests and records what an export reports. SetUp
 * registers the sink, the pane and a dialog factory as global hooks pointing into the fixture,
 * then opens a new document; TearDown takes those hooks back. The New... helpers make elements and
 * pass them through Keep to the document's symbol library, Place puts them in a scene, and
 * AddEffect hangs an effect on a placement. A test then exports and reads sink_, pane_ and
 * events_. Order matters in two places: NewText makes the font that NewAnswerField uses, and
 * cancelAt_ must be set before the export creates its dialog.
 */
#pragma once
// A test environment for SWF export: a document with its movie, the object
// model and the effect pack reached through the build tree's registry, and
// recording stand-ins for the progress dialog, message boxes, questions and
// the Output pane.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Tessel/effects/build.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/compile/output_pane.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/wave_file.h"

namespace export_test {

namespace fs = std::filesystem;

inline const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");
inline const CLSID kMissingEffect = MakeGuid("{0F0E0D0C-0B0A-0908-0706-050403020100}");

// Records every message and question; answers questions with a fixed choice.
class RecordingSink : public IMessageSink, public IQuestionSink {
public:
    // The lock allows reports from a thread other than the test's. Tests read the vectors
    // directly, without the lock, so they should do so only after the export has returned.
    void ShowMessage(const std::string& text, MessageBoxType type) override {
        std::lock_guard lock(mutex);
        messages.push_back(text);
        types.push_back(type);
    }
    bool AskYesNo(const std::string& text, MessageBoxType type, bool) override {
        std::lock_guard lock(mutex);
        questions.push_back(text);
        // Messages and questions share this list, so its indexes match neither list once both
        // kinds occur: one message followed by one question leaves two types but one entry in each
        // text list.
        types.push_back(type);
        return answer;
    }
    std::mutex mutex;
    // Set this before the export to choose the reply; every question gets the same one.
    bool answer = true;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<MessageBoxType> types;
};

class RecordingPane : public IOutputPane {
public:
    void ShowBar(int code) override {
        std::lock_guard lock(mutex);
        shown.push_back(code);
    }
    void ClearAll() override {
        std::lock_guard lock(mutex);
        text.clear();
        // Counting the clears lets a test tell a pane that was emptied from one that was never
        // written to.
        ++clears;
    }
    void Print(const std::string& line) override {
        std::lock_guard lock(mutex);
        // Nothing is put between calls, so two lines run together unless the printed text brings
        // its own line break.
        text += line;
    }
    std::mutex mutex;
    std::string text;
    std::vector<int> shown;
    int clears = 0;
};

// A progress dialog that records what the worker tells it, in order, and
// can press Cancel when a chosen report arrives.
class RecordingDialog : public CWaitingProgressDialog {
public:
    RecordingDialog(std::string title, std::string text) : CWaitingProgressDialog(std::move(title), std::move(text)) {}
    void SetText(const std::string& text) override {
        // The base class is updated before the event is recorded, so when the event triggers
        // Cancel the dialog already holds the new state. SetPercent and SetCancelFlag keep the
        // same order.
        CWaitingProgressDialog::SetText(text);
        Record("text " + text);
    }
    void SetPercent(int percent) override {
        CWaitingProgressDialog::SetPercent(percent);
        // Only the record is capped, the base gets the raw value: a report of 120 is logged as
        // "100". A cancelAt for a percentage is therefore the bare number, such as "50".
        Record(std::to_string(std::min(percent, 100)));
    }
    void SetCancelFlag(std::atomic<bool>* flag) override {
        CWaitingProgressDialog::SetCancelFlag(flag);
        Record(flag ? "cancel on" : "cancel off");
    }
    void PostEndDialog(int result) override {
        // Recorded before the base ends the dialog, the reverse of the setters, so the event is
        // already in the log when the ending is posted.
        Record("end " + std::to_string(result));
        CWaitingProgressDialog::PostEndDialog(result);
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_eventMutex);
        return m_events;
    }
    // Cancel is pressed when this event is recorded (once).
    std::string cancelAt;
    // Also receives every event, to be read after the dialog is gone.
    std::vector<std::string>* log = nullptr;

private:
    // Stores the event in the dialog's own list and in the outside log, then presses Cancel if it
    // is the awaited one. The comparison is on the whole text, so "text Saving" does not match
    // "Saving".
    void Record(const std::string& event) {
        bool press = false;
        {
            std::lock_guard lock(m_eventMutex);
            m_events.push_back(event);
            if (log) log->push_back(event);
            if (!cancelAt.empty() && event == cancelAt) {
                // Clearing the trigger makes the press happen once, even if the same event is
                // reported again.
                cancelAt.clear();
                press = true;
            }
        }
        // Pressed after the lock is released: std::mutex is not recursive, so an event recorded
        // from within PressCancel would otherwise deadlock.
        if (press) PressCancel();
    }
    std::mutex m_eventMutex;
    std::vector<std::string> m_events;
};

// ASSERT_EQ leaves only this helper when it fails; the calling test is marked failed but runs on.
inline void SetInt(ITSL_Parameters* parameters, const char* key, int value) {
    CComVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    CComBSTR name(key);
    ASSERT_EQ(parameters->SetValue(name.Get(), v), S_OK);
}

// A mono 16-bit WAV file of one second of a 440 Hz tone at 11025 Hz.
inline std::vector<std::uint8_t> MakeWave() {
    const int rate = 11025;
    std::vector<std::int16_t> samples(rate);
    // The peak of 8000 stays well inside the 16-bit range of 32767. At 440 Hz one wave takes about
    // 25 samples.
    for (int i = 0; i < rate; ++i) samples[i] = static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate));
    return test_support::MakePcmWave(samples, rate);
}

// The document fixture.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized tests have names like "Name/0"; the slash would otherwise make a nested
        // folder.
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id keeps test processes running at the same time out of each other's files.
        folder_ = fs::temp_directory_path() / ("tessel-export-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The registry is chosen before COM starts and before any object is created, so that class
        // lookups go to the build tree's entries.
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        GetAppProfile().SetPath(folder_ / "profile.ini");
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
        SetMessageSink(&sink_);
        SetOutputPane(&pane_);
        SetProgressDialogFactory([this](void*, const std::string& title, const std::string& text) {
            auto dialog = std::make_unique<RecordingDialog>(title, text);
            // Copied when the dialog is created, so changing cancelAt_ later does not reach a
            // dialog that is already open.
            dialog->cancelAt = cancelAt_;
            // Each dialog appends to the same vector and nothing here empties it: after two
            // exports in one test it holds the events of both, in order.
            dialog->log = &events_;
            titles_.push_back(title + "|" + text);
            return std::unique_ptr<CDlgProgress>(std::move(dialog));
        });
        InstallEffectBuilder();
        doc_ = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        // The stage is measured in pixels while elements are placed in twips, 20 to a pixel: 200 x
        // 100 here is 4000 x 2000 twips.
        movie_->width = 200;
        movie_->height = 100;
        movie_->frameRate = 12.0f;
        SetDocumentSymbolLibrary(doc_->GetSymbolLibrary());
    }
    void TearDown() override {
        // The document goes first, while COM is still running, because its effects hold COM
        // objects that must be released before CoUninitialize.
        doc_.reset();
        SetEffectBuildHook(nullptr);
        // The factory captured this fixture, and the sink and pane are its members, so all three
        // hooks must be gone before the fixture is destroyed.
        SetProgressDialogFactory(nullptr);
        SetOutputPane(nullptr);
        SetMessageSink(nullptr);
        CoFreeUnusedLibraries();
        CoUninitialize();
        CSerializeContext::FreeInstance();
        SetRegistryFile({});
        // Setting the variable to any value, even an empty one, keeps the folder for inspection.
        if (!std::getenv("TESSEL_KEEP_SWF")) fs::remove_all(folder_);
    }

    CSymbolLibrary& Symbols() { return *doc_->GetSymbolLibrary(); }
    // The index is not checked. After a test clears the scenes, even the default 0 needs an
    // AddScene first.
    CScene& Scene(int index = 0) { return *movie_->scenes[static_cast<std::size_t>(index)]; }
    // The reference stays valid when further scenes are added, since the vector holds pointers to
    // the scenes. The length is left to the caller, through totalFrames.
    CScene& AddScene(const std::string& name) {
        movie_->scenes.push_back(std::make_unique<CScene>(movie_));
        movie_->scenes.back()->name = name;
        return *movie_->scenes.back();
    }
    // Gives up ownership with release() and registers the element in the symbol library; callers
    // get a borrowed pointer and must not delete it. The name is set first, so the element is
    // already named when the library receives it.
    template <class T>
    T* Keep(std::unique_ptr<T> element, const std::string& name) {
        element->name = name;
        T* raw = element.release();
        Symbols().AddRef(raw);
        return raw;
    }
    // A 200 x 100 twips red box.
    CShapeElement* NewShape(const std::string& name) {
        auto shape = std::make_unique<CShapeElement>();
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        fill->color = CRGBA(255, 0, 0);
        shape->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->hasFillStyle1 = 1;
        // Fill indexes in shape records count from 1, with 0 meaning no fill, so this selects
        // fillStyles[0].
        move->fillStyle1 = 1;
        shape->records.push_back(std::move(move));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(200, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, 100));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-200, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -100));
        // Written by hand to match the four edges, which add up to zero and close the outline;
        // change both together.
        shape->bounds = {0, 0, 200, 100};
        return Keep(std::move(shape), name);
    }
    // A clip whose timeline places the element for the frames.
    CMovieClipElement* NewClip(const std::string& name, CElement* content, int frames) {
        auto clip = std::make_unique<CMovieClipElement>();
        auto layer = std::make_unique<CLayer>("Layer 1");
        auto key = std::make_unique<CKeyFrame>(0, static_cast<std::uint16_t>(frames));
        // Null content gives a clip with an empty key frame, useful for a clip that only carries
        // scripts.
        if (content) key->AddPlacement(content, CMatrix(), CCxform(), 0, nullptr);
        layer->InsertKeyFrame(std::move(key), 0, false);
        clip->timeline->AddLayer(std::move(layer));
        return Keep(std::move(clip), name);
    }
    // A static text of the letters in DejaVu Sans.
    CTextElement* NewText(const std::string& name, const std::u16string& letters) {
        // The font is made once and shared by all texts of the test, so their letters gather in a
        // single font.
        if (!font_) font_ = Keep(std::make_unique<CFontElement>("DejaVu Sans", false, false), "DejaVu Sans");
        auto text = std::make_unique<CTextElement>();
        for (char16_t code : letters) {
            auto c = std::make_unique<CTextChar>();
            c->code = code;
            c->font = font_;
            c->height = 400;
            // The size is read before the letter is added, so letters start at 0, 300, 600 and so
            // on: "WORD" ends with its D at 900.
            c->x = 300 * static_cast<int>(text->chars.size());
            text->chars.push_back(std::move(c));
        }
        return Keep(std::move(text), name);
    }
    // A button whose four states show the element.
    CButtonElement* NewButton(const std::string& name, CElement* content) {
        CButtonElement* button = Keep(std::make_unique<CButtonElement>(), name);
        auto layer = std::make_unique<CLayer>("Layer 1");
        // One key frame spans all four frames, so every state looks the same.
        auto key = std::make_unique<CKeyFrame>(0, 4);
        key->AddPlacement(content, CMatrix(), CCxform(), 0, nullptr);
        layer->InsertKeyFrame(std::move(key), 0, false);
        button->timeline->AddLayer(std::move(layer));
        return button;
    }
    // A clip exported as "greeter" with the class Greeter, whose file (a
    // static greet) is on the movie's class path.
    CMovieClipElement* NewGreeterClass(CElement* content) {
        CMovieClipElement* greeter = NewClip("greeter", content, 1);
        greeter->linkageKind = 1;
        greeter->exportInFirstFrame = true;
        greeter->linkageIdentifier = "greeter";
        greeter->className = "Greeter";
        // The temporary stream closes at the end of this statement, so the source is completely
        // written before any export looks for it. The file name must match the class name for the
        // compiler to find it.
        std::ofstream(folder_ / "Greeter.as")
            << "class Greeter extends MovieClip {\n"
               "    static function greet(who:String):String { return \"hello \" + who; }\n"
               "}\n";
        // Replaces the whole class path rather than adding to it.
        movie_->classPath = {folder_.string()};
        return greeter;
    }
    // An input field of 2000 x 400 twips in the text font (made by NewText
    // first), holding "42" in the variable "answer", its digits embedded.
    CTextElement* NewAnswerField(const std::string& name) {
        auto field = std::make_unique<CTextElement>();
        field->textKind = 2;
        field->bounds = {0, 0, 2000, 400};
        field->editText.flags = CEditTextRecord::kHasText | CEditTextRecord::kBorder | CEditTextRecord::kHasFont |
                                CEditTextRecord::kUseOutlines;
        field->embedChars = std::make_unique<CEmbedCharSet>();
        // Outlined fields draw from embedded glyphs, so digits typed later need them too, not just
        // those of "42". With a text "Hi" in the same font that makes 10 + 2 = 12 glyphs.
        field->embedChars->extraChars = {u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};
        field->editText.font = font_;
        field->editText.height = 300;
        field->editText.variableName = u"answer";
        field->editText.initialText = u"42";
        return Keep(std::move(field), name);
    }
    // A 1000 x 1000 twips square filled with the image (clipped, 20 twips a
    // pixel).
    CShapeElement* NewPicture(const std::string& name, CElement* image) {
        auto frame = std::make_unique<CShapeElement>();
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kClippedBitmap);
        fill->bitmap = image;
        // One image pixel covers 20 twips, which is one stage pixel, so the 1000 twips of a side
        // span 50 pixels of the image.
        fill->bitmapMatrix = CMatrix(20, 20, 0, 0, 0, 0);
        frame->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->hasFillStyle1 = 1;
        move->fillStyle1 = 1;
        frame->records.push_back(std::move(move));
        frame->records.push_back(std::make_unique<CStraightEdgeRecord>(1000, 0));
        frame->records.push_back(std::make_unique<CStraightEdgeRecord>(0, 1000));
        frame->records.push_back(std::make_unique<CStraightEdgeRecord>(-1000, 0));
        frame->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -1000));
        frame->bounds = {0, 0, 1000, 1000};
        return Keep(std::move(frame), name);
    }
    CSoundElement* NewSound(const std::string& name) {
        auto sound = std::make_unique<CSoundElement>();
        const std::vector<std::uint8_t> wave = MakeWave();
        auto bytes = std::make_unique<std::uint8_t[]>(wave.size());
        std::copy(wave.begin(), wave.end(), bytes.get());
        // EXPECT is used because ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(sound->SetSoundData(std::move(bytes), static_cast<std::int32_t>(wave.size())));
        return Keep(std::move(sound), name);
    }
    // Takes the base class so that both scenes and background scenes can be filled. The position
    // is in twips with no scaling or rotation, and the returned reference lasts until the scene
    // drops the instance.
    CInstance& Place(CSceneBase& scene, CElement* element, const std::string& name = {}, int x = 0, int y = 0) {
        scene.instances.push_back(std::make_unique<CInstance>(element, CMatrix(1, 1, 0, 0, x, y), CCxform()));
        scene.instances.back()->name = name;
        return *scene.instances.back();
    }
    // Start and length count frames of the scene. Effects are kept in the order they are added,
    // and the returned reference lets a test adjust the new one's parameters.
    CEffectInstance& AddEffect(CInstance& instance, const CLSID& clsid, int start, int length) {
        auto effect = std::make_unique<CEffectInstance>(clsid);
        effect->start = start;
        effect->length = length;
        effect->name = "effect";
        instance.effects.push_back(std::move(effect));
        return *instance.effects.back();
    }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    fs::path folder_;
    RecordingSink sink_;
    RecordingPane pane_;
    std::unique_ptr<CTesselDoc> doc_;
    // Borrowed from doc_, and invalid once TearDown has reset the document.
    CMovie* movie_ = nullptr;
    // Null until the first NewText.
    CFontElement* font_ = nullptr;
    // Set before an export: the dialog presses Cancel at this event.
    std::string cancelAt_;
    // What the last export's dialog was told.
    std::vector<std::string> events_;
    // One "title|text" entry for each dialog created, so its size also tells how many were opened.
    std::vector<std::string> titles_;
};

}  // namespace export_test
