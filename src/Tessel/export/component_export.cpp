#include "Tessel/export/component_export.h"

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"

namespace {

constexpr const char* kEventBegin = "//{{TESSEL_EVENT\r\n";
constexpr const char* kEventEnd = "//}}TESSEL_EVENT\r\n";

// Backslashes doubled, then each double quote preceded by a backslash.
std::string EscapeValue(const std::string& value) {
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

std::string Assignment(const CComponentParam& param) {
    if (param.type == "string") return " = \"" + EscapeValue(param.value) + "\"";
    if (param.type == "array") {
        std::string text = " = new Array(";
        bool first = true;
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
    placement.clipActions->SetSource(code + placement.clipActions->sourceText);
}

CComponentClipCache::~CComponentClipCache() {
    for (auto& [id, entry] : m_clips) {
        if (CTimeline* timeline = entry.clip->timeline.get()) {
            timeline->owner = entry.previousOwner;
            if (!entry.hadInitActions) timeline->initActions.reset();
        }
        (void)entry.clip->timeline.release();
    }
}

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
    entry.previousOwner = timeline->owner;
    entry.hadInitActions = timeline->initActions != nullptr;
    entry.clip->timeline.reset(timeline);
    timeline->owner = entry.clip.get();
    CMovieClipElement* raw = entry.clip.get();
    m_clips.emplace(component.id, std::move(entry));
    return raw;
}
