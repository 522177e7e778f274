// Plug-ins call the object model by slot: every method the program and the
// plug-ins use must sit at its slot.

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "TesselCom/tesselcom.h"

namespace {

// The slot of a virtual method from its member pointer (the Itanium C++ ABI
// stores one plus the byte offset into the table).
template <class F>
long SlotOf(F method) {
    // A pointer to a member function is two words under this ABI: the function part and an
    // adjustment of the object pointer. Only the first is used here.
    std::uintptr_t bits[2];
    // Stops the build where member pointers have another size, since the copy below would then
    // read the wrong amount.
    static_assert(sizeof(F) == sizeof bits);
    // Copying the bytes is the permitted way to look inside; a member pointer cannot be cast to an
    // integer.
    std::memcpy(bits, &method, sizeof bits);
    // Slot 7 with 8-byte pointers lies at byte 56 and is stored as 57, and (57 - 1) / 8 gives 7.
    // This holds for virtual methods only: for others the first word is a code address and the
    // result means nothing.
    return static_cast<long>((bits[0] - 1) / sizeof(void*));
}

// Takes the qualified method name, adds the & itself and prints the name on failure. The name must
// not be overloaded, or the template could not deduce which method is meant.
#define EXPECT_SLOT(method, slot) EXPECT_EQ(SlotOf(&method), slot) << #method

// A method inserted into an interface moves each later one by a slot and fails their checks, while
// one appended after the last leaves the checked slots of that interface alone. The checks are
// expectations, so one run reports every method that moved. Numbers that are skipped, such as 9
// and 10 of ITSL_Matrix, are slots without a check here.
TEST(Interfaces, MethodsSitAtTheirSlots) {
    // Starts at 3, right after the three methods of IUnknown. Load follows GetClassID directly,
    // unlike the standard IPersistStream, which has IsDirty between them.
    EXPECT_SLOT(ITSL_PersistStream::GetClassID, 3);
    EXPECT_SLOT(ITSL_PersistStream::Load, 4);
    EXPECT_SLOT(ITSL_PersistStream::Save, 5);

    // From here on the lowest slot is 7: three for IUnknown and four more, the number that
    // IDispatch adds.
    EXPECT_SLOT(ITSL_Parameters::GetValue, 7);
    EXPECT_SLOT(ITSL_Parameters::SetValue, 8);
    EXPECT_SLOT(ITSL_Parameters::GetEnumerator, 9);
    EXPECT_SLOT(ITSL_Parameters::Remove, 10);
    EXPECT_SLOT(ITSL_Parameters::CopyFrom, 11);
    EXPECT_SLOT(ITSL_Parameter::GetName, 7);
    EXPECT_SLOT(ITSL_Parameter::GetValue, 8);

    EXPECT_SLOT(ITSL_Matrix::GetElement, 7);
    EXPECT_SLOT(ITSL_Matrix::SetElement, 8);
    EXPECT_SLOT(ITSL_Matrix::GetElements, 11);
    EXPECT_SLOT(ITSL_Matrix::SetElements, 12);
    EXPECT_SLOT(ITSL_Matrix::Multiply, 13);
    EXPECT_SLOT(ITSL_Matrix::Clone, 14);
    EXPECT_SLOT(ITSL_Matrix::TransformPoint, 15);
    EXPECT_SLOT(ITSL_Matrix::Assign, 16);
    // The matrix and the color transform agree on SetElement at 8 but not on the bulk calls:
    // GetElements is at 11 there and at 9 here.
    EXPECT_SLOT(ITSL_ColorTransform::SetElement, 8);
    EXPECT_SLOT(ITSL_ColorTransform::GetElements, 9);
    EXPECT_SLOT(ITSL_ColorTransform::SetElements, 10);
    EXPECT_SLOT(ITSL_Rect::GetWidth, 15);
    EXPECT_SLOT(ITSL_Rect::GetHeight, 16);
    EXPECT_SLOT(ITSL_Rect::SetRect, 17);
    EXPECT_SLOT(ITSL_Rect::GetRect, 18);
    EXPECT_SLOT(ITSL_Color::GetColor, 15);
    EXPECT_SLOT(ITSL_Color::SetColor, 16);
    EXPECT_SLOT(ITSL_TemplateParameters::GetKind, 7);
    EXPECT_SLOT(ITSL_DataBlock::SetData, 12);
    EXPECT_SLOT(ITSL_FileStream::Open, 12);
    EXPECT_SLOT(ITSL_FileStream::Close, 13);

    EXPECT_SLOT(ITSL_Object::GetType, 7);
    EXPECT_SLOT(ITSL_Object::GetName, 9);
    EXPECT_SLOT(ITSL_Object::SetName, 10);
    // Slot 10 is the last one of ITSL_Object checked here, and linkage, sound, video, text, shape,
    // button and movie clip methods begin at 11. A method added to ITSL_Object would therefore
    // shift those of any interface that derives from it.
    EXPECT_SLOT(ITSL_LinkageOwner::GetLinkage, 11);
    EXPECT_SLOT(ITSL_Linkage::SetIdentifier, 8);
    EXPECT_SLOT(ITSL_Linkage::SetUrl, 10);
    EXPECT_SLOT(ITSL_Linkage::GetKind, 11);
    EXPECT_SLOT(ITSL_Linkage::SetKind, 12);
    EXPECT_SLOT(ITSL_Image::PutData, 14);
    EXPECT_SLOT(ITSL_Image::SaveToFile, 15);
    EXPECT_SLOT(ITSL_Sound::PutData, 11);
    EXPECT_SLOT(ITSL_Sound::SaveToFile, 12);
    EXPECT_SLOT(ITSL_Video::GetWidth, 11);
    EXPECT_SLOT(ITSL_Video::GetLeading, 15);
    EXPECT_SLOT(ITSL_Video::PutWidth, 16);
    EXPECT_SLOT(ITSL_Video::PutLeading, 20);
    EXPECT_SLOT(ITSL_Video::AddFrame, 22);
    EXPECT_SLOT(ITSL_Video::GetFrame, 23);

    // The two text methods at 11 and 12 come before those of the static text, which begin at 13.
    EXPECT_SLOT(ITSL_Text::GetTextKind, 11);
    EXPECT_SLOT(ITSL_Text::GetRect, 12);
    EXPECT_SLOT(ITSL_StaticText::GetParagraphs, 13);
    EXPECT_SLOT(ITSL_ParagraphList::Add, 7);
    EXPECT_SLOT(ITSL_ParagraphList::GetCount, 8);
    EXPECT_SLOT(ITSL_ParagraphList::GetItem, 9);
    // GetEnumerator has no common slot among the lists: it is 10 here, 11 for gradients, 12 for
    // shape records and frames, and 13 for several others. Code must call it through the exact
    // list interface.
    EXPECT_SLOT(ITSL_ParagraphList::GetEnumerator, 10);
    EXPECT_SLOT(ITSL_Paragraph::GetFormat, 7);
    EXPECT_SLOT(ITSL_Paragraph::GetRuns, 8);
    EXPECT_SLOT(ITSL_ParagraphFormat::SetAlignment, 8);
    EXPECT_SLOT(ITSL_ParagraphFormat::SetLineSpacing, 10);
    EXPECT_SLOT(ITSL_ParagraphFormat::SetLeftMargin, 12);
    EXPECT_SLOT(ITSL_ParagraphFormat::SetRightMargin, 14);
    EXPECT_SLOT(ITSL_ParagraphFormat::SetIndent, 16);
    EXPECT_SLOT(ITSL_TextRun::GetFormat, 7);
    EXPECT_SLOT(ITSL_TextRun::SetSpacing, 9);
    EXPECT_SLOT(ITSL_TextRun::SetStyle, 11);
    EXPECT_SLOT(ITSL_TextRun::SetUrl, 13);
    EXPECT_SLOT(ITSL_TextRun::SetTarget, 15);
    // The text itself comes last in the run, after the setters for spacing, style, URL and target.
    EXPECT_SLOT(ITSL_TextRun::GetText, 16);
    EXPECT_SLOT(ITSL_TextRun::SetText, 17);
    EXPECT_SLOT(ITSL_CharFormat::SetFace, 12);
    EXPECT_SLOT(ITSL_CharFormat::SetSize, 14);
    EXPECT_SLOT(ITSL_CharFormat::GetColor, 15);
    EXPECT_SLOT(ITSL_CharFormat::SetBold, 17);
    EXPECT_SLOT(ITSL_CharFormat::SetItalic, 19);
    // The setters of the edit text sit on even slots from 14 to 26, two apart; the font and format
    // getters then follow each other at 27 and 28.
    EXPECT_SLOT(ITSL_EditText::SetInitialText, 14);
    EXPECT_SLOT(ITSL_EditText::SetPassword, 16);
    EXPECT_SLOT(ITSL_EditText::SetHtml, 18);
    EXPECT_SLOT(ITSL_EditText::SetBorder, 20);
    EXPECT_SLOT(ITSL_EditText::SetReadOnly, 22);
    EXPECT_SLOT(ITSL_EditText::SetSelectable, 24);
    EXPECT_SLOT(ITSL_EditText::SetVariableName, 26);
    EXPECT_SLOT(ITSL_EditText::GetFont, 27);
    EXPECT_SLOT(ITSL_EditText::GetFormat, 28);

    EXPECT_SLOT(ITSL_Shape::GetRecords, 11);
    EXPECT_SLOT(ITSL_Shape::GetLineStyles, 12);
    EXPECT_SLOT(ITSL_Shape::GetFillStyles, 13);
    EXPECT_SLOT(ITSL_Shape::GetRect, 14);
    // UpdateBounds and Update are not neighbors in a shape, as they are in a button or movie clip:
    // LoadFromFile at 17 lies between them.
    EXPECT_SLOT(ITSL_Shape::UpdateBounds, 15);
    EXPECT_SLOT(ITSL_Shape::LoadFromFile, 17);
    EXPECT_SLOT(ITSL_Shape::Update, 19);
    // The one list here whose Add is at 8; the other lists have it at 7.
    EXPECT_SLOT(ITSL_ShapeRecordList::Add, 8);
    EXPECT_SLOT(ITSL_ShapeRecordList::GetEnumerator, 12);
    EXPECT_SLOT(ITSL_FillStyleList::Add, 7);
    EXPECT_SLOT(ITSL_FillStyleList::GetEnumerator, 13);
    EXPECT_SLOT(ITSL_LineStyleList::Add, 7);
    EXPECT_SLOT(ITSL_LineStyleList::GetEnumerator, 13);
    EXPECT_SLOT(ITSL_ShapeRecord::GetRecordKind, 7);
    EXPECT_SLOT(ITSL_StyleChangeRecord::GetFlag, 8);
    EXPECT_SLOT(ITSL_StyleChangeRecord::SetFlag, 9);
    EXPECT_SLOT(ITSL_StyleChangeRecord::GetFillStyle0, 10);
    EXPECT_SLOT(ITSL_StyleChangeRecord::PutFillStyle0, 11);
    EXPECT_SLOT(ITSL_StyleChangeRecord::PutFillStyle1, 13);
    EXPECT_SLOT(ITSL_StyleChangeRecord::PutLineStyle, 15);
    EXPECT_SLOT(ITSL_StyleChangeRecord::GetFillStyles, 16);
    EXPECT_SLOT(ITSL_StyleChangeRecord::GetLineStyles, 17);
    EXPECT_SLOT(ITSL_StyleChangeRecord::GetMoveX, 18);
    EXPECT_SLOT(ITSL_StyleChangeRecord::PutMoveX, 19);
    EXPECT_SLOT(ITSL_StyleChangeRecord::PutMoveY, 21);
    EXPECT_SLOT(ITSL_StraightEdgeRecord::PutDx, 9);
    EXPECT_SLOT(ITSL_StraightEdgeRecord::PutDy, 11);
    // The anchor pair comes before the control pair, the reverse of the order in which a curve is
    // drawn.
    EXPECT_SLOT(ITSL_CurvedEdgeRecord::PutAnchorDx, 9);
    EXPECT_SLOT(ITSL_CurvedEdgeRecord::PutAnchorDy, 11);
    EXPECT_SLOT(ITSL_CurvedEdgeRecord::PutControlDx, 13);
    EXPECT_SLOT(ITSL_CurvedEdgeRecord::PutControlDy, 15);
    EXPECT_SLOT(ITSL_FillStyle::GetFillKind, 7);
    EXPECT_SLOT(ITSL_SolidFill::GetColor, 8);
    EXPECT_SLOT(ITSL_LinearGradientFill::GetMatrix, 8);
    EXPECT_SLOT(ITSL_LinearGradientFill::GetGradients, 9);
    // The gradient list is at 9 in both the linear and the radial fill.
    EXPECT_SLOT(ITSL_RadialGradientFill::GetGradients, 9);
    EXPECT_SLOT(ITSL_GradientList::Add, 7);
    EXPECT_SLOT(ITSL_GradientList::GetEnumerator, 11);
    EXPECT_SLOT(ITSL_GradientRecord::GetRatio, 7);
    EXPECT_SLOT(ITSL_GradientRecord::GetColor, 8);
    EXPECT_SLOT(ITSL_TiledBitmapFill::GetMatrix, 8);
    EXPECT_SLOT(ITSL_TiledBitmapFill::GetImage, 9);
    EXPECT_SLOT(ITSL_ClippedBitmapFill::PutImage, 10);
    EXPECT_SLOT(ITSL_LineStyle::GetWidth, 7);
    EXPECT_SLOT(ITSL_LineStyle::PutWidth, 8);
    EXPECT_SLOT(ITSL_LineStyle::GetColor, 9);

    EXPECT_SLOT(ITSL_Button::GetTimeline, 11);
    EXPECT_SLOT(ITSL_Button::GetRect, 12);
    EXPECT_SLOT(ITSL_Button::UpdateBounds, 13);
    EXPECT_SLOT(ITSL_Button::Update, 14);
    // A movie clip repeats the layout of a button, slots 11 to 14, method for method.
    EXPECT_SLOT(ITSL_MovieClip::GetTimeline, 11);
    EXPECT_SLOT(ITSL_MovieClip::GetRect, 12);
    EXPECT_SLOT(ITSL_MovieClip::UpdateBounds, 13);
    EXPECT_SLOT(ITSL_MovieClip::Update, 14);
    EXPECT_SLOT(ITSL_Timeline::GetLayers, 7);
    EXPECT_SLOT(ITSL_Timeline::Update, 10);
    EXPECT_SLOT(ITSL_Timeline::GetFrameCount, 11);
    EXPECT_SLOT(ITSL_Timeline::GetInitActions, 16);
    EXPECT_SLOT(ITSL_LayerList::Add, 7);
    EXPECT_SLOT(ITSL_LayerList::GetCount, 11);
    EXPECT_SLOT(ITSL_LayerList::GetItem, 12);
    EXPECT_SLOT(ITSL_LayerList::GetEnumerator, 13);
    EXPECT_SLOT(ITSL_Layer::GetName, 7);
    EXPECT_SLOT(ITSL_Layer::GetKind, 9);
    EXPECT_SLOT(ITSL_Layer::GetFrames, 11);
    EXPECT_SLOT(ITSL_Layer::GetFrameCount, 12);
    EXPECT_SLOT(ITSL_Layer::GetPaths, 13);
    EXPECT_SLOT(ITSL_PathList::Add, 7);
    EXPECT_SLOT(ITSL_PathList::GetEnumerator, 13);
    EXPECT_SLOT(ITSL_FrameList::Add, 7);
    // Frames have count, item and enumerator at 10, 11 and 12, one slot earlier than layers and
    // instances.
    EXPECT_SLOT(ITSL_FrameList::GetCount, 10);
    EXPECT_SLOT(ITSL_FrameList::GetItem, 11);
    EXPECT_SLOT(ITSL_FrameList::GetEnumerator, 12);
    EXPECT_SLOT(ITSL_Frame::GetStart, 7);
    EXPECT_SLOT(ITSL_Frame::GetLength, 8);
    EXPECT_SLOT(ITSL_Frame::GetKind, 10);
    EXPECT_SLOT(ITSL_Frame::SetLabel, 13);
    EXPECT_SLOT(ITSL_Frame::PutSound, 15);
    EXPECT_SLOT(ITSL_Frame::GetActions, 18);
    EXPECT_SLOT(ITSL_Frame::GetInstances, 19);
    EXPECT_SLOT(ITSL_Frame::GetSettings, 20);
    // The setters are two slots apart, from 8 to 28, and the numbers in their names do not give
    // the order: SetValue1 is the last one checked, at 28, and SetLastFlag comes before
    // SetNextToLastFlag.
    EXPECT_SLOT(ITSL_FrameSettings::SetValue2, 8);
    EXPECT_SLOT(ITSL_FrameSettings::SetValue5, 14);
    EXPECT_SLOT(ITSL_FrameSettings::SetByte1, 16);
    EXPECT_SLOT(ITSL_FrameSettings::SetByte2, 18);
    EXPECT_SLOT(ITSL_FrameSettings::SetByte3, 20);
    EXPECT_SLOT(ITSL_FrameSettings::SetByte4, 22);
    EXPECT_SLOT(ITSL_FrameSettings::SetLastFlag, 24);
    EXPECT_SLOT(ITSL_FrameSettings::SetNextToLastFlag, 26);
    EXPECT_SLOT(ITSL_FrameSettings::SetValue1, 28);
    EXPECT_SLOT(ITSL_InstanceList::Add, 7);
    EXPECT_SLOT(ITSL_InstanceList::Remove, 9);
    EXPECT_SLOT(ITSL_InstanceList::GetCount, 11);
    EXPECT_SLOT(ITSL_InstanceList::GetItem, 12);
    EXPECT_SLOT(ITSL_InstanceList::GetEnumerator, 13);
    EXPECT_SLOT(ITSL_Instance::SetName, 8);
    EXPECT_SLOT(ITSL_Instance::GetMatrix, 9);
    EXPECT_SLOT(ITSL_Instance::GetColorTransform, 10);
    EXPECT_SLOT(ITSL_Instance::GetActions, 13);
    EXPECT_SLOT(ITSL_Instance::GetObject, 14);
    EXPECT_SLOT(ITSL_Actions::SetSource, 8);
    // Byte code is read at 9 and written at 10, directly after SetSource.
    EXPECT_SLOT(ITSL_Actions::GetByteCode, 9);
    EXPECT_SLOT(ITSL_Actions::PutByteCode, 10);
    EXPECT_SLOT(ITSL_Actions::IsEmpty, 13);
    // The calls for all points come first, at 7 and 8, ahead of the count and the access to a
    // single point.
    EXPECT_SLOT(ITSL_Path::GetPoints, 7);
    EXPECT_SLOT(ITSL_Path::SetPoints, 8);
    EXPECT_SLOT(ITSL_Path::GetCount, 9);
    EXPECT_SLOT(ITSL_Path::GetPoint, 10);
    EXPECT_SLOT(ITSL_Path::GetBounds, 12);
}

// Built plug-ins carry these ids inside them, so a changed id would make their queries and object
// creation fail even with all slots in place. The strings compare exactly, braces and upper case
// included.
TEST(Interfaces, IdentifiersKeepTheirValues) {
    EXPECT_EQ(GuidToString(ITSL_Text::iid), "{BC114E41-6A45-436F-8AEB-3CB380E16CF6}");
    EXPECT_EQ(GuidToString(ITSL_Frame::iid), "{96657894-198F-4DF8-B50E-B10F827FD5FA}");
    EXPECT_EQ(GuidToString(CLSID_TSL_MovieClip), "{0E9EC269-D170-472E-A2B1-8A171AC8DA7B}");
    EXPECT_EQ(GuidToString(LIBID_TesselCom), "{C07D5EDE-F9DA-4E72-816C-6EDC184068DC}");
    // Two interface names stand for one id in each of these pairs, so QueryInterface cannot tell
    // them apart and must answer both with the same layout.
    EXPECT_EQ(ITSL_TextContent::iid, ITSL_StaticText::iid);
    EXPECT_EQ(ITSL_Bounds::iid, ITSL_Rect::iid);
}

}  // namespace
