/*
 * Checks that objects survive saving and loading through streams and storages. Objects are built,
 * saved, loaded into fresh ones and compared by the bytes that both write, with some values read
 * back because equal bytes alone cannot show that a value was saved at all. Other tests feed Load
 * shortened or hand-built records and check, beyond the error code, that the stream position and
 * the object stay as they were. NestedRecord and NamedValuesRecord build such records for
 * parameter sets, and matching them against what the library itself writes ties them to the real
 * format.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <unistd.h>

#include "TesselCom/support.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"

namespace {

// The helpers return values, so they report with EXPECT: the ASSERT macros of GoogleTest contain a
// plain return and work only in functions returning void. A failure inside a helper is recorded
// and the helper carries on.
class Persist : public TesselComTest {
protected:
    // The record an object writes; two objects are equal when they write the
    // same bytes.
    static std::vector<std::uint8_t> Bytes(IUnknown* object) {
        // The object comes in as a plain IUnknown, so the helper serves each class that can be
        // saved. The stream is new on each call, which makes the result exactly one record.
        ComPtr<ITSL_PersistStream> persist;
        EXPECT_EQ(object->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid()), S_OK);
        auto stream = NewStream();
        EXPECT_EQ(persist->Save(stream.Get(), 0), S_OK);
        return Contents(stream.Get());
    }
    // Returns the whole stream from its first byte, wherever its position was, and leaves the
    // position at the end.
    static std::vector<std::uint8_t> Contents(IStream* stream) {
        ULARGE_INTEGER end;
        // An offset of zero from the end moves to the end, and the new position handed back is the
        // stream's length.
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_END, &end);
        Rewind(stream);
        std::vector<std::uint8_t> bytes(end.QuadPart);
        EXPECT_EQ(ReadExact(stream, bytes.data(), static_cast<ULONG>(bytes.size())), S_OK);
        return bytes;
    }
    static ComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
        auto stream = NewStream();
        EXPECT_EQ(WriteExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size())), S_OK);
        // Writing leaves the position behind the last byte, where a Load would find nothing to
        // read.
        Rewind(stream.Get());
        return stream;
    }
    // The instance lists take an ITSL_Object, while the tests hold shapes, texts and clips by
    // their own interfaces.
    static ComPtr<ITSL_Object> AsObject(IUnknown* object) {
        ComPtr<ITSL_Object> out;
        EXPECT_EQ(object->QueryInterface(ITSL_Object::iid, out.ReceiveVoid()), S_OK);
        return out;
    }

    // A movie clip with a shape (records, a gradient fill with its matrix, a
    // bitmap fill, a line style) placed twice, an inner clip, a static text,
    // a sound on a frame, actions, a path and a label.
    static ComPtr<ITSL_MovieClip> RichClip() {
        auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
        shape->SetName(CComBSTR("Star").Get());
        // The records, fills and lines are added to the lists the getters return, and nothing is
        // put back afterwards. The shape has to hand out its own lists for this to fill it.
        ComPtr<ITSL_ShapeRecordList> records;
        shape->GetRecords(records.Receive());
        auto change = Create<ITSL_StyleChangeRecord>(CLSID_TSL_StyleChangeRecord);
        change->PutMoveX(-20);
        change->PutMoveY(40);
        change->PutFillStyle0(1);
        // A style change can bring line styles of its own, so a list nested inside a record is
        // saved too, apart from the shape's list below.
        ComPtr<ITSL_LineStyleList> newLines;
        change->GetLineStyles(newLines.Receive());
        newLines->Add(Create<ITSL_LineStyle>(CLSID_TSL_LineStyle).Get());
        change->SetFlag(4, VARIANT_TRUE);
        records->Add(Query<ITSL_ShapeRecord>(change).Get());
        auto curve = Create<ITSL_CurvedEdgeRecord>(CLSID_TSL_CurvedEdgeRecord);
        curve->PutAnchorDx(30);
        curve->PutControlDy(-45);
        records->Add(Query<ITSL_ShapeRecord>(curve).Get());
        ComPtr<ITSL_FillStyleList> fills;
        shape->GetFillStyles(fills.Receive());
        auto gradient = Create<ITSL_LinearGradientFill>(CLSID_TSL_LinearGradientFill);
        ComPtr<ITSL_Matrix> gm;
        gradient->GetMatrix(gm.Receive());
        gm->SetElements(0.05, 0.01, -0.01, 0.05, 300, -200);
        ComPtr<ITSL_GradientList> stops;
        gradient->GetGradients(stops.Receive());
        stops->Add(0, 255, 255, 255, 255);
        stops->Add(255, 0, 0, 0, 64);
        fills->Add(Query<ITSL_FillStyle>(gradient).Get());
        auto bitmap = Create<ITSL_TiledBitmapFill>(CLSID_TSL_TiledBitmapFill);
        auto image = Create<ITSL_Image>(CLSID_TSL_Image);
        auto block = Create<ITSL_DataBlock>(CLSID_TSL_DataBlock);
        BYTE jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
        block->SetData(jpeg, 4);
        image->PutData(block.Get());
        bitmap->PutImage(image.Get());
        fills->Add(Query<ITSL_FillStyle>(bitmap).Get());
        ComPtr<ITSL_LineStyleList> lines;
        shape->GetLineStyles(lines.Receive());
        auto line = Create<ITSL_LineStyle>(CLSID_TSL_LineStyle);
        line->PutWidth(60);
        lines->Add(line.Get());
        // Comes after the last change to the shape's records and styles and before the shape is
        // placed, just as the clip's Update comes after its last change.
        shape->Update();

        auto text = Create<ITSL_StaticText>(CLSID_TSL_StaticText);
        ComPtr<ITSL_ParagraphList> paragraphs;
        text->GetParagraphs(paragraphs.Receive());
        auto paragraph = Create<ITSL_Paragraph>(CLSID_TSL_Paragraph);
        ComPtr<ITSL_TextRunList> runs;
        paragraph->GetRuns(runs.Receive());
        auto run = Create<ITSL_TextRun>(CLSID_TSL_TextRun);
        run->SetText(CComBSTR("Home").Get());
        run->SetUrl(CComBSTR("http://example.com/").Get());
        runs->Add(run.Get());
        paragraphs->Add(paragraph.Get());

        // Left empty, so the outer clip's record has to carry a complete movie clip without
        // content inside it.
        auto inner = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
        auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
        clip->SetName(CComBSTR("Menu").Get());
        ComPtr<ITSL_Timeline> timeline;
        clip->GetTimeline(timeline.Receive());
        ComPtr<ITSL_Actions> init;
        timeline->GetInitActions(init.Receive());
        init->SetSource(CComBSTR("trace(1);").Get());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        ComPtr<ITSL_Layer> layer;
        layers->Add(2, CComBSTR("Guide").Get(), layer.Receive());
        ComPtr<ITSL_PathList> paths;
        layer->GetPaths(paths.Receive());
        auto path = Create<ITSL_Path>(CLSID_TSL_Path);
        // Two dimensions of 3 elements each, both counted from 0: room for 9 doubles, or 72 bytes.
        // The six values copied below fill the first 48.
        SAFEARRAYBOUND bounds[2] = {{3, 0}, {3, 0}};
        SAFEARRAY* points = SafeArrayCreate(VT_R8, 2, bounds);
        double xy[] = {1, 2, 3, 4, 5, 6};
        std::memcpy(points->pvData, xy, sizeof xy);
        path->SetPoints(points);
        // SetPoints does not take over the array; the caller still owns it and frees it here.
        SafeArrayDestroy(points);
        paths->Add(path.Get());
        ComPtr<ITSL_FrameList> frames;
        layer->GetFrames(frames.Receive());
        ComPtr<ITSL_Frame> first, second;
        // The first key frame lasts 4 frames and covers 0 to 3, so the second one starts at frame
        // 4. That is the number ObjectAt is given later to reach it.
        frames->Add(4, 2, first.Receive());
        frames->Add(1, 1, second.Receive());
        first->SetLabel(CComBSTR("start").Get());
        first->PutSound(Create<ITSL_Sound>(CLSID_TSL_Sound).Get());
        ComPtr<ITSL_FrameSettings> settings;
        second->GetSettings(settings.Receive());
        settings->SetByte3(2);
        settings->SetValue5(-7);
        ComPtr<ITSL_InstanceList> instances;
        first->GetInstances(instances.Receive());
        auto m = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
        m->SetElements(1.5, 0, 0, 0.5, 33, 44);
        auto cx = Create<ITSL_ColorTransform>(CLSID_TSL_ColorTransform);
        cx->SetElement(4, 1, 0.25);
        ComPtr<ITSL_Instance> placed;
        // The one placement with a matrix and a colour transform; the others pass null for both
        // and also for the out pointer, as their instances are not needed again.
        instances->Add(AsObject(shape.Get()).Get(), m.Get(), cx.Get(), placed.Receive());
        placed->SetName(CComBSTR("star1").Get());
        ComPtr<ITSL_Actions> clipActions;
        placed->GetActions(clipActions.Receive());
        BYTE code[] = {0x96, 0x02, 0x00, 0x08};
        // The clip's init actions are given as source text and these as byte code, so the record
        // has to carry both forms.
        clipActions->PutByteCode(code, 4);
        instances->Add(AsObject(text.Get()).Get(), nullptr, nullptr, nullptr);
        instances->Add(AsObject(inner.Get()).Get(), nullptr, nullptr, nullptr);
        ComPtr<ITSL_InstanceList> later;
        second->GetInstances(later.Receive());
        // The same shape object as in the first key frame, not a copy. A record that wrote it
        // twice as separate shapes would load as two objects, which the sharing test would notice.
        later->Add(AsObject(shape.Get()).Get(), nullptr, nullptr, nullptr);
        clip->Update();
        return clip;
    }

    // Walks from the clip through its timeline, layer, key frame and instance to the placed
    // object. Layers and instances count from 1, but the key frame is found by frame number from
    // 0: frame 4 gives the second key frame of RichClip, and index 1 there is the shape.
    static ComPtr<ITSL_Object> ObjectAt(ITSL_MovieClip* clip, LONG frame, LONG index) {
        ComPtr<ITSL_Timeline> timeline;
        clip->GetTimeline(timeline.Receive());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        ComPtr<ITSL_Layer> layer;
        layers->GetItem(1, layer.Receive());
        ComPtr<ITSL_FrameList> frames;
        layer->GetFrames(frames.Receive());
        ComPtr<ITSL_Frame> key;
        EXPECT_EQ(frames->GetItem(frame, key.Receive()), S_OK);
        ComPtr<ITSL_InstanceList> instances;
        key->GetInstances(instances.Receive());
        ComPtr<ITSL_Instance> instance;
        EXPECT_EQ(instances->GetItem(index, instance.Receive()), S_OK);
        ComPtr<ITSL_Object> object;
        instance->GetObject(object.Receive());
        return object;
    }
};

TEST_F(Persist, ParametersWithValuesOfEveryKindLoadBackEqual) {
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    // Uses EXPECT and prints the name, so one refused value is reported and the rest are still
    // set.
    auto set = [&](const char* name, const VARIANT& value) {
        EXPECT_EQ(parameters->SetValue(CComBSTR(name).Get(), value), S_OK) << name;
    };
    set("Interval", CComVariant(LONG{3}));
    set("Speed", CComVariant(2.75));
    set("Flag", CComVariant(true));
    set("Title", CComVariant(std::string_view("Menü")));
    set("Empty", CComVariant());
    // A text value whose pointer is null. It must come back as a text with a null pointer and not
    // turn into an empty value or an allocated empty string.
    CComVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    set("NullText", nullText);
    CComVariant array;
    // The type is set together with the array because CComVariant looks at it to decide what to
    // free.
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 1, 3);
    // pvData counts from 0 whatever the lower bound is, so [2] is the third element, which has
    // index 3 in an array that starts at 1.
    static_cast<LONG*>(array.parray->pvData)[2] = 99;
    set("Array", array);
    auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    matrix->SetElements(0.5, 0.25, -0.25, 0.5, 120, -60);
    set("Path.Matrix", CComVariant(static_cast<IDispatch*>(matrix.Get())));
    auto fill = Create<ITSL_SolidFill>(CLSID_TSL_SolidFill);
    ComPtr<ITSL_Color> color;
    fill->GetColor(color.Receive());
    // The colour is changed through the object that the fill hands out and is not put back.
    color->SetColor(10, 20, 30, 40);
    set("Common.Fill", CComVariant(static_cast<IUnknown*>(fill.Get())));
    // An object value without an object, which differs from the empty value above: the type is
    // VT_UNKNOWN and the pointer is null.
    CComVariant nothing(static_cast<IUnknown*>(nullptr));
    set("Nothing", nothing);

    auto loaded = RoundTrip(parameters.Get(), CLSID_TSL_Parameters);
    ASSERT_TRUE(loaded);
    // Equal bytes prove that loading lost nothing that was saved. A value dropped while saving
    // would be missing from both sides, so selected values are read back below.
    EXPECT_EQ(Bytes(loaded.Get()), Bytes(parameters.Get()));

    CComVariant value;
    ASSERT_EQ(loaded->GetValue(CComBSTR("Path.Matrix").Get(), value.Receive()), S_OK);
    ASSERT_EQ(value.vt, VT_DISPATCH);
    ComPtr<ITSL_Matrix> m;
    ASSERT_EQ(value.pdispVal->QueryInterface(ITSL_Matrix::iid, m.ReceiveVoid()), S_OK);
    // The nested matrix must be a new object; the original's pointer here would mean that the set
    // was not rebuilt from the stream.
    EXPECT_NE(m.Get(), matrix.Get());
    double tx = 0;
    // Element 3, 1 is the fifth argument given to SetElements, 120.
    m->GetElement(3, 1, &tx);
    EXPECT_EQ(tx, 120);
    ASSERT_EQ(loaded->GetValue(CComBSTR("Title").Get(), value.Receive()), S_OK);
    EXPECT_EQ(BstrToAnsi(value.bstrVal), "Menü");
    ASSERT_EQ(loaded->GetValue(CComBSTR("NullText").Get(), value.Receive()), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(value.bstrVal, nullptr);
    ASSERT_EQ(loaded->GetValue(CComBSTR("Array").Get(), value.Receive()), S_OK);
    ASSERT_EQ(value.vt, VT_ARRAY | VT_I4);
    LONG lower = 0;
    // The lower bound of 1 has to be saved with the array, or the indexes would shift by one after
    // loading.
    SafeArrayGetLBound(value.parray, 1, &lower);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(static_cast<LONG*>(value.parray->pvData)[2], 99);
}

TEST_F(Persist, ValuesThatCannotBeSavedFailTheSave) {
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    // An object of another server.
    ComPtr<IUnknown> foreign;
    // The memory stream comes from the platform and not from this library. The cast works because
    // IStream derives from IUnknown alone, so both pointers have the same value.
    ASSERT_EQ(CreateMemoryStream(reinterpret_cast<IStream**>(foreign.Receive())), S_OK);
    parameters->SetValue(CComBSTR("Stream").Get(), CComVariant(foreign.Get()));
    auto persist = Query<ITSL_PersistStream>(parameters);
    auto stream = NewStream();
    // Setting the value is not what is tested; the check for objects that cannot be written is
    // expected when the set is saved.
    EXPECT_EQ(persist->Save(stream.Get(), 0), DISP_E_BADVARTYPE);
    // A failed save has to leave the position where it started, so that no part of a record stands
    // before whatever is written next.
    EXPECT_EQ(Position(stream.Get()), 0u);
}

TEST_F(Persist, ContentObjectsLoadBackEqualKeepingSharedObjectsShared) {
    auto clip = RichClip();
    auto loaded = RoundTrip(clip.Get(), CLSID_TSL_MovieClip);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Bytes(loaded.Get()), Bytes(clip.Get()));

    // The shape placed in both key frames is one object after loading too.
    auto a = ObjectAt(loaded.Get(), 0, 1);
    auto b = ObjectAt(loaded.Get(), 4, 1);
    EXPECT_EQ(a.Get(), b.Get());
    // Sharing is kept within the loaded clip, but it must not reach back to the clip that was
    // saved.
    EXPECT_NE(a.Get(), ObjectAt(clip.Get(), 0, 1).Get());
    LONG type = 0;
    a->GetType(&type);
    EXPECT_EQ(type, TSL_TYPE_SHAPE);
    // A width above 0 shows that the loaded clip really has content, which two equally empty
    // records would not reveal.
    ComPtr<ITSL_Rect> rect;
    loaded->GetRect(rect.Receive());
    double width = 0;
    rect->GetWidth(&width);
    EXPECT_GT(width, 0);

    // Each kind on its own.
    struct Kind {
        CLSID clsid;
        ComPtr<IUnknown> object;
    };
    // The video, edit text, button and template parameters are changed from their fresh state
    // first. A loader that skipped such a field would leave the default in place, and the bytes
    // would differ.
    auto video = Create<ITSL_Video>(CLSID_TSL_Video);
    video->PutWidth(64);
    BYTE frame[] = {5, 6, 7};
    video->AddFrame(frame, 3);
    auto edit = Create<ITSL_EditText>(CLSID_TSL_EditText);
    edit->SetVariableName(CComBSTR("score").Get());
    edit->SetBorder(VARIANT_TRUE);
    ComPtr<ITSL_ParagraphFormat> format;
    edit->GetFormat(format.Receive());
    format->SetAlignment(2);
    auto button = Create<ITSL_Button>(CLSID_TSL_Button);
    ComPtr<ITSL_Timeline> timeline;
    button->GetTimeline(timeline.Receive());
    ComPtr<ITSL_LayerList> layers;
    timeline->GetLayers(layers.Receive());
    // The null pointer says that the new layer is not wanted back.
    layers->Add(3, CComBSTR("Mask").Get(), nullptr);
    auto templateParameters = Create<ITSL_TemplateParameters>(CLSID_TSL_TemplateParameters);
    templateParameters->SetKind(1);
    Kind kinds[] = {
        {CLSID_TSL_Video, ComPtr<IUnknown>(video.Get())},
        {CLSID_TSL_EditText, ComPtr<IUnknown>(edit.Get())},
        {CLSID_TSL_Button, ComPtr<IUnknown>(button.Get())},
        {CLSID_TSL_TemplateParameters, ComPtr<IUnknown>(templateParameters.Get())},
        {CLSID_TSL_ColorTransform, Create<IUnknown>(CLSID_TSL_ColorTransform)},
        {CLSID_TSL_Rect, Create<IUnknown>(CLSID_TSL_Rect)},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(GuidToString(k.clsid));
        auto back = RoundTrip(k.object.Get(), k.clsid);
        ASSERT_TRUE(back);
        EXPECT_EQ(Bytes(back.Get()), Bytes(k.object.Get()));
    }
}

TEST_F(Persist, TwoObjectsBackToBackInOneStream) {
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    parameters->SetValue(CComBSTR("Order").Get(), CComVariant(LONG{6}));
    auto clip = RichClip();
    auto stream = NewStream();
    ASSERT_EQ(Query<ITSL_PersistStream>(parameters)->Save(stream.Get(), 0), S_OK);
    // The position after the first save is the exact boundary that the first load must stop at.
    ULONGLONG middle = Position(stream.Get());
    ASSERT_EQ(Query<ITSL_PersistStream>(clip)->Save(stream.Get(), 0), S_OK);
    ULONGLONG end = Position(stream.Get());
    // A byte behind both records. A loader that reads ahead has to move the stream back, otherwise
    // this byte could not be read right after the second load.
    BYTE tail = 0x5A;
    WriteExact(stream.Get(), &tail, 1);

    Rewind(stream.Get());
    auto p2 = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
    auto c2 = Create<ITSL_PersistStream>(CLSID_TSL_MovieClip);
    // Loaded in the order of saving: the second load starts wherever the first one stopped, so a
    // single byte too many or too few would spoil it.
    ASSERT_EQ(p2->Load(stream.Get(), nullptr), S_OK);
    EXPECT_EQ(Position(stream.Get()), middle);
    ASSERT_EQ(c2->Load(stream.Get(), nullptr), S_OK);
    EXPECT_EQ(Position(stream.Get()), end);
    BYTE after = 0;
    ASSERT_EQ(ReadExact(stream.Get(), &after, 1), S_OK);
    EXPECT_EQ(after, 0x5A);
    EXPECT_EQ(Bytes(p2.Get()), Bytes(parameters.Get()));
    EXPECT_EQ(Bytes(c2.Get()), Bytes(clip.Get()));
}

// Texts of every length around the reader's chunk sizes, in names and in
// values, and records of many entries whose reads cross chunks, each loaded
// from a stream that ends one byte after the record.
TEST_F(Persist, LongTextsAndRecordsAcrossChunksLoadBackEqual) {
    // Makes a text that depends on its length and salt and can be rebuilt for comparison. Units
    // run from 0x20AC to 0x21D7, far below the surrogates; with salt 0 the first two are 0x20AC
    // and 0x20B3. Salts that differ by less than 300 give different first units, so names and
    // values cannot be mistaken for one another.
    auto text = [](std::size_t length, char16_t salt) {
        std::u16string s(length, u'\0');
        // Units with both bytes set, so that a swapped byte order shows.
        for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<char16_t>(0x20AC + (i * 7 + salt) % 300);
        return s;
    };
    // Lengths count UTF-16 units, not bytes, and entries is the number of values in the set.
    struct Case {
        std::size_t nameLength, valueLength, entries;
    };
    // The lengths fall just below, on and just above 128 and 2048, with 0 as the empty text and
    // 5000 well beyond both. The two cases with many entries make reads cross chunk borders at
    // changing places within an entry.
    const Case cases[] = {
        {1, 0, 1},     {100, 1, 1},  {127, 128, 1}, {128, 129, 1},  {300, 2047, 1},
        {2048, 2049, 1}, {5000, 1, 1}, {1, 5000, 1}, {150, 150, 40}, {3, 700, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nameLength << " " << c.valueLength << " x" << c.entries);
        auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        for (std::size_t e = 0; e < c.entries; ++e) {
            std::u16string name = text(c.nameLength, static_cast<char16_t>(e));
            // Gives each entry a first unit of its own, 'A' for entry 0 up to 'h' for entry 39, so
            // the names differ by a plain first letter.
            name[0] = static_cast<char16_t>(u'A' + e);
            CComVariant value;
            value.vt = VT_BSTR;
            // The salt is one more than the name's, so a loader that returned the name as the
            // value would be noticed even when both have the same length. The variant owns the
            // allocated text and frees it at the end of the turn.
            value.bstrVal = AllocBstr(text(c.valueLength, static_cast<char16_t>(e + 1)));
            ASSERT_EQ(parameters->SetValue(CComBSTR(std::u16string_view(name)).Get(), value), S_OK);
        }
        auto stream = NewStream();
        ASSERT_EQ(Query<ITSL_PersistStream>(parameters)->Save(stream.Get(), 0), S_OK);
        // Taken before the extra byte is written, so it marks the end of the record and not of the
        // stream.
        const ULONGLONG end = Position(stream.Get());
        BYTE tail = 0x5A;
        WriteExact(stream.Get(), &tail, 1);
        Rewind(stream.Get());
        auto loaded = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
        ASSERT_EQ(loaded->Load(stream.Get(), nullptr), S_OK);
        EXPECT_EQ(Position(stream.Get()), end);
        EXPECT_EQ(Bytes(loaded.Get()), Bytes(parameters.Get()));
        // Rebuilds the name of entry 0 as the loop above made it: salt 0, then the first unit
        // replaced by 'A'. Its value was made with salt 1, which the last check of the turn uses.
        const std::u16string first = text(c.nameLength, 0);
        std::u16string key = first;
        key[0] = u'A';
        CComVariant value;
        const CComBSTR keyText{std::u16string_view(key)};
        ASSERT_EQ(Query<ITSL_Parameters>(loaded)->GetValue(keyText.Get(), value.Receive()), S_OK);
        ASSERT_EQ(value.vt, VT_BSTR);
        EXPECT_TRUE(BstrView(value.bstrVal) == text(c.valueLength, 1));
    }
}

TEST_F(Persist, StorageSaveRecordsTheClassAndLoadsBack) {
    // The process id keeps test runs going on at the same time in separate folders.
    auto folder = std::filesystem::temp_directory_path() / ("tesselcom-storage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto path = folder / "menu.zvm";
    auto clip = RichClip();
    {
        // The inner scope closes the storage before it is opened again below; it is created for
        // exclusive use, so a second open must wait until this one is released.
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage.Receive()),
                  S_OK);
        // OleSave stores the object's class id in the storage before it has the object save
        // itself, and ReadClassStg finds it there. FALSE says that this is not the storage the
        // object was loaded from.
        ASSERT_EQ(OleSave(Query<IPersistStorage>(clip).Get(), storage.Get(), FALSE), S_OK);
    }
    ComPtr<IStorage> storage;
    ASSERT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, storage.Receive()), S_OK);
    CLSID clsid{};
    ASSERT_EQ(ReadClassStg(storage.Get(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TSL_MovieClip);
    ComPtr<ITSL_Object> object;
    // Created from the class id found in the storage, as by a caller who knows nothing but the
    // file.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_Object::iid, object.ReceiveVoid()), S_OK);
    ASSERT_EQ(Query<IPersistStorage>(object)->Load(storage.Get()), S_OK);
    EXPECT_EQ(Bytes(object.Get()), Bytes(clip.Get()));

    // A parameter set through a storage too.
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    // The set holds an object, so a nested record goes through the storage as well.
    parameters->SetValue(CComBSTR("Path").Get(), CComVariant(static_cast<IDispatch*>(
                                                     Create<ITSL_Path>(CLSID_TSL_Path).Get())));
    // Closes the first file, and the pointer is then used for the second one.
    storage.Reset();
    {
        ComPtr<IStorage> second;
        ASSERT_EQ(StgCreateDocfile(folder / "p.zvd", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                   second.Receive()),
                  S_OK);
        ASSERT_EQ(OleSave(Query<IPersistStorage>(parameters).Get(), second.Get(), FALSE), S_OK);
    }
    ASSERT_EQ(StgOpenStorage(folder / "p.zvd", STGM_READ | STGM_SHARE_EXCLUSIVE, storage.Receive()), S_OK);
    auto loaded = Create<IPersistStorage>(CLSID_TSL_Parameters);
    ASSERT_EQ(loaded->Load(storage.Get()), S_OK);
    EXPECT_EQ(Bytes(loaded.Get()), Bytes(parameters.Get()));
    // The file is closed before its folder is removed.
    storage.Reset();
    std::filesystem::remove_all(folder);
}

TEST_F(Persist, EveryElementClassSavesIntoAndLoadsFromAStorage) {
    auto folder = std::filesystem::temp_directory_path() / ("tesselcom-elements-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The classes that answer ITSL_Object, and so have the name that is set and read back below.
    const CLSID classes[] = {CLSID_TSL_Image, CLSID_TSL_Sound, CLSID_TSL_Video, CLSID_TSL_Shape,
                             CLSID_TSL_StaticText, CLSID_TSL_EditText, CLSID_TSL_Button, CLSID_TSL_MovieClip};
    for (const CLSID& clsid : classes) {
        SCOPED_TRACE(GuidToString(clsid));
        auto object = Create<ITSL_Object>(clsid);
        object->SetName(CComBSTR("Saved").Get());
        // One path serves each turn. STGM_CREATE replaces the file of the turn before, whose
        // storage was released when that turn ended.
        auto path = folder / "element";
        {
            ComPtr<IStorage> storage;
            ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage.Receive()),
                      S_OK);
            ASSERT_EQ(OleSave(Query<IPersistStorage>(object).Get(), storage.Get(), FALSE), S_OK);
        }
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, storage.Receive()), S_OK);
        // Starts as zeros, so a failed read of the class id shows up in the comparison that
        // follows.
        CLSID stored{};
        ReadClassStg(storage.Get(), &stored);
        EXPECT_EQ(stored, clsid);
        auto loaded = Create<ITSL_Object>(stored);
        ASSERT_EQ(Query<IPersistStorage>(loaded)->Load(storage.Get()), S_OK);
        // Read back as well as compared by bytes, since a name left out of the record would still
        // give equal bytes.
        CComBSTR name;
        loaded->GetName(name.Receive());
        EXPECT_EQ(name.ToAnsi(), "Saved");
        EXPECT_EQ(Bytes(loaded.Get()), Bytes(object.Get()));
    }
    // A storage without the object's stream does not load.
    {
        ComPtr<IStorage> empty;
        ASSERT_EQ(StgCreateDocfile(folder / "empty", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                   empty.Receive()),
                  S_OK);
        // Any failure code will do here; what matters is that a storage without the data is not
        // taken for an empty shape.
        EXPECT_TRUE(FAILED(Create<IPersistStorage>(CLSID_TSL_Shape)->Load(empty.Get())));
    }
    std::filesystem::remove_all(folder);
}

// Every shortened record fails with E_FAIL, leaves the object as it was and
// the stream where it started.
TEST_F(Persist, DamagedRecordsFailWithoutChangingTheObject) {
    auto clip = RichClip();
    auto bytes = Bytes(clip.Get());
    auto target = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    // The name makes the target differ from a fresh clip, so a failed load that reset the object
    // would show in its bytes.
    target->SetName(CComBSTR("Untouched").Get());
    auto before = Bytes(target.Get());
    auto persist = Query<ITSL_PersistStream>(target);
    // Cuts the record at each length from 0, an empty stream, up to one byte short of the whole.
    // No cut may pass for a complete record, wherever it falls. The same target is used
    // throughout, so even one change made on the way shows in the comparison after the loop.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        auto stream = StreamOf(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
        ASSERT_EQ(persist->Load(stream.Get(), nullptr), E_FAIL) << length;
        ASSERT_EQ(Position(stream.Get()), 0u);
    }
    EXPECT_EQ(Bytes(target.Get()), before);

    // A record starts with a version byte and a two-byte class number, low byte first: 1, 25, 0
    // opens a movie clip's record. Each case spoils one thing and expects its own error: the
    // version, the class, or a name length far beyond the bytes that follow.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"future version", {2, 25, 0}, STG_E_OLDFORMAT},
        {"record of a matrix", {1, 2, 0, 0, 0}, E_INVALIDARG},
        // A name of 0x7FFFFFFF units in a few bytes.
        {"oversized name", {1, 25, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x00}, E_FAIL},
    };
    for (const Case& c : cases) {
        auto stream = StreamOf(c.bytes);
        EXPECT_EQ(persist->Load(stream.Get(), nullptr), c.expected) << c.what;
    }
    EXPECT_EQ(Bytes(target.Get()), before);

    // A parameter set whose one value claims a huge array.
    std::vector<std::uint8_t> huge = {1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 0x03, 0x20, 1, 0,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The value's type bytes 0x03, 0x20 are VT_ARRAY | VT_I4 with the low byte first, and the four
    // 0xFF bytes claim 4294967295 elements. None follow, so the load has to end with E_FAIL
    // whatever the count says.
    auto parameters = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
    EXPECT_EQ(parameters->Load(StreamOf(huge).Get(), nullptr), E_FAIL);
}

// A parameter set holding a path, a matrix and an array, as fuzzing found
// it (fuzz/corpus/fuzz_tesselcom): either the load fails and leaves the
// stream and the set as they were, or the set saves to a record that loads
// back to the same bytes. Its array has no elements (one dimension is 0)
// while the dimensions before that one claim more than the record holds.
TEST_F(Persist, ParameterSetWithAPathAMatrixAndAnArrayKeepsItsPromises) {
    std::ifstream in(std::string(TESSEL_FUZZ_CORPUS) + "/fuzz_tesselcom/parameters_path_matrix_array",
                     std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first byte is cut off below, so at least one more is needed for a record; this also
    // catches a corpus file that could not be opened.
    ASSERT_GT(input.size(), 1u);
    auto parameters = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
    const auto fresh = Bytes(parameters.Get());
    // The first byte of the fuzz input is not part of the record.
    auto stream = StreamOf(std::vector<std::uint8_t>(input.begin() + 1, input.end()));
    // Both outcomes are accepted, each with its own checks. A failed load ends the test here once
    // the stream and the set are found unchanged.
    if (FAILED(parameters->Load(stream.Get(), nullptr))) {
        EXPECT_EQ(Position(stream.Get()), 0u);
        EXPECT_EQ(Bytes(parameters.Get()), fresh);
        return;
    }
    // The set's own record, and not the fuzz input, is what must load back to equal bytes, because
    // the input may spell the same values differently.
    const auto first = Bytes(parameters.Get());
    auto again = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
    auto copy = StreamOf(first);
    ASSERT_EQ(again->Load(copy.Get(), nullptr), S_OK);
    EXPECT_EQ(Position(copy.Get()), first.size());
    EXPECT_EQ(Bytes(again.Get()), first);
}

// A parameter set holding a set under "N", `depth` sets in all.
std::vector<std::uint8_t> NestedRecord(int depth) {
    // The version byte and class number of the outermost set. With depth 1 nothing but the closing
    // count follows, 7 bytes in all.
    std::vector<std::uint8_t> bytes = {1, 1, 0};
    for (int i = 1; i < depth; ++i) {
        // One level is 15 bytes: a count of 1, a name length of 1, the unit 'N', the type
        // VT_DISPATCH in two bytes, and the header of the set inside. The count of that inner set
        // comes from the next level or from the closing zeros, so depth 100 gives 3 + 99 * 15 + 4
        // = 1492 bytes.
        std::uint8_t level[] = {1, 0, 0, 0, 1, 0, 0, 0, 'N', 0, VT_DISPATCH, 0, 1, 1, 0};
        bytes.insert(bytes.end(), std::begin(level), std::end(level));
    }
    // The innermost set holds no values.
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    return bytes;
}

// A parameter set record of 32-bit values under the names, in order.
std::vector<std::uint8_t> NamedValuesRecord(const std::vector<std::u16string>& names) {
    std::vector<std::uint8_t> bytes = {1, 1, 0};
    // Writes the low byte first: 33 becomes 0x21, 0, 0, 0.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<std::uint32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The length counts UTF-16 units, and each unit then takes two bytes, low byte first.
        u32(static_cast<std::uint32_t>(names[i].size()));
        for (char16_t c : names[i]) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
        bytes.insert(bytes.end(), {VT_I4, 0});
        // The value is the entry's position, so two entries with one name still carry different
        // values.
        u32(static_cast<std::uint32_t>(i));
    }
    return bytes;
}

// A name given twice fails the load and leaves the set as it was, in short
// lists and in long ones alike.
TEST_F(Persist, ParameterSetWithARepeatedNameDoesNotLoad) {
    // The counts lie on both sides of 32, so a check for repeats that changes its method with the
    // length of the list is tested either way.
    for (const std::size_t count : {std::size_t{2}, std::size_t{32}, std::size_t{33}, std::size_t{40}}) {
        SCOPED_TRACE(count);
        std::vector<std::u16string> names;
        // Three units per name: entry 0 is "Naa", entry 25 "Nza", entry 26 "Nab" and entry 39
        // "Nnb", so the names stay distinct for each count used.
        for (std::size_t i = 0; i < count; ++i) names.push_back(u"N" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'a' + i / 26));
        auto parameters = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
        const auto fresh = Bytes(parameters.Get());
        const auto distinct = NamedValuesRecord(names);
        auto good = StreamOf(distinct);
        ASSERT_EQ(parameters->Load(good.Get(), nullptr), S_OK);
        // The set writes back exactly the hand-built record. This shows that the builder follows
        // the real format, so the failures below come from the repeated name and not from a
        // malformed record.
        EXPECT_EQ(Bytes(parameters.Get()), distinct);
        // The last name repeats either the first one or its direct neighbour, the farthest and the
        // nearest place for a repeat; with a count of 2 both are entry 0. Each turn overwrites the
        // last name again, so a record has just one repeat.
        for (const std::size_t repeat : {std::size_t{0}, count - 2}) {
            names.back() = names[repeat];
            auto loaded = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
            auto stream = StreamOf(NamedValuesRecord(names));
            EXPECT_EQ(loaded->Load(stream.Get(), nullptr), E_FAIL) << repeat;
            EXPECT_EQ(Position(stream.Get()), 0u);
            EXPECT_EQ(Bytes(loaded.Get()), fresh);
        }
    }
}

TEST_F(Persist, NestingIsLimitedTo100Levels) {
    auto top = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    ComPtr<ITSL_Parameters> current = top;
    // Adds 99 sets below the top one, 100 in all, and leaves current at the innermost.
    for (int i = 1; i < 100; ++i) {
        auto next = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        current->SetValue(CComBSTR("N").Get(), CComVariant(static_cast<IDispatch*>(next.Get())));
        current = next;
    }
    auto bytes = Bytes(top.Get());
    // Compares the library's own output with the builder, which makes the record of 101 levels
    // below a fair test.
    EXPECT_EQ(bytes, NestedRecord(100));
    auto loaded = Create<ITSL_PersistStream>(CLSID_TSL_Parameters);
    EXPECT_EQ(loaded->Load(StreamOf(bytes).Get(), nullptr), S_OK);

    // One level more neither saves nor loads.
    auto deeper = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    // Hangs one more set under the innermost, 101 in all. The top set is not touched itself, so
    // the limit has to be found while the nested sets are being saved.
    current->SetValue(CComBSTR("N").Get(), CComVariant(static_cast<IDispatch*>(deeper.Get())));
    auto stream = NewStream();
    EXPECT_EQ(Query<ITSL_PersistStream>(top)->Save(stream.Get(), 0), STG_E_CANTSAVE);
    EXPECT_EQ(Position(stream.Get()), 0u);
    // A record this deep cannot be had from Save, which has just refused to write it, so it is
    // built by hand. Saving and loading report the same limit with different codes.
    EXPECT_EQ(loaded->Load(StreamOf(NestedRecord(101)).Get(), nullptr), E_FAIL);
}

}  // namespace
