#pragma once
// Text-style presets: six stored combinations of the common text-decoration
// keys, kept in the compound file "textstyle.tsm" in the per-user data
// folder, one storage "Style<n>" per slot with a stream "TextStyle".

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/com/unknown.h"

class CByteReader;
class CByteWriter;
class CFillStyle;
class CShapeElement;

inline constexpr int kTextStyleSlots = 6;

// Record, each value 4 bytes little-endian: break apart, text border,
// border width (float), border colour, add shadow, shadow size (float),
// shadow colour, custom fill, fill individually, fill angle, fill-style
// present (1 or 0), then the fill-style record when present.
// The values of a text style, which the effects also take as their common
// parameters (the effect pages' common values add the playing options).
struct TextStyleValues {
    std::int32_t breakApart = 1;
    std::int32_t textBorder = 0;
    float borderWidth = 1.0f;
    std::uint32_t borderColor = 0xFF000000u;
    std::int32_t addShadow = 0;
    float shadowSize = 1.0f;
    std::uint32_t shadowColor = 0xFF7F7F7Fu;
    std::int32_t customFill = 0;
    std::int32_t fillIndividually = 1;
    std::int32_t fillAngle = 90;
};

class CTextStyle : public TextStyleValues {
public:
    // The defaults of a new style: a solid red custom fill, turned off.
    CTextStyle();
    virtual ~CTextStyle();
    CTextStyle(const CTextStyle&) = delete;
    CTextStyle& operator=(const CTextStyle&) = delete;

    // Same values and a clone of the fill style.
    std::unique_ptr<CTextStyle> Clone() const;
    // Replaces the fill style by a clone (null clears it); returns the clone.
    CFillStyle* SetFillStyle(const CFillStyle* fill);
    CFillStyle* GetFillStyle() const { return m_fillStyle.get(); }

    // The letter "A" in "Arial Black" at 800 twips, decorated by this
    // style as an effect would decorate a text (always filled character by
    // character); null when it cannot be made.
    std::unique_ptr<CShapeElement> CreatePreview() const;

    void Save(CByteWriter& writer) const;
    // Throws CByteReadError for a short or broken record; the fields read
    // before stay.
    void Load(CByteReader& reader);

private:
    std::unique_ptr<CFillStyle> m_fillStyle;
};

// "textstyle.tsm" in the per-user data folder.
std::filesystem::path GetTextStylePath();
// The slot's style from the file; the storage error (the style unchanged)
// when the file, slot or stream is missing, E_FAIL for a damaged record.
// E_INVALIDARG for a slot outside 0 to 5.
HRESULT LoadTextStyle(CTextStyle& style, int slot);
// Writes the style into the slot, creating the file when needed; the
// storage error when the file or slot cannot be created.
HRESULT SaveTextStyle(const CTextStyle& style, int slot);
// The same against a file of the caller's choice (tests, other folders).
HRESULT LoadTextStyle(CTextStyle& style, int slot, const std::filesystem::path& file);
HRESULT SaveTextStyle(const CTextStyle& style, int slot, const std::filesystem::path& file);
