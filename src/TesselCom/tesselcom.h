#pragma once
// TesselCom: the object model that carries movie content between the
// program and its plug-ins (parameter sets, matrices, colour transforms,
// shapes, texts, images, sounds, videos, buttons, movie clips with their
// timelines, paths, template parameters and file streams).
//
// Every interface is dual: slots 0-2 IUnknown, 3-6 IDispatch (no type
// information), then the slots declared below in order. Plug-ins call slots
// by position and documents store the class identifiers, so neither the
// order of the methods nor any identifier may change. Slots that the model
// does not use are declared as `ReservedN` and answer E_NOTIMPL. Objects
// handed out only through slots (colours, linkage, actions, frame settings,
// formats, timelines, collections) carry interface identifiers of this
// library's own, and so do the template parameters class.
//
// Classes are created with CoCreateInstance(CLSID, null, CLSCTX_ALL, IID):
// in a process that links the library after RegisterTesselComClasses, and
// in any process once the server module is registered (its
// DllRegisterServer); both give objects of the one loaded library.
//
// Conventions of every method:
// - null [out] pointers give E_POINTER; an index or kind outside its range
//   gives E_INVALIDARG; [out] interface pointers are AddRef'ed for the
//   caller and BSTRs are the caller's to free;
// - a child object handed out (a timeline, a matrix of an instance, a rect,
//   a colour, a collection) is the same object every time it is asked for
//   and is live: changing it changes its owner;
// - an object put into a collection or a timeline is kept by reference and
//   comes out as the same pointer (queried for the collection's interface);
//   a matrix or colour transform handed to InstanceList::Add is copied;
// - collections count their items from 1, except that a layer's frames are
//   indexed by frame number from 0; enumerators are IEnumVARIANT snapshots
//   of VT_DISPATCH items, read with Next(1, item, nullptr) until not S_OK.
//
// Choices this library makes where the object model leaves room:
// - ITSL_Parameters::CopyFrom replaces the target's contents with copies of
//   the source's values (interface values are shared, not cloned); copying a
//   set onto itself changes nothing.
// - ITSL_Matrix::Multiply(other, result): result = this transform followed by
//   other, the program's CMatrix::Concat: with points as row vectors
//   [x y 1], result = this × other, so result.TransformPoint(p) equals
//   other.TransformPoint(this.TransformPoint(p)).
// - Bounds: shapes, texts, buttons and movie clips keep a bounds rectangle
//   (twips, the object's own coordinates) that their rect object shows and
//   that SetRect may change. Update and UpdateBounds recompute it: a shape
//   from its records (the outline's points and the extremes of its curves,
//   line widths not included); a button or movie clip from every instance of
//   every frame of every layer, each child's box mapped through the
//   instance matrix; a text keeps the rectangle it was given. A video counts
//   as its frame size in pixels × 20; images and sounds add nothing. An
//   empty object has (0, 0, 0, 0). UpdateBounds recomputes from the
//   children's current rectangles; Update first updates every nested button
//   and movie clip, then itself. ITSL_Timeline::Update recomputes the
//   bounds of the clip or button that owns the timeline as UpdateBounds
//   does. A path's bounds are the box of all its points, control points
//   included.
// - Nesting: InstanceList::Add refuses (E_INVALIDARG) an object that is, or
//   contains, the button or movie clip owning the list, and
//   ITSL_Parameters::SetValue refuses a set that is, or contains, the target,
//   so the model never holds a reference cycle.
// - Persistence (ITSL_PersistStream at the stream's position, and
//   IPersistStorage in a stream "Contents" of the storage): a record starts
//   with one byte, the format version (1), then the class code (u16) of the
//   object and its body; integers are little-endian, doubles IEEE-754,
//   strings a u32 count of UTF-16 units (0xFFFFFFFF for a null BSTR) and the
//   units. Objects inside a record are written once and referenced after,
//   so objects shared in a timeline or a parameter set come back shared.
//   Loading creates only this library's own classes, checks every count and
//   size against the bytes left in the stream before allocating, limits
//   nesting to 100 levels (Save refuses deeper objects with
//   STG_E_CANTSAVE), and fails with E_FAIL (short or damaged data),
//   STG_E_OLDFORMAT (an unknown version) or E_INVALIDARG (a record of another
//   class); a failed Load leaves the object as it was and the stream where
//   it started, a successful one leaves the stream just after the record.
//   Bounds rectangles are saved with their objects. Parameter values of the
//   types VT_EMPTY, VT_NULL, integers, reals, VT_CY, VT_DATE, VT_BSTR,
//   VT_BOOL, VT_ERROR, objects of this library (or null) and arrays of
//   numbers are saved; any other value makes Save fail with
//   DISP_E_BADVARTYPE, and an object of another server held elsewhere (in a
//   timeline, a list, a fill) with E_INVALIDARG. A failed Save writes
//   nothing. A record naming one parameter twice does not load.
// - A shape's plain file (ITSL_Shape::LoadFromFile / SaveToFile) is the
//   shape's persistence record.

#include <initializer_list>

#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IStream;

#if defined(TESSELCOM_BUILDING)
#define TESSELCOM_API __attribute__((visibility("default")))
#else
#define TESSELCOM_API
#endif

// Type library identity.
inline constexpr GUID LIBID_TesselCom = MakeGuid("{C07D5EDE-F9DA-4E72-816C-6EDC184068DC}");

// ---------------------------------------------------------------- classes

inline constexpr CLSID CLSID_TSL_Parameters = MakeGuid("{4484075D-A65F-4EE6-A58E-B2D49AEA7E53}");
inline constexpr CLSID CLSID_TSL_Matrix = MakeGuid("{99813EBB-A265-4008-825D-555D7F33E141}");
inline constexpr CLSID CLSID_TSL_ColorTransform = MakeGuid("{6794BB30-B3CF-4E09-9E99-787C47AAB9EB}");
inline constexpr CLSID CLSID_TSL_Rect = MakeGuid("{57ED9044-4CF7-43AD-AB36-38624E1A69D1}");
inline constexpr CLSID CLSID_TSL_FileStream = MakeGuid("{76AF3188-C160-4C37-9058-4590D0491EC2}");
inline constexpr CLSID CLSID_TSL_Image = MakeGuid("{C1EFA128-62E0-4B10-8CA2-E0988977ED5F}");
inline constexpr CLSID CLSID_TSL_Sound = MakeGuid("{E429937C-10B9-4B0A-B219-8B5F5B8EF7ED}");
inline constexpr CLSID CLSID_TSL_Video = MakeGuid("{6C30A33D-1BD1-4792-B37D-BD1C366468E2}");
inline constexpr CLSID CLSID_TSL_Shape = MakeGuid("{7E815CE2-021F-4F19-AB47-DA843B356976}");
inline constexpr CLSID CLSID_TSL_StaticText = MakeGuid("{E5C4FF09-0A88-48BB-BFE9-4788CB88AD1B}");
inline constexpr CLSID CLSID_TSL_EditText = MakeGuid("{F26660FF-AB2B-4575-A40F-43F6B7E5A9DE}");
inline constexpr CLSID CLSID_TSL_Button = MakeGuid("{1E525CD8-CAE2-4C3C-BF6B-A01A586518D4}");
inline constexpr CLSID CLSID_TSL_MovieClip = MakeGuid("{0E9EC269-D170-472E-A2B1-8A171AC8DA7B}");
inline constexpr CLSID CLSID_TSL_DataBlock = MakeGuid("{0A3D003C-89C6-4F91-B955-7E29D22079A0}");
inline constexpr CLSID CLSID_TSL_Paragraph = MakeGuid("{D426C68E-A35A-4743-9D3C-96E1A33CD89F}");
inline constexpr CLSID CLSID_TSL_TextRun = MakeGuid("{7876BC14-3740-49BE-BE08-2B52E19DEAB9}");
inline constexpr CLSID CLSID_TSL_StyleChangeRecord = MakeGuid("{901EF66B-D5E2-4DB3-BF67-DE9155744866}");
inline constexpr CLSID CLSID_TSL_StraightEdgeRecord = MakeGuid("{FFC9C6DA-49D5-46BC-B6AE-7243AE2A635D}");
inline constexpr CLSID CLSID_TSL_CurvedEdgeRecord = MakeGuid("{B230AE3D-7BFF-4DCF-B8CD-203A13D45A20}");
inline constexpr CLSID CLSID_TSL_SolidFill = MakeGuid("{ABF3F5F6-D72E-4C2B-8064-806370F59FF8}");
inline constexpr CLSID CLSID_TSL_LinearGradientFill = MakeGuid("{825D0D3D-4A7A-4E4E-B6EB-DF5F5C86B184}");
inline constexpr CLSID CLSID_TSL_RadialGradientFill = MakeGuid("{1DB48730-5B4B-4461-866A-D70DB077EBE6}");
inline constexpr CLSID CLSID_TSL_TiledBitmapFill = MakeGuid("{7D9597C6-300A-4B05-9711-7A1C2C3B2602}");
inline constexpr CLSID CLSID_TSL_ClippedBitmapFill = MakeGuid("{BC03CAE7-254D-40D3-B596-442FC07CF26D}");
inline constexpr CLSID CLSID_TSL_LineStyle = MakeGuid("{B173650B-9C07-4D59-9E82-DC5FC59FC640}");
inline constexpr CLSID CLSID_TSL_Path = MakeGuid("{1504195F-FAF3-4BE6-A97E-804B2B0AB578}");
// The template parameters class has no identifier of its own elsewhere; this
// one is the library's.
inline constexpr CLSID CLSID_TSL_TemplateParameters = MakeGuid("{393F904E-FF0C-4819-BA6E-7D3F8D43B106}");

// The element classes: the only classes a library file (an element file
// or a wizard's button library) may name for its object.
inline bool IsTesselElementClass(REFCLSID clsid) {
    for (const CLSID& known : {CLSID_TSL_Image, CLSID_TSL_Sound, CLSID_TSL_Video, CLSID_TSL_Shape, CLSID_TSL_StaticText,
                               CLSID_TSL_EditText, CLSID_TSL_Button, CLSID_TSL_MovieClip})
        if (known == clsid) return true;
    return false;
}

// Object types (ITSL_Object::GetType).
inline constexpr LONG TSL_TYPE_SHAPE = 1;
inline constexpr LONG TSL_TYPE_BUTTON = 2;
inline constexpr LONG TSL_TYPE_MOVIECLIP = 3;
inline constexpr LONG TSL_TYPE_IMAGE = 5;
inline constexpr LONG TSL_TYPE_SOUND = 6;
inline constexpr LONG TSL_TYPE_TEXT = 7;
inline constexpr LONG TSL_TYPE_VIDEO = 9;

#define TSL_INTERFACE(Name, Parent, Id)                  \
    struct Name : Parent {                                \
        static constexpr IID iid = MakeGuid(Id);          \
        using Base = Parent;

struct ITSL_Object;
struct ITSL_Rect;
struct ITSL_Color;
struct ITSL_Matrix;
struct ITSL_ColorTransform;
struct ITSL_Image;
struct ITSL_Sound;
struct ITSL_Timeline;
struct ITSL_FileStream;
struct ITSL_DataBlock;

// ------------------------------------------------------------- persistence

// Slot 3 names the class; Load and Save work at the stream's position.
// `context` of Load (the caller's library) is not used; `flag` of Save is
// not used.
struct ITSL_PersistStream : IUnknown {
    static constexpr IID iid = MakeGuid("{21507B80-457A-480D-A99B-AA760FC0E164}");
    using Base = IUnknown;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT Load(IStream* stream, void* context) = 0;
    virtual HRESULT Save(IStream* stream, LONG flag) = 0;
};

// ---------------------------------------------------------------- values

TSL_INTERFACE(ITSL_Parameter, IDispatch, "{F37F15EF-BFC8-4112-AADD-87058E365AA7}")
    virtual HRESULT GetName(BSTR* name) = 0;     // 7
    virtual HRESULT GetValue(VARIANT* value) = 0;  // 8: a copy
};

// Named VARIANT values; names compare exactly. A new set is empty.
TSL_INTERFACE(ITSL_Parameters, IDispatch, "{E36AF657-CF3F-4AB1-B2AB-805535445D8A}")
    // 7: a copy of the value; E_INVALIDARG (value left VT_EMPTY) when absent.
    virtual HRESULT GetValue(BSTR name, VARIANT* value) = 0;
    // 8: stores a copy (one reference for objects), replacing an old value.
    virtual HRESULT SetValue(BSTR name, VARIANT value) = 0;
    // 9: IEnumVARIANT of ITSL_Parameter items in the order names were added.
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;
    // 10: an absent name is no error.
    virtual HRESULT Remove(BSTR name) = 0;
    // 11: replaces this set's contents with the other's.
    virtual HRESULT CopyFrom(ITSL_Parameters* other) = 0;
};

// Row, column: (1,1) a, (1,2) b, (2,1) c, (2,2) d, (3,1) tx, (3,2) ty;
// x' = a·x + c·y + tx, y' = b·x + d·y + ty. A new matrix is the identity.
TSL_INTERFACE(ITSL_Matrix, IDispatch, "{7769B2DC-51F0-45EE-86AF-4E7082F243BE}")
    virtual HRESULT GetElement(LONG row, LONG column, double* value) = 0;  // 7
    virtual HRESULT SetElement(LONG row, LONG column, double value) = 0;   // 8
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    // 11: any pointer may be null.
    virtual HRESULT GetElements(double* a, double* b, double* c, double* d, double* tx, double* ty) = 0;
    virtual HRESULT SetElements(double a, double b, double c, double d, double tx, double ty) = 0;  // 12
    // 13: a new matrix, this transform followed by other.
    virtual HRESULT Multiply(ITSL_Matrix* other, ITSL_Matrix** result) = 0;
    virtual HRESULT Clone(ITSL_Matrix** copy) = 0;                     // 14
    virtual HRESULT TransformPoint(double* x, double* y) = 0;          // 15: in place
    virtual HRESULT Assign(ITSL_Matrix* source) = 0;                   // 16: copies the six terms
};

// Rows 1-4 red, green, blue, alpha; column 1 the multiplier (1 unchanged),
// column 2 the offset. A new transform is the identity.
TSL_INTERFACE(ITSL_ColorTransform, IDispatch, "{897054BD-9A28-4946-8596-F960BC2F2B2B}")
    virtual HRESULT GetElement(LONG row, LONG column, double* value) = 0;  // 7
    virtual HRESULT SetElement(LONG row, LONG column, double value) = 0;   // 8
    // 9: red, green, blue, alpha, each multiplier then offset; pointers may be null.
    virtual HRESULT GetElements(double* redMultiplier, double* redOffset, double* greenMultiplier,
                                double* greenOffset, double* blueMultiplier, double* blueOffset,
                                double* alphaMultiplier, double* alphaOffset) = 0;
    virtual HRESULT SetElements(double redMultiplier, double redOffset, double greenMultiplier,  // 10
                                double greenOffset, double blueMultiplier, double blueOffset,
                                double alphaMultiplier, double alphaOffset) = 0;
};

// A box in twips: left, top, right, bottom.
TSL_INTERFACE(ITSL_Rect, IDispatch, "{7A189F35-95FF-4E62-8673-ECA0F3FF7C76}")
    virtual HRESULT GetLeft(double* value) = 0;    // 7
    virtual HRESULT SetLeft(double value) = 0;     // 8
    virtual HRESULT GetTop(double* value) = 0;     // 9
    virtual HRESULT SetTop(double value) = 0;      // 10
    virtual HRESULT GetRight(double* value) = 0;   // 11
    virtual HRESULT SetRight(double value) = 0;    // 12
    virtual HRESULT GetBottom(double* value) = 0;  // 13
    virtual HRESULT SetBottom(double value) = 0;   // 14
    virtual HRESULT GetWidth(double* value) = 0;   // 15: right − left
    virtual HRESULT GetHeight(double* value) = 0;  // 16: bottom − top
    virtual HRESULT SetRect(double left, double top, double right, double bottom) = 0;       // 17
    virtual HRESULT GetRect(double* left, double* top, double* right, double* bottom) = 0;   // 18
};
using ITSL_Bounds = ITSL_Rect;

// A colour of four bytes; new: 0, 0, 0, 255.
TSL_INTERFACE(ITSL_Color, IDispatch, "{F1B72EE6-BF78-493F-ABC4-72A44E2A985E}")
    virtual HRESULT GetRed(BYTE* value) = 0;    // 7
    virtual HRESULT SetRed(BYTE value) = 0;     // 8
    virtual HRESULT GetGreen(BYTE* value) = 0;  // 9
    virtual HRESULT SetGreen(BYTE value) = 0;   // 10
    virtual HRESULT GetBlue(BYTE* value) = 0;   // 11
    virtual HRESULT SetBlue(BYTE value) = 0;    // 12
    virtual HRESULT GetAlpha(BYTE* value) = 0;  // 13
    virtual HRESULT SetAlpha(BYTE value) = 0;   // 14
    virtual HRESULT GetColor(BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha) = 0;  // 15
    virtual HRESULT SetColor(BYTE red, BYTE green, BYTE blue, BYTE alpha) = 0;      // 16
};

// 0 plain template, 1 page-flip album; new: 0.
TSL_INTERFACE(ITSL_TemplateParameters, IDispatch, "{92861E3A-3931-4C65-9CBD-484AF8D191F4}")
    virtual HRESULT GetKind(LONG* kind) = 0;  // 7
    virtual HRESULT SetKind(LONG kind) = 0;   // 8: 0 or 1
};

// Bytes of an image or sound.
TSL_INTERFACE(ITSL_DataBlock, IDispatch, "{CAE37FAD-116B-4D43-BD2F-8883BE8336AB}")
    virtual HRESULT GetSize(LONG* count) = 0;                // 7
    // 8: the block's own bytes, valid until it changes or is released.
    virtual HRESULT GetData(const BYTE** bytes) = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT SetData(const BYTE* bytes, LONG count) = 0;  // 12: copies
};

// A file opened with "rb" (read) or "wb" (create or truncate, write).
TSL_INTERFACE(ITSL_FileStream, IDispatch, "{083B4B31-E4A6-4DB7-B7DB-2A95ED8EB9FA}")
    // 7: up to `count` bytes; *read (may be null) says how many; S_FALSE at the end.
    virtual HRESULT Read(BYTE* bytes, LONG count, LONG* read) = 0;
    // 8: E_FAIL when not all bytes were written.
    virtual HRESULT Write(const BYTE* bytes, LONG count) = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    // 12: E_INVALIDARG for another mode, STG_E_FILENOTFOUND or STG_E_ACCESSDENIED
    // when the file cannot be opened; an open stream is closed first.
    virtual HRESULT Open(BSTR path, BSTR mode) = 0;
    virtual HRESULT Close() = 0;  // 13: S_FALSE when not open
};

// ------------------------------------------------------- element objects

// Every element object: type, name.
TSL_INTERFACE(ITSL_Object, IDispatch, "{81984207-735A-4943-B343-1385FEC6ECDC}")
    virtual HRESULT GetType(LONG* type) = 0;  // 7: TSL_TYPE_*
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT GetName(BSTR* name) = 0;  // 9
    virtual HRESULT SetName(BSTR name) = 0;   // 10
};

// Linkage kind 0 none, 1 and 2 with the two strings.
TSL_INTERFACE(ITSL_Linkage, IDispatch, "{A75A98DD-0303-48BA-9E14-1179C7ECC3E9}")
    virtual HRESULT GetIdentifier(BSTR* text) = 0;  // 7
    virtual HRESULT SetIdentifier(BSTR text) = 0;   // 8
    virtual HRESULT GetUrl(BSTR* text) = 0;         // 9
    virtual HRESULT SetUrl(BSTR text) = 0;          // 10
    virtual HRESULT GetKind(LONG* kind) = 0;        // 11
    virtual HRESULT SetKind(LONG kind) = 0;         // 12: 0, 1 or 2
};

TSL_INTERFACE(ITSL_LinkageOwner, ITSL_Object, "{D4A6207F-8C79-4D88-896A-10FC34E4AED7}")
    virtual HRESULT GetLinkage(ITSL_Linkage** linkage) = 0;  // 11
};

TSL_INTERFACE(ITSL_Image, ITSL_Object, "{F89C7165-BF5C-4461-A6C9-84E9F5986C64}")
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT GetData(ITSL_DataBlock** data) = 0;      // 13: a new block with a copy
    virtual HRESULT PutData(ITSL_DataBlock* data) = 0;       // 14: copies the bytes
    virtual HRESULT SaveToFile(ITSL_FileStream* file) = 0;   // 15: the encoded bytes
};

TSL_INTERFACE(ITSL_Sound, ITSL_Object, "{C729E3B5-6657-411E-A768-84A822EAD259}")
    virtual HRESULT PutData(ITSL_DataBlock* data) = 0;       // 11: copies the bytes
    virtual HRESULT SaveToFile(ITSL_FileStream* file) = 0;   // 12
    virtual HRESULT GetData(ITSL_DataBlock** data) = 0;      // 13: a new block with a copy
};

TSL_INTERFACE(ITSL_Video, ITSL_Object, "{DF2EECBB-02B5-4FA6-9B01-FBD4BA471431}")
    virtual HRESULT GetWidth(USHORT* value) = 0;       // 11
    virtual HRESULT GetHeight(USHORT* value) = 0;      // 12
    virtual HRESULT GetFrameCount(USHORT* value) = 0;  // 13
    virtual HRESULT GetCodec(BYTE* value) = 0;         // 14
    virtual HRESULT GetLeading(LONG* value) = 0;       // 15
    virtual HRESULT PutWidth(USHORT value) = 0;        // 16
    virtual HRESULT PutHeight(USHORT value) = 0;       // 17
    virtual HRESULT PutFrameCount(USHORT value) = 0;   // 18
    virtual HRESULT PutCodec(BYTE value) = 0;          // 19
    virtual HRESULT PutLeading(LONG value) = 0;        // 20
    virtual HRESULT Reserved21() = 0;
    virtual HRESULT AddFrame(const BYTE* bytes, LONG count) = 0;  // 22: copies
    // 23: index from 0 among added frames; the bytes stay the object's.
    virtual HRESULT GetFrame(LONG index, const BYTE** bytes, LONG* count) = 0;
};

// ------------------------------------------------------------------ texts

// Alignment 0 left, 1 centre, 2 right; the rest in twips.
TSL_INTERFACE(ITSL_ParagraphFormat, IDispatch, "{384C1BDC-3804-450B-9D6B-7FCC9E801BA8}")
    virtual HRESULT GetAlignment(LONG* value) = 0;    // 7
    virtual HRESULT SetAlignment(LONG value) = 0;     // 8
    virtual HRESULT GetLineSpacing(LONG* value) = 0;  // 9
    virtual HRESULT SetLineSpacing(LONG value) = 0;   // 10
    virtual HRESULT GetLeftMargin(LONG* value) = 0;   // 11
    virtual HRESULT SetLeftMargin(LONG value) = 0;    // 12
    virtual HRESULT GetRightMargin(LONG* value) = 0;  // 13
    virtual HRESULT SetRightMargin(LONG value) = 0;   // 14
    virtual HRESULT GetIndent(LONG* value) = 0;       // 15: first line
    virtual HRESULT SetIndent(LONG value) = 0;        // 16
};

// Character format of a run, also the font of an edit text.
TSL_INTERFACE(ITSL_CharFormat, IDispatch, "{8BDFF7AA-0400-4354-A3DB-91467F93F54E}")
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetFace(BSTR* face) = 0;              // 11
    virtual HRESULT SetFace(BSTR face) = 0;               // 12
    virtual HRESULT GetSize(LONG* size) = 0;              // 13
    virtual HRESULT SetSize(LONG size) = 0;               // 14
    virtual HRESULT GetColor(ITSL_Color** color) = 0;     // 15
    virtual HRESULT GetBold(VARIANT_BOOL* value) = 0;     // 16
    virtual HRESULT SetBold(VARIANT_BOOL value) = 0;      // 17
    virtual HRESULT GetItalic(VARIANT_BOOL* value) = 0;   // 18
    virtual HRESULT SetItalic(VARIANT_BOOL value) = 0;    // 19
};

struct ITSL_TextRun;
struct ITSL_Paragraph;

TSL_INTERFACE(ITSL_TextRunList, IDispatch, "{D4D5DD42-AA11-44DA-8574-CBFDBE5148CC}")
    virtual HRESULT Add(ITSL_TextRun* run) = 0;                    // 7
    virtual HRESULT GetCount(LONG* count) = 0;                     // 8
    virtual HRESULT GetItem(LONG index, ITSL_TextRun** run) = 0;   // 9: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;      // 10
};

TSL_INTERFACE(ITSL_ParagraphList, IDispatch, "{B0154BF9-9827-4328-A61E-A2B6B6C2522C}")
    virtual HRESULT Add(ITSL_Paragraph* paragraph) = 0;                  // 7
    virtual HRESULT GetCount(LONG* count) = 0;                           // 8
    virtual HRESULT GetItem(LONG index, ITSL_Paragraph** paragraph) = 0; // 9: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;            // 10
};

TSL_INTERFACE(ITSL_TextRun, IDispatch, "{8355CB13-9638-4DE2-B9E5-1F6956A81305}")
    virtual HRESULT GetFormat(ITSL_CharFormat** format) = 0;  // 7
    virtual HRESULT GetSpacing(LONG* value) = 0;              // 8
    virtual HRESULT SetSpacing(LONG value) = 0;               // 9
    virtual HRESULT GetStyle(LONG* value) = 0;                // 10: 0, 1 or 2
    virtual HRESULT SetStyle(LONG value) = 0;                 // 11
    virtual HRESULT GetUrl(BSTR* text) = 0;                   // 12
    virtual HRESULT SetUrl(BSTR text) = 0;                    // 13
    virtual HRESULT GetTarget(BSTR* text) = 0;                // 14
    virtual HRESULT SetTarget(BSTR text) = 0;                 // 15
    virtual HRESULT GetText(BSTR* text) = 0;                  // 16
    virtual HRESULT SetText(BSTR text) = 0;                   // 17
};

TSL_INTERFACE(ITSL_Paragraph, IDispatch, "{0E1D3DB1-244C-4E8A-897E-E36177601947}")
    virtual HRESULT GetFormat(ITSL_ParagraphFormat** format) = 0;  // 7
    virtual HRESULT GetRuns(ITSL_TextRunList** runs) = 0;          // 8
};

// Both text classes: kind 0 static, 1 edit.
TSL_INTERFACE(ITSL_Text, ITSL_Object, "{BC114E41-6A45-436F-8AEB-3CB380E16CF6}")
    virtual HRESULT GetTextKind(LONG* kind) = 0;  // 11
    virtual HRESULT GetRect(ITSL_Rect** rect) = 0;  // 12
};

TSL_INTERFACE(ITSL_StaticText, ITSL_Text, "{41937DB6-03E9-4926-80DE-5C1E2DFD81DD}")
    virtual HRESULT GetParagraphs(ITSL_ParagraphList** paragraphs) = 0;  // 13
};
using ITSL_TextContent = ITSL_StaticText;

TSL_INTERFACE(ITSL_EditText, ITSL_Text, "{F6C255E7-8AA9-4FCB-A0FE-943292414479}")
    virtual HRESULT GetInitialText(BSTR* text) = 0;            // 13
    virtual HRESULT SetInitialText(BSTR text) = 0;             // 14
    virtual HRESULT GetPassword(VARIANT_BOOL* value) = 0;      // 15
    virtual HRESULT SetPassword(VARIANT_BOOL value) = 0;       // 16
    virtual HRESULT GetHtml(VARIANT_BOOL* value) = 0;          // 17
    virtual HRESULT SetHtml(VARIANT_BOOL value) = 0;           // 18
    virtual HRESULT GetBorder(VARIANT_BOOL* value) = 0;        // 19
    virtual HRESULT SetBorder(VARIANT_BOOL value) = 0;         // 20
    virtual HRESULT GetReadOnly(VARIANT_BOOL* value) = 0;      // 21
    virtual HRESULT SetReadOnly(VARIANT_BOOL value) = 0;       // 22
    virtual HRESULT GetSelectable(VARIANT_BOOL* value) = 0;    // 23
    virtual HRESULT SetSelectable(VARIANT_BOOL value) = 0;     // 24
    virtual HRESULT GetVariableName(BSTR* text) = 0;           // 25
    virtual HRESULT SetVariableName(BSTR text) = 0;            // 26
    virtual HRESULT GetFont(ITSL_CharFormat** font) = 0;       // 27
    virtual HRESULT GetFormat(ITSL_ParagraphFormat** format) = 0;  // 28
};

// ------------------------------------------------------------------ shapes

// Record kinds 0 style change, 1 straight edge, 2 curved edge.
TSL_INTERFACE(ITSL_ShapeRecord, IDispatch, "{C1DDBF4F-DB85-475F-B64B-FB660FEA6914}")
    virtual HRESULT GetRecordKind(LONG* kind) = 0;  // 7
};

// Fill kinds 0 solid, 1 linear, 2 radial, 3 repeating bitmap, 4 clipped bitmap.
TSL_INTERFACE(ITSL_FillStyle, IDispatch, "{384A5610-82D9-48D3-B0C2-6D12D30F9DB3}")
    virtual HRESULT GetFillKind(LONG* kind) = 0;  // 7
};

TSL_INTERFACE(ITSL_LineStyle, IDispatch, "{A3510D4F-CAFD-4BB0-B026-80A590338AF8}")
    virtual HRESULT GetWidth(LONG* width) = 0;          // 7: twips
    virtual HRESULT PutWidth(LONG width) = 0;           // 8
    virtual HRESULT GetColor(ITSL_Color** color) = 0;   // 9
};

TSL_INTERFACE(ITSL_FillStyleList, IDispatch, "{CD6E0E5A-1E59-4A30-BF08-19A1D49924DD}")
    virtual HRESULT Add(ITSL_FillStyle* fill) = 0;                   // 7
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetCount(LONG* count) = 0;                       // 11
    virtual HRESULT GetItem(LONG index, ITSL_FillStyle** fill) = 0;  // 12: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;        // 13
};

TSL_INTERFACE(ITSL_LineStyleList, IDispatch, "{0E81A310-5D00-4858-AEEA-C1D72FAACB0D}")
    virtual HRESULT Add(ITSL_LineStyle* line) = 0;                   // 7
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetCount(LONG* count) = 0;                       // 11
    virtual HRESULT GetItem(LONG index, ITSL_LineStyle** line) = 0;  // 12: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;        // 13
};

TSL_INTERFACE(ITSL_ShapeRecordList, IDispatch, "{88E54BDA-C65F-4E0F-B8A2-F87D58FEF536}")
    virtual HRESULT GetCount(LONG* count) = 0;                           // 7
    virtual HRESULT Add(ITSL_ShapeRecord* record) = 0;                   // 8
    virtual HRESULT GetItem(LONG index, ITSL_ShapeRecord** record) = 0;  // 9: from 1
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;            // 12
};

// Flag indices: 0 fill style 0, 1 fill style 1, 2 line style, 3 move-to,
// 4 new styles. Putting an index or a move-to coordinate sets its flag.
TSL_INTERFACE(ITSL_StyleChangeRecord, ITSL_ShapeRecord, "{17BB1A79-443F-4A32-8DF8-E8F58974B2B4}")
    virtual HRESULT GetFlag(LONG index, VARIANT_BOOL* value) = 0;    // 8
    virtual HRESULT SetFlag(LONG index, VARIANT_BOOL value) = 0;     // 9
    virtual HRESULT GetFillStyle0(LONG* index) = 0;                  // 10
    virtual HRESULT PutFillStyle0(LONG index) = 0;                   // 11
    virtual HRESULT GetFillStyle1(LONG* index) = 0;                  // 12
    virtual HRESULT PutFillStyle1(LONG index) = 0;                   // 13
    virtual HRESULT GetLineStyle(LONG* index) = 0;                   // 14
    virtual HRESULT PutLineStyle(LONG index) = 0;                    // 15
    virtual HRESULT GetFillStyles(ITSL_FillStyleList** fills) = 0;   // 16: the new styles
    virtual HRESULT GetLineStyles(ITSL_LineStyleList** lines) = 0;   // 17
    virtual HRESULT GetMoveX(LONG* x) = 0;                           // 18
    virtual HRESULT PutMoveX(LONG x) = 0;                            // 19
    virtual HRESULT GetMoveY(LONG* y) = 0;                           // 20
    virtual HRESULT PutMoveY(LONG y) = 0;                            // 21
};

TSL_INTERFACE(ITSL_StraightEdgeRecord, ITSL_ShapeRecord, "{CE30C8DE-E622-4442-B287-C150443FA98B}")
    virtual HRESULT GetDx(LONG* value) = 0;  // 8
    virtual HRESULT PutDx(LONG value) = 0;   // 9
    virtual HRESULT GetDy(LONG* value) = 0;  // 10
    virtual HRESULT PutDy(LONG value) = 0;   // 11
};

// Control point relative to the start, anchor relative to the control point.
TSL_INTERFACE(ITSL_CurvedEdgeRecord, ITSL_ShapeRecord, "{A408E538-4543-40CC-848A-63FF28D3C151}")
    virtual HRESULT GetAnchorDx(LONG* value) = 0;   // 8
    virtual HRESULT PutAnchorDx(LONG value) = 0;    // 9
    virtual HRESULT GetAnchorDy(LONG* value) = 0;   // 10
    virtual HRESULT PutAnchorDy(LONG value) = 0;    // 11
    virtual HRESULT GetControlDx(LONG* value) = 0;  // 12
    virtual HRESULT PutControlDx(LONG value) = 0;   // 13
    virtual HRESULT GetControlDy(LONG* value) = 0;  // 14
    virtual HRESULT PutControlDy(LONG value) = 0;   // 15
};

TSL_INTERFACE(ITSL_SolidFill, ITSL_FillStyle, "{D887946E-9405-4968-8E19-9B1BCAB0ABC7}")
    virtual HRESULT GetColor(ITSL_Color** color) = 0;  // 8
};

TSL_INTERFACE(ITSL_GradientRecord, IDispatch, "{3433008F-7C24-4D53-A136-D2AFFFE433A4}")
    virtual HRESULT GetRatio(BYTE* ratio) = 0;         // 7
    virtual HRESULT GetColor(ITSL_Color** color) = 0;  // 8
};

TSL_INTERFACE(ITSL_GradientList, IDispatch, "{1296346D-0232-4EF5-8E7B-0016620F0273}")
    virtual HRESULT Add(BYTE ratio, BYTE red, BYTE green, BYTE blue, BYTE alpha) = 0;  // 7
    virtual HRESULT GetCount(LONG* count) = 0;                                         // 8
    virtual HRESULT GetItem(LONG index, ITSL_GradientRecord** record) = 0;             // 9: from 1
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;                          // 11
};

TSL_INTERFACE(ITSL_LinearGradientFill, ITSL_FillStyle, "{B0FF4825-682B-4559-BE1C-52B315D27CB2}")
    virtual HRESULT GetMatrix(ITSL_Matrix** matrix) = 0;            // 8
    virtual HRESULT GetGradients(ITSL_GradientList** records) = 0;  // 9
};

TSL_INTERFACE(ITSL_RadialGradientFill, ITSL_FillStyle, "{1909EDE1-BEC9-4D31-81CF-F5DAC66AD191}")
    virtual HRESULT GetMatrix(ITSL_Matrix** matrix) = 0;            // 8
    virtual HRESULT GetGradients(ITSL_GradientList** records) = 0;  // 9
};

TSL_INTERFACE(ITSL_TiledBitmapFill, ITSL_FillStyle, "{0D01B7B9-6C3F-413A-A869-3F1A33887FFA}")
    virtual HRESULT GetMatrix(ITSL_Matrix** matrix) = 0;  // 8
    virtual HRESULT GetImage(ITSL_Image** image) = 0;     // 9: null when none
    virtual HRESULT PutImage(ITSL_Image* image) = 0;      // 10: kept by reference
};

TSL_INTERFACE(ITSL_ClippedBitmapFill, ITSL_FillStyle, "{484688BE-A9F5-4870-A129-82BD6E665EFB}")
    virtual HRESULT GetMatrix(ITSL_Matrix** matrix) = 0;  // 8
    virtual HRESULT GetImage(ITSL_Image** image) = 0;     // 9
    virtual HRESULT PutImage(ITSL_Image* image) = 0;      // 10
};

TSL_INTERFACE(ITSL_Shape, ITSL_Object, "{8996F9CF-7811-489F-A12D-9A2F49A5135E}")
    virtual HRESULT GetRecords(ITSL_ShapeRecordList** records) = 0;   // 11
    virtual HRESULT GetLineStyles(ITSL_LineStyleList** lines) = 0;    // 12
    virtual HRESULT GetFillStyles(ITSL_FillStyleList** fills) = 0;    // 13
    virtual HRESULT GetRect(ITSL_Rect** rect) = 0;                    // 14
    virtual HRESULT UpdateBounds() = 0;                               // 15
    // 16: writes the shape's record into an open file.
    virtual HRESULT SaveToFile(ITSL_FileStream* file) = 0;
    // 17: replaces the shape by the record read from an open file; E_FAIL
    // (shape unchanged) when the file holds none.
    virtual HRESULT LoadFromFile(ITSL_FileStream* file) = 0;
    virtual HRESULT Reserved18() = 0;
    virtual HRESULT Update() = 0;                                     // 19
};

// ------------------------------------------------------------- timelines

// Source text and compiled byte code of a block of actions.
TSL_INTERFACE(ITSL_Actions, IDispatch, "{9D5E5902-8E91-401C-911D-D8F5C0A22E2E}")
    virtual HRESULT GetSource(BSTR* text) = 0;  // 7
    virtual HRESULT SetSource(BSTR text) = 0;   // 8
    // 9: a null buffer asks for the count; with a buffer, *count holds its
    // size on entry (E_INVALIDARG, count set, when too small) and the bytes
    // copied on return.
    virtual HRESULT GetByteCode(BYTE* buffer, LONG* count) = 0;
    virtual HRESULT PutByteCode(const BYTE* bytes, LONG count) = 0;  // 10: copies
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    // 13: VARIANT_TRUE when there is neither source text nor byte code.
    virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;
};

// The key frame's settings block: four bytes (the third a code 0-3), five
// 32-bit integers and two flags. New: bytes 1, 1, 1, 1, integers 0, flags
// (next-to-last, last) 0 and 1.
TSL_INTERFACE(ITSL_FrameSettings, IDispatch, "{E7333388-3B18-4A3E-8483-B8F56ADFC645}")
    virtual HRESULT GetValue2(LONG* value) = 0;  // 7: the second integer
    virtual HRESULT SetValue2(LONG value) = 0;   // 8
    virtual HRESULT GetValue3(LONG* value) = 0;  // 9
    virtual HRESULT SetValue3(LONG value) = 0;   // 10
    virtual HRESULT GetValue4(LONG* value) = 0;  // 11
    virtual HRESULT SetValue4(LONG value) = 0;   // 12
    virtual HRESULT GetValue5(LONG* value) = 0;  // 13
    virtual HRESULT SetValue5(LONG value) = 0;   // 14
    virtual HRESULT GetByte1(bool* value) = 0;   // 15: first flag byte
    virtual HRESULT SetByte1(bool value) = 0;    // 16
    virtual HRESULT GetByte2(bool* value) = 0;   // 17
    virtual HRESULT SetByte2(bool value) = 0;    // 18
    virtual HRESULT GetByte3(BYTE* value) = 0;   // 19: the code, 0 to 3
    virtual HRESULT SetByte3(BYTE value) = 0;    // 20
    virtual HRESULT GetByte4(bool* value) = 0;   // 21
    virtual HRESULT SetByte4(bool value) = 0;    // 22
    virtual HRESULT GetLastFlag(VARIANT_BOOL* value) = 0;       // 23
    virtual HRESULT SetLastFlag(VARIANT_BOOL value) = 0;        // 24
    virtual HRESULT GetNextToLastFlag(VARIANT_BOOL* value) = 0; // 25
    virtual HRESULT SetNextToLastFlag(VARIANT_BOOL value) = 0;  // 26
    virtual HRESULT GetValue1(LONG* value) = 0;  // 27: the first integer
    virtual HRESULT SetValue1(LONG value) = 0;   // 28
};

struct ITSL_Instance;
struct ITSL_Frame;
struct ITSL_Layer;
struct ITSL_Path;

// A placed object: name, live matrix and colour transform, clip actions.
TSL_INTERFACE(ITSL_Instance, IDispatch, "{FE553D56-E60A-43A2-986B-7EFC5FA7C5D2}")
    virtual HRESULT GetName(BSTR* name) = 0;                               // 7
    virtual HRESULT SetName(BSTR name) = 0;                                // 8
    virtual HRESULT GetMatrix(ITSL_Matrix** matrix) = 0;                   // 9
    virtual HRESULT GetColorTransform(ITSL_ColorTransform** cxform) = 0;   // 10
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT GetActions(ITSL_Actions** actions) = 0;                // 13
    virtual HRESULT GetObject(ITSL_Object** object) = 0;                   // 14
};

TSL_INTERFACE(ITSL_InstanceList, IDispatch, "{381BF7F3-1D81-404E-A168-F353779C7650}")
    // 7: matrix and colour transform are copied (null: identity); the
    // instance may be null.
    virtual HRESULT Add(ITSL_Object* object, ITSL_Matrix* matrix, ITSL_ColorTransform* cxform,
                        ITSL_Instance** instance) = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Remove(LONG index) = 0;                               // 9: from 1
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetCount(LONG* count) = 0;                            // 11
    virtual HRESULT GetItem(LONG index, ITSL_Instance** instance) = 0;    // 12: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;             // 13
};

// A key frame: start (frame number from 0), length, kind 1 plain or
// 2 motion tween to the next key frame.
TSL_INTERFACE(ITSL_Frame, IDispatch, "{96657894-198F-4DF8-B50E-B10F827FD5FA}")
    virtual HRESULT GetStart(LONG* start) = 0;                        // 7
    virtual HRESULT GetLength(LONG* length) = 0;                      // 8
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT GetKind(LONG* kind) = 0;                          // 10
    virtual HRESULT SetKind(LONG kind) = 0;                           // 11
    virtual HRESULT GetLabel(BSTR* label) = 0;                        // 12
    virtual HRESULT SetLabel(BSTR label) = 0;                         // 13
    virtual HRESULT GetSound(ITSL_Sound** sound) = 0;                 // 14: null when none
    virtual HRESULT PutSound(ITSL_Sound* sound) = 0;                  // 15: null removes
    virtual HRESULT Reserved16() = 0;
    virtual HRESULT Reserved17() = 0;
    virtual HRESULT GetActions(ITSL_Actions** actions) = 0;           // 18
    virtual HRESULT GetInstances(ITSL_InstanceList** instances) = 0;  // 19
    virtual HRESULT GetSettings(ITSL_FrameSettings** settings) = 0;   // 20
};

TSL_INTERFACE(ITSL_FrameList, IDispatch, "{42245620-96A8-4A5B-B010-FA4090A44374}")
    // 7: appends a key frame after the last one; length ≥ 1, kind 1 or 2.
    virtual HRESULT Add(LONG length, LONG kind, ITSL_Frame** frame) = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT GetCount(LONG* frames) = 0;                     // 10: number of frames
    virtual HRESULT GetItem(LONG frame, ITSL_Frame** keyFrame) = 0;  // 11: the key frame covering it
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;       // 12: the key frames
};

TSL_INTERFACE(ITSL_PathList, IDispatch, "{3AFA80DC-5027-47AA-A85C-AAA421BD5E35}")
    virtual HRESULT Add(ITSL_Path* path) = 0;                     // 7
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetCount(LONG* count) = 0;                    // 11
    virtual HRESULT GetItem(LONG index, ITSL_Path** path) = 0;    // 12: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;     // 13
};

// Kind 1 plain, 2 and 3 the two special layer kinds.
TSL_INTERFACE(ITSL_Layer, IDispatch, "{468609EA-8A24-40FF-B486-7E9F0481A02E}")
    virtual HRESULT GetName(BSTR* name) = 0;               // 7
    virtual HRESULT SetName(BSTR name) = 0;                // 8
    virtual HRESULT GetKind(LONG* kind) = 0;               // 9
    virtual HRESULT SetKind(LONG kind) = 0;                // 10
    virtual HRESULT GetFrames(ITSL_FrameList** frames) = 0;  // 11
    virtual HRESULT GetFrameCount(LONG* count) = 0;        // 12
    virtual HRESULT GetPaths(ITSL_PathList** paths) = 0;   // 13
};

TSL_INTERFACE(ITSL_LayerList, IDispatch, "{DC9B9083-D512-4D05-B668-9838137EB228}")
    // 7: appends a layer; the layer pointer may be null.
    virtual HRESULT Add(LONG kind, BSTR name, ITSL_Layer** layer) = 0;
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Reserved10() = 0;
    virtual HRESULT GetCount(LONG* count) = 0;                    // 11
    virtual HRESULT GetItem(LONG index, ITSL_Layer** layer) = 0;  // 12: from 1
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;     // 13
};

TSL_INTERFACE(ITSL_Timeline, IDispatch, "{FFED57EC-352B-43E0-A235-B71C43480704}")
    virtual HRESULT GetLayers(ITSL_LayerList** layers) = 0;      // 7
    virtual HRESULT Reserved8() = 0;
    virtual HRESULT Reserved9() = 0;
    virtual HRESULT Update() = 0;                                // 10
    virtual HRESULT GetFrameCount(LONG* count) = 0;              // 11: the longest layer
    virtual HRESULT Reserved12() = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
    virtual HRESULT Reserved15() = 0;
    virtual HRESULT GetInitActions(ITSL_Actions** actions) = 0;  // 16
};

TSL_INTERFACE(ITSL_Button, ITSL_Object, "{6A734B2D-D2FB-46EA-8E74-30F663441794}")
    virtual HRESULT GetTimeline(ITSL_Timeline** timeline) = 0;  // 11
    virtual HRESULT GetRect(ITSL_Rect** rect) = 0;              // 12
    virtual HRESULT UpdateBounds() = 0;                         // 13
    virtual HRESULT Update() = 0;                               // 14
};

TSL_INTERFACE(ITSL_MovieClip, ITSL_Object, "{96F91A00-E8A0-4DA7-93BA-38D21FB6DC97}")
    virtual HRESULT GetTimeline(ITSL_Timeline** timeline) = 0;  // 11
    virtual HRESULT GetRect(ITSL_Rect** rect) = 0;              // 12
    virtual HRESULT UpdateBounds() = 0;                         // 13
    virtual HRESULT Update() = 0;                               // 14
};

// A chain of quadratic segments: the start anchor, then control point and
// anchor of each segment, in twips.
TSL_INTERFACE(ITSL_Path, IDispatch, "{2D06CF70-6F3C-490E-BF51-783F3000C78C}")
    // 7: a VT_R8 array whose first dimension counts the n points (lower
    // bound 0) and whose data holds the n (x, y) pairs; null for no points.
    virtual HRESULT GetPoints(SAFEARRAY** points) = 0;
    // 8: n is the element count of the array's first dimension; its data
    // must begin with n (x, y) pairs of VT_R8 (E_INVALIDARG when it holds
    // fewer than 2n doubles, DISP_E_TYPEMISMATCH for another type).
    virtual HRESULT SetPoints(SAFEARRAY* points) = 0;
    virtual HRESULT GetCount(LONG* count) = 0;                        // 9
    virtual HRESULT GetPoint(LONG index, double* x, double* y) = 0;   // 10: from 1
    virtual HRESULT Reserved11() = 0;
    virtual HRESULT GetBounds(ITSL_Rect** bounds) = 0;                // 12: a new rect
};

#undef TSL_INTERFACE

// Makes every class of this library creatable through CoCreateInstance in
// this process (CoRegisterClassObject), for programs and tests that link the
// library; balanced by RevokeTesselComClasses (S_FALSE when already made).
extern "C" TESSELCOM_API HRESULT RegisterTesselComClasses();
extern "C" TESSELCOM_API void RevokeTesselComClasses();

// The in-process server entry points, exported under their standard names
// only by the small server module "TesselComServer" that the registry names
// (this library does not export them: a plug-in that links it would
// otherwise bind its own DllGetClassObject to this library's).
extern "C" TESSELCOM_API HRESULT TesselComGetClassObject(REFCLSID clsid, REFIID riid, void** object);
extern "C" TESSELCOM_API HRESULT TesselComCanUnloadNow();
// Adds (or removes) every class with `serverPath` as its in-process server.
extern "C" TESSELCOM_API HRESULT TesselComRegisterServer(const char* serverPath, BOOL registering);
