#pragma once
// The four path effects: objects follow a path that the user draws
// (scribble, curve, line) or a ready oval. They differ only in where the
// path comes from; all of them generate with GenerateMotion.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Quorvel/Quorvel.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/translatable.h"

inline constexpr GUID kTrevantAppId = MakeGuid("{B6A44A73-B687-40D9-A4D4-A1466486CAF8}");
inline constexpr GUID kTrevantTypeLibrary = MakeGuid("{B6321F82-0E01-4F87-B1E2-5480EE9CAF60}");
// The type library's coclass that no class object serves.
inline constexpr CLSID kMoveClass = MakeGuid("{ACFADB9B-204B-4758-BBD3-1F8DED632BC3}");
// The settings pages the effects name.
inline constexpr CLSID kPagePathEffect = MakeGuid("{A2D0352B-82B2-42CD-B643-7E3B44805066}");
inline constexpr CLSID kPageOvalPath = MakeGuid("{11486858-4018-4082-B224-DD1EEC1B23F3}");

// The effects' default length in frames, whatever the number of objects.
inline constexpr std::int32_t kPathEffectLength = 24;

struct PathEffectInfo {
    std::string_view name;         // class name, ProgID part
    CLSID clsid;
    std::string_view text;  // the English name, translated where shown
    std::string_view description;
    std::int32_t bitmapId;
    // ITSL_PathSource::GetPathKind: 0 for a ready path (fetched with
    // GetPath), else the drawing tool the host offers.
    std::int32_t pathKind;
    // ITSL_EffectInfo::GetFlag: 1 opens the settings when picked.
    std::int32_t flag;
    // The category entry's value (TSL_EffectKind).
    std::int32_t kind;
};

// In the order of the module's class map, which registration follows.
inline constexpr std::size_t kPathEffectCount = 4;
extern const std::array<PathEffectInfo, kPathEffectCount> kPathEffects;

const PathEffectInfo* FindPathEffect(REFCLSID clsid);
const PathEffectInfo* FindPathEffect(std::string_view name);
bool IsOvalPath(const PathEffectInfo& info);

// One effect object: generator first (also IUnknown and IDispatch), then
// information and path source.
class CPathEffect : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo, ITSL_PathSource> {
public:
    CPathEffect(ModuleCount* module, const PathEffectInfo& info) : ComObject(module), m_info(info) {}

    // The path page; the oval's own page first for the oval.
    HRESULT GetPages(CLSID** pages, LONG* count) override;
    HRESULT Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters* effectParameters,
                     ITSL_Parameters* clipParameters) override;

    HRESULT GetName(BSTR* name) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT GetModulePath(BSTR* path) override;
    HRESULT GetBitmapId(LONG* id) override;
    HRESULT GetFlag(LONG* flag) override;
    HRESULT GetDefaultLength(LONG parts, LONG* frames) override;

    // The oval writes 0 and answers E_NOTIMPL: the host reads the value.
    HRESULT GetPathKind(LONG* kind) override;
    // The oval's path round a 3000 twips square from its top left anchor,
    // counter-clockwise; E_NOTIMPL (and null) for the drawn kinds.
    HRESULT GetPath(IUnknown** path) override;

    const PathEffectInfo& Info() const { return m_info; }
    // Where the name and description are shown in the user's language; null
    // keeps the English.
    void UseTranslation(TextTranslation translation) { m_translation = translation; }

private:
    const PathEffectInfo& m_info;
    TextTranslation m_translation = nullptr;
};

// A class per effect, constructed from the module count alone, for the
// class factories.
template <std::size_t Index>
class CPathEffectClass : public CPathEffect {
public:
    explicit CPathEffectClass(ModuleCount* module) : CPathEffect(module, kPathEffects[Index]) {}
};
