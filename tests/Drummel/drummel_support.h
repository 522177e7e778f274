#pragma once
// Fixtures of the wizard library's tests: the object model in this
// process, a folder of the test's own for templates and library files,
// objects built through the object model, and a recording automation
// object that answers every call with success (or a chosen failure).

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Drummel/generation.h"
#include "Drummel/library_object.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/navigation_templates.h"
#include "TesselCom/application.h"
#include "TesselCom/support.h"
#include "platform/com/object.h"

namespace drummel_test {

namespace fs = std::filesystem;

// The folder exists from SetUp to TearDown only, so Path and the Write methods belong in between.
// The builders are static because RecordingApplication and free tests can use them without a
// fixture.
class DrummelTest : public TesselComTest {
public:
    // The base runs first, since the builders create objects through the object model that it
    // belongs to.
    void SetUp() override {
        TesselComTest::SetUp();
        // A random number in the name keeps test processes that run side by side out of each
        // other's files.
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("drummel-test-" + std::to_string(random()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Comes before the base teardown and the removal of the folder, so that no library object
        // kept from this test is met by the next one.
        drummel::ClearLibraryObjectCache();
        // With an error code remove_all does not throw, so a file that cannot be deleted neither
        // fails the test nor keeps the base teardown from running.
        std::error_code error;
        fs::remove_all(folder_, error);
        TesselComTest::TearDown();
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // The object as a library file of the folder.
    std::string WriteLibrary(IUnknown* object, const std::string& name) {
        // The info is required by the call but not used here. A failed write is reported with the
        // file's name, and the path is returned all the same, because EXPECT does not leave the
        // method.
        CElementFileInfo info;
        EXPECT_EQ(WriteObjectFile(object, folder_ / name, info), S_OK) << name;
        return Path(name);
    }
    // A file of the folder with the text.
    std::string WriteFile(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the path is returned. Binary mode keeps line ends as given.
        std::ofstream(folder_ / name, std::ios::binary) << text;
        return Path(name);
    }
    // The shipped first style's button (1000 x 400 twips about its origin).
    static ComPtr<ITSL_Button> Button(const std::string& caption = "Home") {
        // A copy, so that changing the caption leaves the shipped style alone. front() needs at
        // least one shipped style.
        NavigationTemplateStyle style = ShippedNavigationStyles().front();
        style.caption = caption;
        ComPtr<ITSL_Button> button;
        EXPECT_EQ(MakeNavigationButton(style, button.Receive()), S_OK);
        return button;
    }
    // A static text whose paragraphs hold these runs.
    static ComPtr<ITSL_StaticText> Text(const std::vector<std::vector<std::string>>& paragraphs) {
        // One inner vector makes one paragraph, and each of its strings one run: {{"a", "b"},
        // {"c"}} gives two paragraphs with two runs and one, which Captions reads back as "a",
        // "b", "c".
        auto text = Create<ITSL_StaticText>(CLSID_TSL_StaticText);
        ComPtr<ITSL_ParagraphList> list;
        // The paragraphs are added straight to the list handed out here and nothing is set back on
        // the text, so the code counts on this being the text's own list. The run list below is
        // used in the same way.
        text->GetParagraphs(list.Receive());
        for (const auto& runs : paragraphs) {
            auto paragraph = Create<ITSL_Paragraph>(CLSID_TSL_Paragraph);
            ComPtr<ITSL_TextRunList> runList;
            paragraph->GetRuns(runList.Receive());
            for (const std::string& letters : runs) {
                auto run = Create<ITSL_TextRun>(CLSID_TSL_TextRun);
                CComBSTR value{std::string_view(letters)};
                run->SetText(value.Get());
                runList->Add(run.Get());
            }
            list->Add(paragraph.Get());
        }
        return text;
    }
    // A button or clip whose one key frame places the objects.
    template <class I>
    static ComPtr<I> Holding(REFCLSID clsid, std::initializer_list<IUnknown*> objects) {
        auto holder = Create<I>(clsid);
        ComPtr<ITSL_Timeline> timeline;
        holder->GetTimeline(timeline.Receive());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        ComPtr<ITSL_Layer> layer;
        CComBSTR name("Layer");
        layers->Add(1, name.Get(), layer.Receive());
        ComPtr<ITSL_FrameList> frames;
        layer->GetFrames(frames.Receive());
        ComPtr<ITSL_Frame> frame;
        frames->Add(2, 1, frame.Receive());
        ComPtr<ITSL_InstanceList> instances;
        frame->GetInstances(instances.Receive());
        for (IUnknown* object : objects) {
            // Callers pass plain IUnknown pointers so that one list can mix texts, buttons and
            // clips; the instance list wants ITSL_Object.
            ComPtr<ITSL_Object> typed;
            object->QueryInterface(ITSL_Object::iid, typed.ReceiveVoid());
            EXPECT_EQ(instances->Add(typed.Get(), nullptr, nullptr, nullptr), S_OK);
        }
        // Called once, after the last object is placed, so that it sees the finished frame.
        holder->Update();
        return holder;
    }
    // Every run text of every static text reachable in the object, in order.
    static std::vector<std::string> Captions(ITSL_Object* object);

protected:
    // Empty until SetUp.
    fs::path folder_;
};

// Chooses by the object's type: a text is a leaf that gives its runs, a button or clip is searched
// through layers, frames and instances with a recursive call for each child, and any other kind
// gives an empty list. A clip holding Button("Home") and then Text({{"a", "b"}}) gives "Home",
// "a", "b".
inline std::vector<std::string> DrummelTest::Captions(ITSL_Object* object) {
    std::vector<std::string> found;
    LONG kind = 0;
    object->GetType(&kind);
    if (kind == TSL_TYPE_TEXT) {
        ComPtr<ITSL_StaticText> text;
        // Static and edit texts share one type number, so the interface query tells them apart. An
        // edit text has no runs to read and gives a single entry marked "edit:", as in "edit:Name"
        // for the initial text Name.
        if (FAILED(object->QueryInterface(ITSL_StaticText::iid, text.ReceiveVoid()))) {
            ComPtr<ITSL_EditText> edit;
            object->QueryInterface(ITSL_EditText::iid, edit.ReceiveVoid());
            CComBSTR initial;
            if (edit) edit->GetInitialText(initial.Receive());
            found.push_back("edit:" + initial.ToAnsi());
            return found;
        }
        ComPtr<ITSL_ParagraphList> paragraphs;
        text->GetParagraphs(paragraphs.Receive());
        LONG count = 0;
        paragraphs->GetCount(&count);
        // The collections count from 1, so the loops run up to and including the count.
        for (LONG p = 1; p <= count; ++p) {
            ComPtr<ITSL_Paragraph> paragraph;
            paragraphs->GetItem(p, paragraph.Receive());
            ComPtr<ITSL_TextRunList> runs;
            paragraph->GetRuns(runs.Receive());
            LONG runCount = 0;
            runs->GetCount(&runCount);
            for (LONG r = 1; r <= runCount; ++r) {
                ComPtr<ITSL_TextRun> run;
                runs->GetItem(r, run.Receive());
                CComBSTR letters;
                run->GetText(letters.Receive());
                found.push_back(letters.ToAnsi());
            }
        }
        return found;
    }
    // Filled by whichever branch fits; from there on buttons and clips are walked by the same
    // code.
    ComPtr<ITSL_Timeline> timeline;
    if (kind == TSL_TYPE_BUTTON) {
        ComPtr<ITSL_Button> button;
        object->QueryInterface(ITSL_Button::iid, button.ReceiveVoid());
        button->GetTimeline(timeline.Receive());
    } else if (kind == TSL_TYPE_MOVIECLIP) {
        ComPtr<ITSL_MovieClip> clip;
        object->QueryInterface(ITSL_MovieClip::iid, clip.ReceiveVoid());
        clip->GetTimeline(timeline.Receive());
    } else {
        return found;
    }
    ComPtr<ITSL_LayerList> layers;
    timeline->GetLayers(layers.Receive());
    LONG layerCount = 0;
    layers->GetCount(&layerCount);
    for (LONG l = 1; l <= layerCount; ++l) {
        ComPtr<ITSL_Layer> layer;
        layers->GetItem(l, layer.Receive());
        ComPtr<ITSL_FrameList> frames;
        layer->GetFrames(frames.Receive());
        ComPtr<IUnknown> enumerator;
        // Frames are walked with an enumerator and not by index like the other lists. It arrives
        // as IUnknown and has to be asked for IEnumVARIANT.
        frames->GetEnumerator(enumerator.Receive());
        ComPtr<IEnumVARIANT> items;
        enumerator->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid());
        VARIANT item;
        VariantInit(&item);
        // Next gives S_FALSE once no item is left, which ends the loop. Without an enumerator the
        // layer adds nothing.
        while (items && items->Next(1, &item, nullptr) == S_OK) {
            ComPtr<ITSL_Frame> frame;
            // The query takes a reference of its own, so the frame outlives the VariantClear that
            // follows. Clearing on every round releases the item's reference before Next fills the
            // variant again.
            item.pdispVal->QueryInterface(ITSL_Frame::iid, frame.ReceiveVoid());
            VariantClear(&item);
            ComPtr<ITSL_InstanceList> instances;
            frame->GetInstances(instances.Receive());
            LONG count = 0;
            instances->GetCount(&count);
            for (LONG i = 1; i <= count; ++i) {
                ComPtr<ITSL_Instance> instance;
                instances->GetItem(i, instance.Receive());
                ComPtr<ITSL_Object> child;
                instance->GetObject(child.Receive());
                // An object placed twice is listed twice, once for each instance.
                for (std::string& text : Captions(child.Get())) found.push_back(std::move(text));
            }
        }
    }
    return found;
}

// The automation object as a wizard sees it: every call is recorded as a
// line of text and succeeds, except CreateInstance when told to fail.
class RecordingApplication : public ComObject<ITSL_Application> {
public:
    RecordingApplication() : ComObject(nullptr) {}
    // One line for each call in the order they came: the method's name, then those arguments that
    // the tests look at.
    std::vector<std::string> calls;
    // Only a failure code has an effect; any success code lets CreateInstance go on and return
    // S_OK.
    HRESULT createResult = S_OK;
    // The last position handed out, so the first instance gets 1. Clearing the calls does not
    // reset it: a second bar of three buttons gets 4 to 6.
    LONG nextPosition = 0;

    HRESULT AddScene(LONG position, BSTR name) override {
        return Record("AddScene " + std::to_string(position) + " " + BstrToAnsi(name));
    }
    HRESULT DeleteScene() override { return Record("DeleteScene"); }
    HRESULT SetCurScene(LONG position) override { return Record("SetCurScene " + std::to_string(position)); }
    // The line holds the six matrix elements, the captions in brackets and a mark when no colour
    // transform came, for example "CreateInstance 1 0 0 1 600 300 [Home]". Without a matrix the
    // six numbers are 0.
    HRESULT CreateInstance(ITSL_Object* object, ITSL_Matrix* matrix, ITSL_ColorTransform* cxform,
                           LONG* position) override {
        double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
        if (matrix) matrix->GetElements(&a, &b, &c, &d, &tx, &ty);
        std::string text = "CreateInstance";
        for (double v : {a, b, c, d, tx, ty}) {
            // %g writes at most six significant digits and drops trailing zeros, so 600.0 reads
            // "600" and the number always fits the buffer.
            char number[32];
            std::snprintf(number, sizeof number, " %g", v);
            text += number;
        }
        if (object)
            for (const std::string& caption : DrummelTest::Captions(object)) text += " [" + caption + "]";
        if (!cxform) text += " no-cxform";
        // Recorded before the result is decided, so a refused placement still shows as the last
        // call. It uses up no position.
        calls.push_back(text);
        if (FAILED(createResult)) return createResult;
        *position = ++nextPosition;
        return S_OK;
    }
    HRESULT Select(LONG position, VARIANT_BOOL append) override {
        return Record("Select " + std::to_string(position) + (append ? " append" : ""));
    }
    // The getters here only record the call: they return S_OK and leave the output arguments as
    // the caller set them.
    HRESULT GetMovieSize(LONG*, LONG*) override { return Record("GetMovieSize"); }
    HRESULT SetMovieSize(LONG width, LONG height) override {
        return Record("SetMovieSize " + std::to_string(width) + " " + std::to_string(height));
    }
    HRESULT GetViewSize(LONG*, LONG*) override { return Record("GetViewSize"); }
    HRESULT ViewToCanvas(LONG*, LONG*) override { return Record("ViewToCanvas"); }
    HRESULT CenterMovie() override { return Record("CenterMovie"); }
    HRESULT AddEffect(LONG, BSTR, LONG, LONG, ITSL_Parameters*) override { return Record("AddEffect"); }
    HRESULT AddEffectByClsid(LONG, GUID, LONG, LONG, ITSL_Parameters*) override { return Record("AddEffectByClsid"); }
    HRESULT LoadObjectFromFile(BSTR, ITSL_Object**) override { return Record("LoadObjectFromFile"); }
    // The bitmap is stored bottom row first, so row 0 of a picture 10 high starts at index 9 *
    // width. Painting stops at the right and bottom edges; without a target or its bits the call
    // is only recorded.
    HRESULT Draw(ITSL_Object*, HDC target, LONG x, LONG y, LONG cx, LONG cy, LONG time) override {
        // Paints the rectangle black, so that a test sees where it went.
        if (target && target->bits)
            for (LONG row = y; row < y + cy && row < target->height; ++row)
                for (LONG column = x; column < x + cx && column < target->width; ++column)
                    target->bits[(target->height - 1 - row) * target->width + column] = 0xFF000000u;
        return Record("Draw " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) + " " +
                      std::to_string(cy) + " " + std::to_string(time));
    }
    HRESULT ExportMovie(BSTR, VARIANT_BOOL) override { return Record("ExportMovie"); }
    HRESULT Group() override { return Record("Group"); }
    HRESULT Ungroup() override { return Record("Ungroup"); }
    HRESULT BringForward() override { return Record("BringForward"); }
    HRESULT BringToFront() override { return Record("BringToFront"); }
    HRESULT SendBackward() override { return Record("SendBackward"); }
    HRESULT SendToBack() override { return Record("SendToBack"); }
    HRESULT AddSceneSound(ITSL_Sound*, LONG, LONG*) override { return Record("AddSceneSound"); }
    HRESULT DeleteSceneSound(LONG) override { return Record("DeleteSceneSound"); }
    HRESULT SetMovieSound(ITSL_Sound*, BSTR, VARIANT_BOOL, LONG) override { return Record("SetMovieSound"); }
    HRESULT get_hWnd(LONG*) override { return Record("get_hWnd"); }
    HRESULT get_BgColor(LONG*) override { return Record("get_BgColor"); }
    HRESULT put_BgColor(LONG) override { return Record("put_BgColor"); }
    HRESULT get_FrameRate(double*) override { return Record("get_FrameRate"); }
    // %g makes 24.0 read "24", where std::to_string would give "24.000000".
    HRESULT put_FrameRate(double rate) override {
        char number[32];
        std::snprintf(number, sizeof number, "%g", rate);
        return Record(std::string("put_FrameRate ") + number);
    }
    HRESULT get_TotalScenes(LONG*) override { return Record("get_TotalScenes"); }
    HRESULT get_EnterSceneActionScript(BSTR*) override { return Record("get_EnterSceneActionScript"); }
    HRESULT put_EnterSceneActionScript(BSTR) override { return Record("put_EnterSceneActionScript"); }
    HRESULT get_ExitSceneActionScript(BSTR*) override { return Record("get_ExitSceneActionScript"); }
    HRESULT put_ExitSceneActionScript(BSTR) override { return Record("put_ExitSceneActionScript"); }
    HRESULT get_InstanceActionScript(BSTR*) override { return Record("get_InstanceActionScript"); }
    // The text goes into scripts and only the name into calls, which keeps the expected call lists
    // free of long scripts with line breaks.
    HRESULT put_InstanceActionScript(BSTR script) override {
        scripts.push_back(BstrToAnsi(script));
        return Record("put_InstanceActionScript");
    }
    HRESULT get_InstanceName(BSTR*) override { return Record("get_InstanceName"); }
    HRESULT put_InstanceName(BSTR) override { return Record("put_InstanceName"); }
    HRESULT get_SceneName(BSTR*) override { return Record("get_SceneName"); }
    HRESULT put_SceneName(BSTR) override { return Record("put_SceneName"); }
    HRESULT get_EffectCommonParameters(ITSL_Parameters**) override { return Record("get_EffectCommonParameters"); }
    HRESULT put_EffectCommonParameters(ITSL_Parameters*) override { return Record("put_EffectCommonParameters"); }
    HRESULT get_InstanceMask(VARIANT_BOOL*) override { return Record("get_InstanceMask"); }
    HRESULT put_InstanceMask(VARIANT_BOOL) override { return Record("put_InstanceMask"); }
    HRESULT get_TemplatePara(ITSL_TemplateParameters**) override { return Record("get_TemplatePara"); }
    HRESULT put_TemplatePara(ITSL_TemplateParameters*) override { return Record("put_TemplatePara"); }
    HRESULT put_Background(int) override { return Record("put_Background"); }

    // The entry at an index belongs to the put_InstanceActionScript call of the same rank in
    // calls.
    std::vector<std::string> scripts;

private:
    HRESULT Record(std::string text) {
        calls.push_back(std::move(text));
        return S_OK;
    }
};

// The generation's reports as lines; a step can set the cancel flag.
class RecordingLog : public drummel::IGenerationLog {
public:
    // Each report begins with a word for its kind: "line", "step", "range" or "error".
    std::vector<std::string> lines;
    // Not owned, and may be null; it must point to the same int that the generator reads.
    int* cancel = nullptr;
    int cancelAtStep = -1;  // the step (from 1) after which the flag is set
    void LogLine(const std::string& text) override { lines.push_back("line " + text); }
    void Step(bool succeeded) override {
        lines.push_back(succeeded ? "step 1" : "step 0");
        // Steps are counted only while a flag is attached, failed ones included. The flag is set
        // at the moment the count equals cancelAtStep; the default of -1 is never reached.
        if (cancel && ++steps_ == cancelAtStep) *cancel = 1;
    }
    void SetRange(int steps) override { lines.push_back("range " + std::to_string(steps)); }
    void ShowError(const std::string& text) override { lines.push_back("error " + text); }

private:
    // Runs on over several generations with the same log; clearing the lines does not reset it.
    int steps_ = 0;
};

}  // namespace drummel_test
