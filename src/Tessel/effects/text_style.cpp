/*
 * Keeps a text-decoration style in memory, moves it between slots of a compound file and renders
 * it on a sample letter. CTextStyle inherits its plain values and owns a fill style, which it
 * clones on the way in instead of sharing. Saving serialises the style into a byte buffer, then
 * writes that behind a two-byte word; loading opens the same storage and stream names and works on
 * a clone until the record has been read. The preview never touches the file: it puts the values
 * into a COM parameter set and runs the common text decoration on a text built in memory.
 */
#include "Tessel/effects/text_style.h"

#include <string>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/streams/stream_io.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/folders.h"
#include "platform/storage/storage.h"

namespace {

// Stored ahead of the record as two bytes, low byte first, so the stream begins 01 00.
constexpr std::uint16_t kFormatWord = 1;

// Slot 2 gives "Style2". The text is plain ASCII, so widening it char by char to UTF-16 is exact.
std::u16string SlotName(int slot) {
    const std::string text = "Style" + std::to_string(slot);
    return std::u16string(text.begin(), text.end());
}

constexpr char kPreviewFace[] = "Arial Black";
constexpr std::uint16_t kPreviewSize = 800;
// The three channels are equal, so the byte order does not matter here; the glyph run in
// CreatePreview spells out the same grey as 0x65, 0x65, 0x65.
constexpr std::uint32_t kPreviewColor = 0x656565;  // 0x00BBGGRR

// The key's BSTR belongs to the local wrapper and is freed on return, so it lives just for the
// call.
HRESULT SetValue(ITSL_Parameters* parameters, const char* key, VARIANT value) {
    CComBSTR name(key);
    return parameters->SetValue(name.Get(), value);
}

HRESULT SetInt(ITSL_Parameters* parameters, const char* key, std::int32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return SetValue(parameters, key, v);
}

HRESULT SetFloat(ITSL_Parameters* parameters, const char* key, float value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = value;
    return SetValue(parameters, key, v);
}

// Colours travel unsigned: a value such as 0xFF000000 does not fit a signed 32-bit integer.
HRESULT SetColor(ITSL_Parameters* parameters, const char* key, std::uint32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    return SetValue(parameters, key, v);
}

}  // namespace

CTextStyle::CTextStyle() : m_fillStyle(std::make_unique<CFillStyle>(CFillStyle::kSolid)) {
    m_fillStyle->color = CRGBA(255, 0, 0, 255);
}

// Defined here because the header only forward-declares CFillStyle, and destroying the unique_ptr
// needs the complete type.
CTextStyle::~CTextStyle() = default;

// Copying is deleted for the class, so the base part is assigned by itself. The constructor has
// already given the copy a red fill; SetFillStyle replaces it, or clears it when this style has
// none.
std::unique_ptr<CTextStyle> CTextStyle::Clone() const {
    auto copy = std::make_unique<CTextStyle>();
    static_cast<TextStyleValues&>(*copy) = *this;
    copy->SetFillStyle(m_fillStyle.get());
    return copy;
}

CFillStyle* CTextStyle::SetFillStyle(const CFillStyle* fill) {
    // The clone is made before the old fill is released, so passing the style's own current fill
    // works too.
    m_fillStyle = fill ? fill->Clone() : nullptr;
    return m_fillStyle.get();
}

void CTextStyle::Save(CByteWriter& writer) const {
    writer.WriteInt(breakApart);
    writer.WriteInt(textBorder);
    writer.WriteInt(borderWidth);
    writer.WriteUInt32(borderColor);
    writer.WriteInt(addShadow);
    writer.WriteInt(shadowSize);
    writer.WriteUInt32(shadowColor);
    writer.WriteInt(customFill);
    writer.WriteInt(fillIndividually);
    writer.WriteInt(fillAngle);
    // The flag tells the reader whether a fill-style record follows; without it the end of the
    // values could not be told from the start of a fill.
    writer.WriteInt(m_fillStyle ? 1 : 0);
    if (m_fillStyle) m_fillStyle->Save(writer);
}

void CTextStyle::Load(CByteReader& reader) {
    reader.ReadInt(breakApart);
    reader.ReadInt(textBorder);
    reader.ReadFloat(borderWidth);
    reader.ReadUInt32(borderColor);
    reader.ReadInt(addShadow);
    reader.ReadFloat(shadowSize);
    reader.ReadUInt32(shadowColor);
    reader.ReadInt(customFill);
    reader.ReadInt(fillIndividually);
    reader.ReadInt(fillAngle);
    std::int32_t present = 0;
    reader.ReadInt(present);
    if (present == 1) {
        // Loaded into a local first, so an exception in the middle of the fill record leaves the
        // present fill in place.
        auto fill = std::make_unique<CFillStyle>();
        fill->Load(reader);
        m_fillStyle = std::move(fill);
    }
}

std::unique_ptr<CShapeElement> CTextStyle::CreatePreview() const {
    try {
        // Declared first: the text's glyph run names it.
        CFontElement font(kPreviewFace, false, false);
        // The letter is described twice: as an editable paragraph with its format, and as a
        // positioned glyph run. Both use the same face, size and grey.
        CRichTextElement text;
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(
            CTextFormat(kPreviewFace, kPreviewSize, kPreviewColor, 0, 0, 0, 0, "", ""), u"A"));
        text.lines.push_back(std::move(line));
        // The one-letter line laid out: its glyph on the baseline one em
        // down. Each piece is centred on its own origin afterwards, so the
        // position does not show in the preview.
        text.AddRun(u'A', &font, CRGBA(0x65, 0x65, 0x65, 0xFF), 0, kPreviewSize, kPreviewSize, 0);

        ComPtr<ITSL_Parameters> parameters;
        if (FAILED(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                    parameters.ReceiveVoid())))
            return nullptr;
        ITSL_Parameters* set = parameters.Get();
        // A value that cannot be stored falls back to its key's default.
        SetInt(set, "Common.BreakApart", breakApart);
        SetInt(set, "Common.TextBorder", textBorder);
        SetInt(set, "Common.AddShadow", addShadow);
        SetInt(set, "Common.FillAngle", fillAngle);
        SetInt(set, "Common.CustomFill", customFill);
        SetFloat(set, "Common.BorderWidth", borderWidth);
        SetFloat(set, "Common.ShadowSize", shadowSize);
        SetColor(set, "Common.BorderColor", borderColor);
        SetColor(set, "Common.ShadowColor", shadowColor);
        // The preview fills character by character whatever the style says;
        // with one letter both give the same picture.
        SetInt(set, "Common.FillIndividually", 1);
        if (m_fillStyle) {
            // This reference is dropped at the end of the block, while the parameter set goes on
            // using the fill through its own.
            ComPtr<ITSL_FillStyle> fill;
            if (SUCCEEDED(FillStyleToCom(m_fillStyle.get(), fill.Receive()))) {
                VARIANT v;
                VariantInit(&v);
                v.vt = VT_UNKNOWN;
                v.punkVal = fill.Get();  // the set takes its own reference
                SetValue(set, "Common.FillStyle", v);
            }
        }
        CElementPartList parts;
        // Identity transforms leave the letter at its own size and colours, so what shows is the
        // style alone. Failure and an empty list both end as null, which keeps front() below
        // valid.
        if (FAILED(ApplyCommonParameters(&text, CMatrix(), CCxform(), set, parts)) || parts.empty()) return nullptr;
        // Ownership of the first part passes to the caller; other parts, if there are any, go with
        // the list.
        return std::move(parts.front().element);
    } catch (...) {
        return nullptr;
    }
}

std::filesystem::path GetTextStylePath() { return GetUserDataDirectory() / "textstyle.tsm"; }

HRESULT LoadTextStyle(CTextStyle& style, int slot) { return LoadTextStyle(style, slot, GetTextStylePath()); }
HRESULT SaveTextStyle(const CTextStyle& style, int slot) { return SaveTextStyle(style, slot, GetTextStylePath()); }

HRESULT LoadTextStyle(CTextStyle& style, int slot, const std::filesystem::path& file) {
    // Checked before any file access, so a bad slot neither opens nor creates the file.
    if (slot < 0 || slot >= kTextStyleSlots) return E_INVALIDARG;
    try {
        ComPtr<IStorage> root, storage;
        ComPtr<IStream> stream;
        // Other readers may have the file open at the same time, but no writer. The storage and
        // stream inside are opened exclusively, which compound files require of nested elements.
        HRESULT hr = StgOpenStorage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root.Receive());
        if (FAILED(hr)) return hr;
        const std::u16string name = SlotName(slot);
        if (FAILED(hr = root->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                          storage.Receive())))
            return hr;
        if (FAILED(hr = storage->OpenStream(u"TextStyle", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                            stream.Receive())))
            return hr;
        std::uint8_t word[2];
        // Moves the stream past the leading word, so that the record starts at the reader's first
        // byte.
        if (FAILED(hr = ReadExact(stream.Get(), word, sizeof word))) return hr;
        CByteReader reader;
        if (FAILED(hr = ReadBytesFromStream(stream.Get(), reader))) return hr;
        // Read into a copy so that a damaged record leaves the style as it was.
        auto loaded = style.Clone();
        loaded->Load(reader);
        // Reached only when the whole record has been read. The base values are assigned first,
        // then the fill is cloned, since the loaded copy and its fill end with this block.
        static_cast<TextStyleValues&>(style) = *loaded;
        style.SetFillStyle(loaded->GetFillStyle());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // The reader's exception for a short or broken record ends here as E_FAIL.
        return E_FAIL;
    }
}

HRESULT SaveTextStyle(const CTextStyle& style, int slot, const std::filesystem::path& file) {
    if (slot < 0 || slot >= kTextStyleSlots) return E_INVALIDARG;
    try {
        ComPtr<IStorage> root, storage;
        ComPtr<IStream> stream;
        // An existing file is opened, not recreated, because it also holds the other slots. Only
        // the file-not-found result leads to a new one.
        HRESULT hr = StgOpenStorage(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive());
        if (hr == STG_E_FILENOTFOUND) {
            std::error_code ec;
            // The error code keeps a folder that cannot be made from throwing; creating the file
            // then fails and supplies the HRESULT to return.
            std::filesystem::create_directories(file.parent_path(), ec);
            hr = StgCreateDocfile(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive());
        }
        if (FAILED(hr)) return hr;
        const std::u16string name = SlotName(slot);
        // The create flag replaces a storage of the same name, so saving to a slot again drops its
        // old content and leaves the others alone.
        if (FAILED(hr = root->CreateStorage(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                            storage.Receive())))
            return hr;
        if (FAILED(hr = storage->CreateStream(u"TextStyle", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                              0, stream.Receive())))
            return hr;
        CByteWriter writer;
        style.Save(writer);
        const std::uint8_t word[2] = {kFormatWord & 0xFF, kFormatWord >> 8};
        // A failed write is reported: the slot would otherwise read back damaged.
        if (FAILED(hr = WriteExact(stream.Get(), word, sizeof word)) ||
            FAILED(hr = WriteBytesToStream(stream.Get(), writer)))
            return hr;
        // The stream and then its storage are released before the root commits, from the inside
        // out, so nothing below the root is still open at that point.
        stream.Reset();
        storage.Reset();
        return root->Commit(STGC_DEFAULT) < 0 ? E_FAIL : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
