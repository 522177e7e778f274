/*
 * Exercises the content objects of the library (images, sounds, videos, shapes, fills, texts)
 * purely through their COM interfaces, checking both the values and the HRESULT of good and bad
 * calls. A test typically creates an object by class id, changes it or a sub-object it hands out,
 * then reads it back through a second pointer to see whether the change reached the object itself.
 * MakeShape builds one outline that the bounds test and the file test share, and RectOf and
 * Enumerate turn COM results into vectors that compare in one step. Two tests also write to the
 * temporary directory, under names that carry the process id so that parallel runs do not collide.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "TesselCom/support.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"

namespace {

// Adds nothing to its base and gives these tests their suite name; Create and Query are inherited
// from TesselComTest.
class Content : public TesselComTest {};

// Drains a COM enumerator into typed pointers, each holding its own reference. If the object is no
// IEnumVARIANT, the failure is recorded and the result is empty, because the loop tests e first.
template <class I>
std::vector<ComPtr<I>> Enumerate(IUnknown* enumerator) {
    std::vector<ComPtr<I>> items;
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(enumerator->QueryInterface(IID_IEnumVARIANT, e.ReceiveVoid()), S_OK);
    CComVariant item;
    // Asking for one item at a time is what allows the null third argument: COM requires the
    // fetched count when more are requested. Next answers S_FALSE at the end, which stops the
    // loop.
    while (e && e->Next(1, item.Receive(), nullptr) == S_OK) {
        ComPtr<I> typed;
        EXPECT_EQ(item.vt, VT_DISPATCH);
        EXPECT_EQ(item.pdispVal->QueryInterface(I::iid, typed.ReceiveVoid()), S_OK);
        items.push_back(typed);
    }
    return items;
}

// Gives the edges in the order smallest x, smallest y, largest x, largest y: the shape of
// MakeShape reads as {0, -50, 100, 100}.
std::vector<double> RectOf(ITSL_Rect* rect) {
    double l, t, r, b;
    EXPECT_EQ(rect->GetRect(&l, &t, &r, &b), S_OK);
    return {l, t, r, b};
}

TEST_F(Content, ImageAndSoundCopyTheirBytes) {
    auto image = Create<ITSL_Image>(CLSID_TSL_Image);
    auto block = Create<ITSL_DataBlock>(CLSID_TSL_DataBlock);
    BYTE png[] = {0x89, 'P', 'N', 'G'};
    block->SetData(png, 4);
    ASSERT_EQ(image->PutData(block.Get()), S_OK);
    BYTE other[] = {0};
    block->SetData(other, 1);  // the image keeps its copy
    ComPtr<ITSL_DataBlock> back;
    ASSERT_EQ(image->GetData(back.Receive()), S_OK);
    // The block now holds one byte, so a size of 4 can only come from what the image took at
    // PutData.
    LONG size = 0;
    back->GetSize(&size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(image->PutData(nullptr), E_POINTER);

    auto sound = Create<ITSL_Sound>(CLSID_TSL_Sound);
    ASSERT_EQ(sound->PutData(back.Get()), S_OK);
    ComPtr<ITSL_DataBlock> soundBytes;
    sound->GetData(soundBytes.Receive());
    soundBytes->GetSize(&size);
    EXPECT_EQ(size, 4);

    // Saving into a file stream writes the bytes as they are.
    auto path = std::filesystem::temp_directory_path() / ("tesselcom-image-" + std::to_string(::getpid()));
    auto file = Create<ITSL_FileStream>(CLSID_TSL_FileStream);
    ASSERT_EQ(file->Open(CComBSTR(path.string()).Get(), CComBSTR("wb").Get()), S_OK);
    ASSERT_EQ(image->SaveToFile(file.Get()), S_OK);
    // The stream has to be closed before the file is read back, so that nothing it may still
    // buffer is left out.
    file->Close();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The hex escape ends at P, which is no hex digit, so the literal is four bytes. Comparing
    // whole strings also rules out a header or a trailing byte in the file.
    EXPECT_EQ(bytes, std::string("\x89PNG"));
    std::filesystem::remove(path);
    EXPECT_EQ(image->SaveToFile(nullptr), E_POINTER);
}

TEST_F(Content, NameAndLinkageOfElementObjects) {
    auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    ASSERT_EQ(clip->SetName(CComBSTR("Ball").Get()), S_OK);
    CComBSTR name;
    clip->GetName(name.Receive());
    EXPECT_EQ(name.ToAnsi(), "Ball");
    auto owner = Query<ITSL_LinkageOwner>(clip);
    ComPtr<ITSL_Linkage> linkage, again;
    // Both calls must return the same linkage object, so a kind or identifier set through one
    // pointer is seen by every holder.
    ASSERT_EQ(owner->GetLinkage(linkage.Receive()), S_OK);
    owner->GetLinkage(again.Receive());
    EXPECT_EQ(linkage.Get(), again.Get());
    // Starting from -1 shows that GetKind really wrote the default of 0.
    LONG kind = -1;
    linkage->GetKind(&kind);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(linkage->SetKind(3), E_INVALIDARG);
    ASSERT_EQ(linkage->SetKind(1), S_OK);
    linkage->SetIdentifier(CComBSTR("BallSymbol").Get());
    CComBSTR identifier;
    linkage->GetIdentifier(identifier.Receive());
    EXPECT_EQ(identifier.ToAnsi(), "BallSymbol");
}

TEST_F(Content, VideoFieldsAndFrames) {
    auto video = Create<ITSL_Video>(CLSID_TSL_Video);
    video->PutWidth(320);
    video->PutHeight(240);
    video->PutFrameCount(2);
    video->PutCodec(2);
    video->PutLeading(0x464C56);
    BYTE f0[] = {1, 2}, f1[] = {3};
    ASSERT_EQ(video->AddFrame(f0, 2), S_OK);
    ASSERT_EQ(video->AddFrame(f1, 1), S_OK);
    const BYTE* bytes = nullptr;
    LONG count = 0;
    // Frames count from 0, unlike the GetItem of the lists, which counts from 1: index 1 is f1,
    // with its single byte 3, and index 2, equal to the number of frames, is refused.
    ASSERT_EQ(video->GetFrame(1, &bytes, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(video->GetFrame(2, &bytes, &count), E_INVALIDARG);
    USHORT width = 0;
    // Needs the wider type: 0x464C56 takes 23 bits and would not fit the USHORT used for the
    // width.
    LONG leading = 0;
    video->GetWidth(&width);
    video->GetLeading(&leading);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(leading, 0x464C56);
}

// A square from (0, 0) to (100, 100) closed by a curve that bulges to y = -50.
ComPtr<ITSL_Shape> MakeShape() {
    // Create and Query are qualified here because this is a free function, outside the fixture.
    auto shape = TesselComTest::Create<ITSL_Shape>(CLSID_TSL_Shape);
    ComPtr<ITSL_ShapeRecordList> records;
    // The list belongs to the shape: records added to it are part of the outline at once, with no
    // call to put the list back.
    shape->GetRecords(records.Receive());
    auto move = TesselComTest::Create<ITSL_StyleChangeRecord>(CLSID_TSL_StyleChangeRecord);
    // The move is the only absolute position, (0, 100); the edges after it are offsets from where
    // the previous one ended. So right leads to (100, 100) and up to (100, 0).
    move->PutMoveX(0);
    move->PutMoveY(100);
    move->PutFillStyle0(1);
    // The list takes the general record interface, hence the query. The queried pointer lives only
    // until the end of the statement, so the list has to hold a reference of its own.
    records->Add(TesselComTest::Query<ITSL_ShapeRecord>(move).Get());
    auto right = TesselComTest::Create<ITSL_StraightEdgeRecord>(CLSID_TSL_StraightEdgeRecord);
    right->PutDx(100);
    right->PutDy(0);
    records->Add(TesselComTest::Query<ITSL_ShapeRecord>(right).Get());
    auto up = TesselComTest::Create<ITSL_StraightEdgeRecord>(CLSID_TSL_StraightEdgeRecord);
    // Dx is not put and counts as 0 in a new record, which keeps x at 100.
    up->PutDy(-100);
    records->Add(TesselComTest::Query<ITSL_ShapeRecord>(up).Get());
    // From (100, 0) through control (50, -100) to (0, 0): the top at y = -50.
    auto curve = TesselComTest::Create<ITSL_CurvedEdgeRecord>(CLSID_TSL_CurvedEdgeRecord);
    // The control offset counts from the current point, the anchor offset from the control point:
    // (100, 0) + (-50, -100) = (50, -100), then + (-50, 100) = (0, 0). Halfway along, y is (0 + 2
    // * -100 + 0) / 4 = -50.
    curve->PutControlDx(-50);
    curve->PutControlDy(-100);
    curve->PutAnchorDx(-50);
    curve->PutAnchorDy(100);
    records->Add(TesselComTest::Query<ITSL_ShapeRecord>(curve).Get());
    return shape;
}

TEST_F(Content, ShapeBoundsComeFromTheOutlineOnUpdate) {
    auto shape = MakeShape();
    ComPtr<ITSL_Rect> rect, again;
    ASSERT_EQ(shape->GetRect(rect.Receive()), S_OK);
    shape->GetRect(again.Receive());
    EXPECT_EQ(rect.Get(), again.Get());
    // Adding records does not touch the bounds; they stay zero until an update is asked for.
    EXPECT_EQ(RectOf(rect.Get()), (std::vector<double>{0, 0, 0, 0}));
    ASSERT_EQ(shape->UpdateBounds(), S_OK);
    // The rect fetched earlier shows the new bounds, so the update writes into the same object.
    // The top is -50, the curve's own extreme, and not the -100 of its control point.
    EXPECT_EQ(RectOf(rect.Get()), (std::vector<double>{0, -50, 100, 100}));
    // Values set by hand do not last: Update computes the bounds from the records again and
    // overwrites them.
    rect->SetRect(1, 2, 3, 4);
    ASSERT_EQ(shape->Update(), S_OK);
    EXPECT_EQ(RectOf(rect.Get()), (std::vector<double>{0, -50, 100, 100}));

    ComPtr<ITSL_ShapeRecordList> records;
    shape->GetRecords(records.Receive());
    ComPtr<IUnknown> e;
    records->GetEnumerator(e.Receive());
    auto items = Enumerate<ITSL_ShapeRecord>(e.Get());
    ASSERT_EQ(items.size(), 4u);
    std::vector<LONG> kinds;
    for (auto& item : items) {
        LONG kind = -1;
        item->GetRecordKind(&kind);
        kinds.push_back(kind);
    }
    // Records come back in the order they were added: 0 is a style change, 1 a straight edge, 2 a
    // curved edge.
    EXPECT_EQ(kinds, (std::vector<LONG>{0, 1, 1, 2}));
}

TEST_F(Content, StyleChangeFlagsFollowWhatIsPut) {
    auto record = Create<ITSL_StyleChangeRecord>(CLSID_TSL_StyleChangeRecord);
    auto flags = [&] {
        std::vector<bool> out;
        for (LONG i = 0; i < 5; ++i) {
            VARIANT_BOOL v = 7;
            EXPECT_EQ(record->GetFlag(i, &v), S_OK);
            // Only VARIANT_TRUE, which is -1, counts as set; a getter that answered 1 would read
            // as false here.
            out.push_back(v == VARIANT_TRUE);
        }
        return out;
    };
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false, false}));
    record->PutMoveX(10);
    record->PutMoveY(20);
    // Both coordinates of the move share flag 3. Flag 0 stays false throughout, since
    // PutFillStyle0 is not called.
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, true, false}));
    record->PutLineStyle(2);
    record->PutFillStyle1(1);
    EXPECT_EQ(flags(), (std::vector<bool>{false, true, true, true, false}));
    // Index 4 is the last valid one, and none of the Put calls above raised it; 5 and -1 lie just
    // outside the range.
    ASSERT_EQ(record->SetFlag(4, VARIANT_TRUE), S_OK);
    EXPECT_EQ(record->SetFlag(5, VARIANT_TRUE), E_INVALIDARG);
    VARIANT_BOOL v;
    EXPECT_EQ(record->GetFlag(-1, &v), E_INVALIDARG);

    ComPtr<ITSL_FillStyleList> fills;
    ComPtr<ITSL_LineStyleList> lines;
    record->GetFillStyles(fills.Receive());
    record->GetLineStyles(lines.Receive());
    auto line = Create<ITSL_LineStyle>(CLSID_TSL_LineStyle);
    ASSERT_EQ(lines->Add(line.Get()), S_OK);
    ComPtr<ITSL_LineStyle> item;
    // List items count from 1, so with one line style in the list 2 is already past the end.
    ASSERT_EQ(lines->GetItem(1, item.Receive()), S_OK);
    EXPECT_EQ(item.Get(), line.Get());
    EXPECT_EQ(lines->GetItem(2, item.Receive()), E_INVALIDARG);
    EXPECT_EQ(fills->Add(nullptr), E_POINTER);
}

TEST_F(Content, FillsKeepLiveMatricesGradientsAndImages) {
    auto gradient = Create<ITSL_RadialGradientFill>(CLSID_TSL_RadialGradientFill);
    LONG kind = -1;
    Query<ITSL_FillStyle>(gradient)->GetFillKind(&kind);
    EXPECT_EQ(kind, 2);
    ComPtr<ITSL_Matrix> matrix, again;
    gradient->GetMatrix(matrix.Receive());
    // The matrix is changed through the first pointer and read through a second GetMatrix. The
    // value is compared, not the pointers, so the gradient may hand out different objects for the
    // same matrix.
    matrix->SetElement(3, 1, 500);
    gradient->GetMatrix(again.Receive());
    double tx = 0;
    again->GetElement(3, 1, &tx);
    EXPECT_EQ(tx, 500);
    ComPtr<ITSL_GradientList> stops;
    gradient->GetGradients(stops.Receive());
    ASSERT_EQ(stops->Add(0, 255, 0, 0, 255), S_OK);
    ASSERT_EQ(stops->Add(255, 0, 0, 255, 128), S_OK);
    ComPtr<ITSL_GradientRecord> stop;
    // Item 2 is the second stop added: its first argument, 255, returns as the ratio, and its last
    // two, 255 and 128, return through GetColor.
    ASSERT_EQ(stops->GetItem(2, stop.Receive()), S_OK);
    BYTE ratio = 0, r, g, b, a;
    stop->GetRatio(&ratio);
    ComPtr<ITSL_Color> color;
    stop->GetColor(color.Receive());
    color->GetColor(&r, &g, &b, &a);
    EXPECT_EQ(ratio, 255);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, 128);

    // Together with the radial gradient's 2 above, this covers kinds 0 to 4, each tied to its
    // class.
    struct {
        CLSID clsid;
        LONG kind;
    } kinds[] = {{CLSID_TSL_SolidFill, 0},
                 {CLSID_TSL_LinearGradientFill, 1},
                 {CLSID_TSL_TiledBitmapFill, 3},
                 {CLSID_TSL_ClippedBitmapFill, 4}};
    for (auto k : kinds) {
        auto fill = Create<ITSL_FillStyle>(k.clsid);
        fill->GetFillKind(&kind);
        EXPECT_EQ(kind, k.kind);
    }

    auto bitmap = Create<ITSL_ClippedBitmapFill>(CLSID_TSL_ClippedBitmapFill);
    ComPtr<ITSL_Image> none;
    // A fill without an image is no error: the call succeeds with a null pointer, so callers must
    // test the pointer and not just the result.
    EXPECT_EQ(bitmap->GetImage(none.Receive()), S_OK);
    EXPECT_FALSE(none);
    auto image = Create<ITSL_Image>(CLSID_TSL_Image);
    bitmap->PutImage(image.Get());
    ComPtr<ITSL_Image> back;
    bitmap->GetImage(back.Receive());
    EXPECT_EQ(back.Get(), image.Get());
}

TEST_F(Content, StaticTextParagraphsAndRuns) {
    auto text = Create<ITSL_StaticText>(CLSID_TSL_StaticText);
    LONG kind = -1;
    text->GetTextKind(&kind);
    EXPECT_EQ(kind, 0);
    ComPtr<ITSL_ParagraphList> paragraphs;
    text->GetParagraphs(paragraphs.Receive());
    auto paragraph = Create<ITSL_Paragraph>(CLSID_TSL_Paragraph);
    ComPtr<ITSL_ParagraphFormat> format;
    paragraph->GetFormat(format.Receive());
    EXPECT_EQ(format->SetAlignment(1), S_OK);
    EXPECT_EQ(format->SetAlignment(3), E_INVALIDARG);
    ComPtr<ITSL_TextRunList> runs;
    paragraph->GetRuns(runs.Receive());
    auto run = Create<ITSL_TextRun>(CLSID_TSL_TextRun);
    run->SetText(CComBSTR(u"\u4e2d\u6587 Menu").Get());
    EXPECT_EQ(run->SetStyle(3), E_INVALIDARG);
    ComPtr<ITSL_CharFormat> character;
    run->GetFormat(character.Receive());
    character->SetBold(VARIANT_TRUE);
    character->SetFace(CComBSTR("Arial").Get());
    // The run goes into the paragraph and the paragraph into the text; the checks below walk the
    // same path back through item 1 of each list.
    runs->Add(run.Get());
    paragraphs->Add(paragraph.Get());

    LONG count = 0;
    paragraphs->GetCount(&count);
    EXPECT_EQ(count, 1);
    ComPtr<ITSL_Paragraph> first;
    ASSERT_EQ(paragraphs->GetItem(1, first.Receive()), S_OK);
    ComPtr<ITSL_TextRunList> firstRuns;
    first->GetRuns(firstRuns.Receive());
    ComPtr<ITSL_TextRun> block;
    ASSERT_EQ(firstRuns->GetItem(1, block.Receive()), S_OK);
    CComBSTR value;
    block->GetText(value.Receive());
    // Compared as UTF-16, since the text holds characters outside ASCII.
    EXPECT_EQ(value.View(), u"\u4e2d\u6587 Menu");
    VARIANT_BOOL bold = 0;
    character->GetBold(&bold);
    EXPECT_EQ(bold, VARIANT_TRUE);
}

TEST_F(Content, EditTextFlagsFontAndFormat) {
    auto text = Create<ITSL_EditText>(CLSID_TSL_EditText);
    LONG kind = -1;
    text->GetTextKind(&kind);
    EXPECT_EQ(kind, 1);
    // Each variable starts at the opposite of the default expected below, so a getter that wrote
    // nothing would fail the test.
    VARIANT_BOOL selectable = 0, html = 1;
    text->GetSelectable(&selectable);
    text->GetHtml(&html);
    EXPECT_EQ(selectable, VARIANT_TRUE);
    EXPECT_EQ(html, VARIANT_FALSE);
    text->SetPassword(VARIANT_TRUE);
    text->SetSelectable(VARIANT_FALSE);
    VARIANT_BOOL password = 0;
    text->GetPassword(&password);
    text->GetSelectable(&selectable);
    EXPECT_EQ(password, VARIANT_TRUE);
    EXPECT_EQ(selectable, VARIANT_FALSE);
    ComPtr<ITSL_CharFormat> font, again;
    text->GetFont(font.Receive());
    text->GetFont(again.Receive());
    EXPECT_EQ(font.Get(), again.Get());
    font->SetSize(360);
    ComPtr<ITSL_Rect> rect;
    // The rectangle is set through the general text interface and read through the edit text's
    // own, which must both reach the same one.
    Query<ITSL_Text>(text)->GetRect(rect.Receive());
    rect->SetRect(0, 0, 2000, 400);
    ComPtr<ITSL_Rect> same;
    text->GetRect(same.Receive());
    EXPECT_EQ(RectOf(same.Get()), (std::vector<double>{0, 0, 2000, 400}));
}

TEST_F(Content, PlainShapeFileRoundTripAndCompoundFilesRefused) {
    auto folder = std::filesystem::temp_directory_path() / ("tesselcom-shape-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto shape = MakeShape();
    shape->SetName(CComBSTR("Square").Get());
    shape->Update();
    std::string path = (folder / "square.zvs").string();
    auto file = Create<ITSL_FileStream>(CLSID_TSL_FileStream);
    ASSERT_EQ(file->Open(CComBSTR(path).Get(), CComBSTR("wb").Get()), S_OK);
    ASSERT_EQ(shape->SaveToFile(file.Get()), S_OK);
    file->Close();

    auto loaded = Create<ITSL_Shape>(CLSID_TSL_Shape);
    // A closed stream object can be opened again, here for reading.
    ASSERT_EQ(file->Open(CComBSTR(path).Get(), CComBSTR("rb").Get()), S_OK);
    ASSERT_EQ(loaded->LoadFromFile(file.Get()), S_OK);
    file->Close();
    CComBSTR name;
    loaded->GetName(name.Receive());
    EXPECT_EQ(name.ToAnsi(), "Square");
    ComPtr<ITSL_Rect> rect;
    loaded->GetRect(rect.Receive());
    // No update is called on the loaded shape, so loading alone must leave its bounds in place.
    EXPECT_EQ(RectOf(rect.Get()), (std::vector<double>{0, -50, 100, 100}));

    // A compound file is no plain shape: the shape stays as it was.
    std::string compound = (folder / "clip.zvm").string();
    {
        // The scope releases the storage, opened for exclusive use, before the same file is opened
        // as a plain stream below.
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(compound, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage.Receive()),
                  S_OK);
        auto clip = Create<IPersistStorage>(CLSID_TSL_MovieClip);
        ASSERT_EQ(OleSave(clip.Get(), storage.Get(), FALSE), S_OK);
    }
    ASSERT_EQ(file->Open(CComBSTR(compound).Get(), CComBSTR("rb").Get()), S_OK);
    EXPECT_EQ(loaded->LoadFromFile(file.Get()), E_FAIL);
    file->Close();
    // The name from the first load must survive, so a refused file may not clear or half fill the
    // shape.
    loaded->GetName(name.Receive());
    EXPECT_EQ(name.ToAnsi(), "Square");
    std::filesystem::remove_all(folder);
}

}  // namespace
