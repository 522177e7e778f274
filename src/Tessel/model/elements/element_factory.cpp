/*
 * Makes library elements from their type codes through one constant table that pairs each code
 * with a name, a maker and a load flag. CreateElementByType finds the row and calls its maker,
 * except that a text element comes from the installed maker while one is set. That maker is shared
 * by the whole process, and changing it affects only later calls: elements already made keep their
 * class.
 */
#include <algorithm>
#include <iterator>
#include <new>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/video_element.h"

namespace {

// A plain function per kind, so its address can stand in the constexpr table below.
template <class T>
std::unique_ptr<CElement> Make() {
    return std::make_unique<T>();
}

// Every kind of the document format. A kind whose class is not built yet has
// no maker: the factory gives null for it and the library refuses to load it.
constexpr ElementKindInfo kKinds[] = {
    {ElementType::kImage, "image", &Make<CImageElement>, true},
    {ElementType::kSound, "sound", &Make<CSoundElement>, true},
    {ElementType::kFont, "font", &Make<CFontElement>, true},
    {ElementType::kAction, "action", nullptr, false},
    {ElementType::kVideo, "video", &Make<CVideoElement>, true},
    {ElementType::kShape, "shape", &Make<CShapeElement>, true},
    {ElementType::kText, "text", &Make<CTextElement>, true},
    {ElementType::kButton, "button", &Make<CButtonElement>, true},
    {ElementType::kMorphShape, "morph shape", &Make<CMorphShapeElement>, true},
    {ElementType::kMovieClip, "movie clip", &Make<CMovieClipElement>, true},
    {ElementType::kMovieClip2, "movie clip", nullptr, true},
    {ElementType::kComponent, "component", &Make<CComponentElement>, false},
};

CElement* (*g_textElementMaker)() = nullptr;
[[maybe_unused]] const bool g_makerRegistered =
    RegisterInstallable("SetTextElementMaker", [] { return g_textElementMaker == nullptr; });

}  // namespace

void SetTextElementMaker(CElement* (*maker)()) { g_textElementMaker = maker; }

const ElementKindInfo* FindElementKind(std::uint16_t code) {
    auto it = std::find_if(std::begin(kKinds), std::end(kKinds), [code](const auto& k) { return k.code == code; });
    // The pointer leads into the static table, so it stays valid for the whole run and is not the
    // caller's to free.
    return it == std::end(kKinds) ? nullptr : &*it;
}

std::unique_ptr<CElement> CreateElementByType(std::uint16_t code) {
    const ElementKindInfo* kind = FindElementKind(code);
    // Two misses end here: 0x999 has no row at all, while 0x104 has a row whose maker is null.
    if (!kind || !kind->create) return nullptr;
    // Ownership of the maker's raw pointer passes to the unique_ptr, so the maker must keep no
    // claim on it.
    if (code == ElementType::kText && g_textElementMaker) return std::unique_ptr<CElement>(g_textElementMaker());
    try {
        return kind->create();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
