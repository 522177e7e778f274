/*
 * Serves the four path effects from one table: a CPathEffect keeps a reference to its row and
 * answers name, description, ids and flag out of it. The lookups by CLSID or by name return
 * pointers into that same table, so the caller owns nothing. The oval is told apart by its class
 * id and adds a second settings page and a ready path from GetPath. Generate passes the work on to
 * GenerateMotion.
 */
#include "Trevant/path_effects.h"

#include "Trevant/motion_path.h"
#include "Trevant/oval_path.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/translatable.h"

namespace {

constexpr CLSID kOvalPathClass = MakeGuid("{91C866B4-D1B9-4732-BDB6-563815ECE69D}");

// Hands out a new BSTR, which the caller frees as usual in COM. A null conversion result is
// reported as E_OUTOFMEMORY.
HRESULT OutText(BSTR* out, std::string_view text) {
    if (!out) return E_POINTER;
    *out = AnsiToBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT OutLong(LONG* out, LONG value) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// Its address lies inside this module, which is how GetModulePath below can tell which module to
// name.
void Anchor() {}

}  // namespace

// The row order matters: CPathEffectClass picks its row by index, so moving a row gives that class
// another effect's CLSID and texts.
const std::array<PathEffectInfo, kPathEffectCount> kPathEffects = {{
    {"AniPath", MakeGuid("{A197AAFE-508C-4EF5-AE6E-B7F100BB838D}"), TRANSLATABLE("Trevant", "Scribble"),
     TRANSLATABLE("Trevant", "Draw a scribble path"), 3005, 1, 0, TSL_EffectKindDrawnPath},
    {"LinePath", MakeGuid("{395DE60E-3316-4766-99E6-20498899995B}"), TRANSLATABLE("Trevant", "Line"),
     TRANSLATABLE("Trevant", "Draw a linear path"), 3010, 3, 0, TSL_EffectKindDrawnPath},
    {"OvalPath", kOvalPathClass, TRANSLATABLE("Trevant", "Oval"), TRANSLATABLE("Trevant", "Add an oval path"), 3008, 0,
     1, TSL_EffectKindPath},
    {"PenPath", MakeGuid("{5EAC2D5D-D042-43A0-A72D-289B89FA24B7}"), TRANSLATABLE("Trevant", "Curve"),
     TRANSLATABLE("Trevant", "Draw a curved path"), 3006, 2, 0, TSL_EffectKindDrawnPath},
}};

const PathEffectInfo* FindPathEffect(REFCLSID clsid) {
    for (const auto& entry : kPathEffects)
        if (entry.clsid == clsid) return &entry;
    return nullptr;
}

const PathEffectInfo* FindPathEffect(std::string_view name) {
    for (const auto& entry : kPathEffects)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool IsOvalPath(const PathEffectInfo& info) { return info.clsid == kOvalPathClass; }

// The array comes from CoTaskMemAlloc, so the caller releases it with CoTaskMemFree. Both outputs
// are cleared first and the count is set last, so a failed allocation leaves null and 0. Index n -
// 1 puts the path page in slot 1 behind the oval's own page, or in slot 0 for the other effects.
HRESULT CPathEffect::GetPages(CLSID** pages, LONG* count) {
    if (!pages || !count) return E_POINTER;
    *pages = nullptr;
    *count = 0;
    const bool oval = IsOvalPath(m_info);
    const LONG n = oval ? 2 : 1;
    *pages = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID) * static_cast<std::size_t>(n)));
    if (!*pages) return E_OUTOFMEMORY;
    if (oval) (*pages)[0] = kPageOvalPath;
    (*pages)[n - 1] = kPagePathEffect;
    *count = n;
    return S_OK;
}

HRESULT CPathEffect::Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters* effectParameters,
                              ITSL_Parameters* clipParameters) {
    return ComGuard([&] { return GenerateMotion(timeline, start, length, effectParameters, clipParameters); });
}

HRESULT CPathEffect::GetName(BSTR* name) { return OutText(name, Translated(m_translation, "Trevant", m_info.text)); }
HRESULT CPathEffect::GetDescription(BSTR* description) {
    return OutText(description, Translated(m_translation, "Trevant", m_info.description));
}
HRESULT CPathEffect::GetModulePath(BSTR* path) {
    return OutText(path, ::GetModulePath(reinterpret_cast<const void*>(&Anchor)));
}
HRESULT CPathEffect::GetBitmapId(LONG* id) { return OutLong(id, m_info.bitmapId); }
HRESULT CPathEffect::GetFlag(LONG* flag) { return OutLong(flag, m_info.flag); }
HRESULT CPathEffect::GetDefaultLength(LONG, LONG* frames) { return OutLong(frames, kPathEffectLength); }

HRESULT CPathEffect::GetPathKind(LONG* kind) {
    const HRESULT hr = OutLong(kind, m_info.pathKind);
    if (FAILED(hr)) return hr;
    return m_info.pathKind == 0 ? E_NOTIMPL : S_OK;
}

HRESULT CPathEffect::GetPath(IUnknown** path) {
    // This test comes before the null check, so a drawn kind answers E_NOTIMPL even for a null
    // pointer.
    if (!IsOvalPath(m_info)) {
        if (path) *path = nullptr;
        return E_NOTIMPL;
    }
    if (!path) return E_POINTER;
    *path = nullptr;
    return ComGuard([&] {
        ITSL_Path* oval = nullptr;
        const HRESULT hr = CreateOvalPath(0, 0, 3000, 3000, 0, true, &oval);
        *path = oval;
        return hr;
    });
}
