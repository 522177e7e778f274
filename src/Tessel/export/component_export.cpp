/*
 * Prepares component elements for export as movie clips. It writes the event code that registers a
 * component's classes and sets its parameters, wraps its timeline in a clip, and builds a text
 * field for component labels whose characters and font are gathered label by label.
 * CComponentClipCache only borrows the timelines and hands them back in its destructor, so the
 * components must outlive the cache.
 */
#include "Tessel/export/component_export.h"

#include <algorithm>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/text.h"

namespace {

constexpr const char* kEventBegin = "//{{TESSEL_EVENT\r\n";
constexpr const char* kEventEnd = "//}}TESSEL_EVENT\r\n";

// Backslashes doubled, then each double quote preceded by a backslash.
std::string EscapeValue(const std::string& value) {
    // The backslashes have to be doubled first; otherwise those added before quotes would be
    // doubled too. The value say "a\b" becomes say \"a\\b\".
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += '\\';
        out += c;
    }
    std::string quoted;
    quoted.reserve(out.size());
    for (char c : out) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

// The type decides the form: a string is quoted, an array becomes a list of quoted items, and any
// other value is written unquoted as an expression. A string OK gives = "OK", a number 5 gives =
// 5.
std::string Assignment(const CComponentParam& param) {
    if (param.type == "string") return " = \"" + EscapeValue(param.value) + "\"";
    if (param.type == "array") {
        std::string text = " = new Array(";
        bool first = true;
        // Escaping is done on the whole value before the split, so the items are quoted below
        // without being escaped again.
        for (const std::string& item : SplitEscapedList(EscapeValue(param.value))) {
            if (!first) text += ",";
            first = false;
            text += "\"" + item + "\"";
        }
        return text + ")";
    }
    // An empty value would leave the statement without an expression.
    if (param.value.empty()) return " = undefined";
    return " = " + param.value;
}

}  // namespace

// Produces two marked blocks: initialize registers the component's class and its subclasses, and
// construct assigns the parameters in their stored order. Ids, class names and parameter names are
// inserted unescaped.
std::string BuildComponentEventCode(const CComponentElement& component) {
    std::string code = kEventBegin;
    code += "onClipEvent(initialize){Object.registerClass(\"" + component.id + "\"," + component.scriptClass + ");";
    for (const auto& [subId, subClass] : component.subclasses)
        code += "Object.registerClass(\"" + subId + "\"," + subClass + ");";
    code += "}";
    code += kEventEnd;
    code += kEventBegin;
    code += " onClipEvent(construct){";
    for (const CComponentParam& param : component.params) code += param.name + Assignment(param) + ";\r\n";
    code += "}";
    code += kEventEnd;
    return code;
}

void AddComponentEventCode(const CComponentElement& component, CPlacement& placement) {
    const std::string code = BuildComponentEventCode(component);
    if (!placement.clipActions) placement.clipActions = std::make_unique<CActionElement>();
    placement.clipActions->actionKind = CActionElement::kClipEvent;
    // The generated code goes ahead of the placement's own source, which is kept. Nothing checks
    // for code added earlier, so call this once for each placement.
    placement.clipActions->SetSource(code + placement.clipActions->sourceText);
}

// Undoes the loan made by GetClip. Each timeline gets its earlier owner back and loses init
// actions it did not have when it was lent. The release keeps the clip from deleting a timeline
// that is not its own.
CComponentClipCache::~CComponentClipCache() {
    for (auto& [id, entry] : m_clips) {
        if (CTimeline* timeline = entry.clip->timeline.get()) {
            timeline->owner = entry.previousOwner;
            if (!entry.hadInitActions) timeline->initActions.reset();
        }
        (void)entry.clip->timeline.release();
    }
}

// Clips are shared by component id: a second component with the same id gets the first one's clip,
// and existed tells the caller so. The component must have a timeline, as it is used without a
// null test.
CMovieClipElement* CComponentClipCache::GetClip(const CComponentElement& component, bool& existed) {
    existed = false;
    const auto found = m_clips.find(component.id);
    if (found != m_clips.end()) {
        existed = true;
        return found->second.clip.get();
    }
    Entry entry;
    entry.clip = std::make_unique<CMovieClipElement>();
    CTimeline* timeline = component.GetTimeline();
    // Both values are noted before the owner is overwritten, because the destructor needs them to
    // restore the timeline.
    entry.previousOwner = timeline->owner;
    entry.hadInitActions = timeline->initActions != nullptr;
    entry.clip->timeline.reset(timeline);
    timeline->owner = entry.clip.get();
    // Moving the entry into the map moves only the unique_ptr, so this pointer stays valid for as
    // long as the cache lives.
    CMovieClipElement* raw = entry.clip.get();
    m_clips.emplace(component.id, std::move(entry));
    return raw;
}

// Gives text only for classes whose name starts with the labelled package, and only from a label
// parameter of type string; otherwise the result is empty.
std::u16string ComponentLabelText(const CComponentElement& component) {
    if (!component.scriptClass.starts_with(kLabelledComponentPackage)) return {};
    for (const CComponentParam& param : component.params)
        if (param.name == "label" && param.type == "string") return AnsiToWideString(param.value);
    return {};
}

ComponentLabelField MakeComponentLabelField() {
    ComponentLabelField made;
    made.field = std::make_unique<CTextElement>();
    CTextElement& field = *made.field;
    field.name = "Label field";
    field.textKind = 2;
    field.bounds = {0, 0, 2000, 300};
    // The flags announce a font, but none is assigned here; AddComponentLabelText sets it once the
    // characters are known.
    field.editText.flags = CEditTextRecord::kHasFont | CEditTextRecord::kUseOutlines | CEditTextRecord::kReadOnly |
                           CEditTextRecord::kNoSelect | CEditTextRecord::kHasTextColor | CEditTextRecord::kHasLayout;
    field.editText.height = 240;
    field.editText.color = CRGBA(0, 0, 0, 255);
    field.editText.align = 2;
    made.clip = std::make_unique<CMovieClipElement>(made.field.get(), CMatrix(), CCxform());
    made.clip->name = "Label";
    // Relies on the clip's constructor having made a first layer, key frame and placement for the
    // field.
    made.clip->timeline->layers.front()->keyFrames.front()->placements.front()->instanceName = "field";
    made.clip->linkageKind = 1;
    made.clip->exportInFirstFrame = true;
    made.clip->linkageIdentifier = kComponentLabelField;
    return made;
}

// One field serves many labels, so the characters add up over the calls: after "OK", the text
// "KO!" adds only the exclamation mark.
void AddComponentLabelText(CTextElement& field, const std::u16string& text, const LabelFontSource& fontFor) {
    if (!field.embedChars) field.embedChars = std::make_unique<CEmbedCharSet>();
    std::vector<std::uint16_t>& codes = field.embedChars->extraChars;
    bool added = false;
    for (char16_t c : text) {
        // Line breaks and other controls draw nothing; half a surrogate pair
        // has no glyph.
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) continue;
        if (std::find(codes.begin(), codes.end(), c) != codes.end()) continue;
        codes.push_back(c);
        added = true;
    }
    // Without new characters the present font still fits. A field that has no font goes on even
    // for an empty text, so it gets one.
    if (!added && field.editText.font) return;
    // The family must cover all the characters gathered so far, not just this label's, because the
    // field has a single font. The font is fetched again only when the family changes.
    const std::u16string all(codes.begin(), codes.end());
    const std::string family = CFontFace::FamilyCovering(kComponentLabelFamily, false, false, all);
    if (!field.editText.font || field.editText.font->faceName != family) field.editText.font = fontFor(family);
}
