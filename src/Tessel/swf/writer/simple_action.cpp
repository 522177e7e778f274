/*
 * Turns ready-made actions, such as a goto or a getURL, into SWF action records, and also saves,
 * loads and copies them and shows them as script-like text in a tree. A list owns its children and
 * may hold further lists; on loading, a kind byte tells CreateByKind which object to make, and
 * that object reads its own data. BuildActions appends the records and leaves their number in
 * m_recordCount, which BuildChildren adds up, so the count is valid only after a build.
 * CIfFrameLoadedAction writes that sum as a skip count, so a wrong count in one child changes what
 * the player skips.
 */
#include "Tessel/swf/writer/simple_action.h"

#include <algorithm>
#include <bit>
#include <string>
#include <type_traits>

#include "platform/number_text.h"

namespace {

// While this is null, CreateByKind returns null for an event handler and a list holding one fails
// to load, so the factory has to be set before such data is read.
CSimpleAction::EventHandlerFactory g_eventHandlerFactory = nullptr;

// Lists nest inside lists; a document deeper than this is damaged.
constexpr int kMaxNesting = 256;
// Counted per thread, so that lists loaded on different threads do not add to each other's depth.
thread_local int g_loadDepth = 0;

// Type codes that stand in front of a value inside a SWF Push record.
constexpr uint8_t kPushString = 0;
constexpr uint8_t kPushInteger = 7;
constexpr uint8_t kPlayFlag = 1;
constexpr uint8_t kMethodLoadTarget = 0x40;
constexpr const char* kThis = "this";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Six significant digits for a real ("%g"), in the C locale.
template <typename T>
std::string Number(T value) {
    // 1234567.0 comes out as "1.23457e+06" and 0.5 as "0.5"; integers keep all their digits.
    if constexpr (std::is_floating_point_v<T>)
        return FormatC("%g", static_cast<double>(value));
    else
        return std::to_string(value);
}

// A target as the records use it: "this." in front of a path is dropped.
std::string ShortenTarget(const std::string& target) {
    // "this.a.b" becomes "a.b", while plain "this" and a name such as "thisClip" stay whole. The 5
    // is the length of "this." with its dot.
    if (target != kThis && target.rfind("this.", 0) == 0) return target.substr(5);
    return target;
}

// Makes a Push record for this one value. CTransformAction counts each such call as one record,
// unlike CPushValues, which packs several values into a single Push.
std::unique_ptr<CSwfAction> PushString(const std::string& text) {
    return std::make_unique<CSwfActionPush>(std::make_unique<CSwfString>(text));
}

std::unique_ptr<CSwfAction> PushFloat(float value) { return std::make_unique<CSwfActionPush>(SwfFloatBits(value)); }

// Typed values of a raw Push.
class CPushValues {
public:
    // A string is its type byte, the characters and a closing zero, so "ab" is stored as 00 61 62
    // 00.
    void String(const std::string& text) {
        m_bytes.push_back(kPushString);
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
    }
    // The value follows its type byte with the low byte first: 5 is stored as 07 05 00 00 00.
    void Integer(int32_t value) {
        m_bytes.push_back(kPushInteger);
        UI32(static_cast<uint32_t>(value));
    }
    // Adds no type byte, and neither do UI32 and Bytes. The caller must have written the type
    // first, or the player reads the value's first byte as a type.
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    void UI32(uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Bytes(const std::string& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    std::unique_ptr<CSwfAction> Push() const {
        return std::make_unique<CSwfActionPush>(m_bytes.data(), static_cast<uint16_t>(m_bytes.size()));
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Null when the target is null or of another class, which lets the CopyFrom methods reject both
// with one test.
template <typename T>
T* As(CSimpleAction* target) {
    return dynamic_cast<T*>(target);
}

}  // namespace

// ---- CSimpleAction ----

CByteWriter& CSimpleAction::SaveFields(CByteWriter& writer) { return writer.WriteUInt32(m_recordCount); }

void CSimpleAction::LoadFields(CByteReader& reader) { reader.ReadUInt32(m_recordCount); }

// Base of the CopyFrom chain: 1 on success, -1 on refusal. An overriding method first checks the
// target's class, then calls its parent class and copies its own fields last, so a target of the
// wrong class is left untouched. A new field has to be added to its class's CopyFrom, or clones
// lose it.
int CSimpleAction::CopyFrom(CSimpleAction* target) const {
    if (!target) return -1;
    target->m_kind = m_kind;
    target->m_recordCount = m_recordCount;
    return 1;
}

// NewSame supplies an object of the same class, so the class check in CopyFrom passes. For a list
// the copy is deep, as its CopyFrom clones the children in turn.
std::unique_ptr<CSimpleAction> CSimpleAction::Clone() const {
    auto copy = NewSame();
    CopyFrom(copy.get());
    return copy;
}

// Item 0 means that the tree refused the insertion; the list version relies on this to stop. The
// text is made once here, so a later change of the action does not reach the tree by itself.
CActionTree::Item CSimpleAction::InsertIntoTree(CActionTree& tree, CActionTree::Item parent, CActionTree::Item after) {
    std::string text;
    GetText(text);
    const CActionTree::Item item = tree.InsertItem(text, parent, after, this);
    if (item) tree.EnsureVisible(item);
    return item;
}

// The kind numbers are stored in saved data, so an existing one must keep its meaning. A new
// action class needs a case here, or lists holding it can be saved but not loaded again.
std::unique_ptr<CSimpleAction> CSimpleAction::CreateByKind(int kind) {
    using namespace SimpleActionKind;
    switch (kind) {
        case EventHandler: return g_eventHandlerFactory ? g_eventHandlerFactory() : nullptr;
        case List: return std::make_unique<CSimpleActionList>();
        case SetVariable: return std::make_unique<CSetVariableAction>();
        case FSCommand: return std::make_unique<CFSCommandAction>();
        case GetUrl: return std::make_unique<CGetUrlAction>();
        case Goto: return std::make_unique<CGotoAction>();
        case JavaScript: return std::make_unique<CJavaScriptAction>();
        case LoadMovie: return std::make_unique<CLoadMovieAction>();
        case MailTo: return std::make_unique<CMailToAction>();
        case Play: return std::make_unique<CPlayAction>();
        case StartDrag: return std::make_unique<CStartDragAction>();
        case Stop: return std::make_unique<CStopAction>();
        case StopAllSounds: return std::make_unique<CStopAllSoundsAction>();
        case StopDrag: return std::make_unique<CStopDragAction>();
        case Transform: return std::make_unique<CTransformAction>();
        case IfFrameLoaded: return std::make_unique<CIfFrameLoadedAction>();
        case TellTarget: return std::make_unique<CTellTargetAction>();
        default: return nullptr;
    }
}

void CSimpleAction::SetEventHandlerFactory(EventHandlerFactory factory) { g_eventHandlerFactory = factory; }

// ---- CSimpleActionList ----

CByteWriter& CSimpleActionList::Save(CByteWriter& writer) {
    // Layout: child count, then a kind byte and the saved data for each child, then the list's own
    // fields. The kind is written here and not by the child because Load needs it before the child
    // exists.
    writer.WriteUInt32(static_cast<uint32_t>(m_children.size()));
    for (auto& child : m_children) {
        writer.WriteByte(static_cast<uint8_t>(child->GetKind()));
        child->Save(writer);
    }
    return SaveFields(writer);
}

void CSimpleActionList::Load(CByteReader& reader) {
    struct DepthGuard {
        // The guard's destructor also runs when a read throws, so a failed load does not leave the
        // depth raised for the next one on this thread.
        DepthGuard() { ++g_loadDepth; }
        ~DepthGuard() { --g_loadDepth; }
    } guard;
    // The depth is raised before the test, so 256 nested lists load and the 257th throws. The
    // limit keeps damaged data from using up the call stack, since Load calls itself through its
    // children.
    if (g_loadDepth > kMaxNesting) throw CByteReadError("action list nested too deeply", reader.GetPosition(), reader.GetRemaining());
    uint32_t count = 0;
    reader.ReadUInt32(count);
    // Each child takes at least its kind byte: a larger count cannot be real.
    if (count > reader.GetRemaining()) throw CByteReadError("list of " + std::to_string(count) + " actions", reader.GetPosition() - 4, reader.GetRemaining() + 4);
    // Children collect in a local vector and replace the old ones only after the list's own fields
    // are read. When a read throws, the children loaded so far are freed and the previous ones
    // stay.
    std::vector<std::unique_ptr<CSimpleAction>> children;
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = reader.GetPosition();
        uint8_t kind = 0;
        reader.ReadByte(kind);
        auto child = CreateByKind(kind);
        // The kind byte has already been read, so the error reports the position saved before it
        // and adds 1 to the remaining bytes.
        if (!child) throw CByteReadError("action of unknown kind " + std::to_string(kind), at, reader.GetRemaining() + 1);
        child->Load(reader);
        children.push_back(std::move(child));
    }
    LoadFields(reader);
    m_children = std::move(children);
}

int CSimpleActionList::CopyFrom(CSimpleAction* target) const {
    auto* list = As<CSimpleActionList>(target);
    if (!list || CSimpleAction::CopyFrom(target) < 0) return -1;
    // Clones are appended to what the target already holds. Clone passes a new object; another
    // caller must pass a list without children to get an equal copy.
    for (const auto& child : m_children) list->m_children.push_back(child->Clone());
    return 1;
}

void CSimpleActionList::InsertChild(std::unique_ptr<CSimpleAction> child, bool before, const CSimpleAction* reference) {
    if (!child) return;
    // Without a reference, or with one that is not in the list, the child goes to the front for
    // before and to the end otherwise. A reference that already is the first or last child on the
    // wanted side gives the same place, so the search is skipped.
    auto at = before ? m_children.begin() : m_children.end();
    if (reference && !m_children.empty() &&
        !(before && m_children.front().get() == reference) && !(!before && m_children.back().get() == reference)) {
        auto found = std::find_if(m_children.begin(), m_children.end(),
                                  [&](const auto& c) { return c.get() == reference; });
        // In a list A, B, C with reference B, before puts the child between A and B, and after
        // puts it between B and C.
        if (found != m_children.end()) at = before ? found : found + 1;
    }
    m_children.insert(at, std::move(child));
}

std::unique_ptr<CSimpleAction> CSimpleActionList::RemoveChild(const CSimpleAction* child) {
    auto found = std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == child; });
    if (found == m_children.end()) return nullptr;
    // Ownership moves to the caller first, so that erase destroys only an empty pointer and not
    // the action. The return value is null when the child is not in this list; nested lists are
    // not searched.
    auto removed = std::move(*found);
    m_children.erase(found);
    return removed;
}

CActionTree::Item CSimpleActionList::InsertIntoTree(CActionTree& tree, CActionTree::Item parent,
                                                    CActionTree::Item after) {
    const CActionTree::Item item = CSimpleAction::InsertIntoTree(tree, parent, after);
    if (!item) return 0;
    for (auto& child : m_children)
        if (!child->InsertIntoTree(tree, item, CActionTree::kLast)) break;
    return item;
}

uint32_t CSimpleActionList::BuildChildren(CSwfActionList& actions) {
    uint32_t count = 0;
    for (auto& child : m_children) {
        // The order matters: BuildActions sets the record count that the next line reads. Building
        // children that give 2 and 1 records returns 3.
        child->BuildActions(actions);
        count += child->GetRecordCount();
    }
    return count;
}

// ---- CSetVariableAction ----

CByteWriter& CSetVariableAction::SaveFields(CByteWriter& writer) {
    CSimpleAction::SaveFields(writer);
    writer.WriteUInt32(static_cast<uint32_t>(valueType));
    switch (valueType) {
        case String: writer.WriteString(text); break;
        case Float: writer.WriteInt(floatValue); break;
        case Boolean: writer.WriteBool(boolValue != 0); break;
        case Double: writer.WriteDouble(doubleValue); break;
        case Integer: writer.WriteInt(intValue); break;
        default: break;
    }
    return writer;
}

void CSetVariableAction::LoadFields(CByteReader& reader) {
    CSimpleAction::LoadFields(reader);
    uint32_t type = 0;
    reader.ReadUInt32(type);
    valueType = static_cast<int32_t>(type);
    bool flag = false;
    switch (valueType) {
        case String: reader.ReadString(text); break;
        case Float: reader.ReadFloat(floatValue); break;
        case Boolean:
            // The stored bool is turned into 0 or 1 because BuildActions writes boolValue as the
            // raw payload byte.
            reader.ReadBool(flag);
            boolValue = flag ? 1 : 0;
            break;
        case Double: reader.ReadDouble(doubleValue); break;
        case Integer: reader.ReadInt(intValue); break;
        default: break;
    }
}

int CSetVariableAction::CopyFrom(CSimpleAction* target) const {
    auto* copy = As<CSetVariableAction>(target);
    if (!copy || CSimpleAction::CopyFrom(target) < 0) return -1;
    copy->name = name;
    copy->valueType = valueType;
    copy->text = text;
    copy->floatValue = floatValue;
    copy->boolValue = boolValue;
    copy->doubleValue = doubleValue;
    copy->intValue = intValue;
    return 1;
}

void CSetVariableAction::GetText(std::string& out) const {
    out = name + " = ";
    switch (valueType) {
        case String: out += Quoted(text); break;
        case Float: out += Number(floatValue); break;
        case Double: out += Number(doubleValue); break;
        case Boolean: out += boolValue ? "1" : "0"; break;
        case Integer: out += Number(intValue); break;
        default: break;
    }
}

void CSetVariableAction::BuildActions(CSwfActionList& actions) {
    CPushValues values;
    // SetVariable takes the value from the top of the stack and the name from below it, so the
    // name is pushed first. Both values share one Push record, which is why the action counts 2
    // records.
    values.String(name);
    // The value type is written unchanged as the Push type byte, so the numbers behind String,
    // Float and the others must stay those of the SWF format.
    values.Byte(static_cast<uint8_t>(valueType));
    switch (valueType) {
        case String:
            values.Bytes(text);
            values.Byte(0);
            break;
        case Float: values.UI32(std::bit_cast<uint32_t>(floatValue)); break;
        case Boolean: values.Byte(boolValue); break;
        case Double: {
            // AVM1 stores a pushed double high half first.
            const auto bits = std::bit_cast<uint64_t>(doubleValue);
            // UI32 writes each half with its low byte first, so 1.0 (3FF00000 00000000) is stored
            // as 00 00 F0 3F 00 00 00 00.
            values.UI32(static_cast<uint32_t>(bits >> 32));
            values.UI32(static_cast<uint32_t>(bits));
            break;
        }
        case Integer: values.UI32(static_cast<uint32_t>(intValue)); break;
        default: break;
    }
    actions.push_back(values.Push());
    actions.push_back(std::make_unique<CSwfActionSetVariable>());
    m_recordCount = 2;
}

// ---- CGetUrlAction and its kinds ----

CByteWriter& CGetUrlAction::SaveFields(CByteWriter& writer) {
    CSimpleAction::SaveFields(writer);
    return writer.WriteByte(method).WriteString(target).WriteString(url);
}

// The order method, target, url must match SaveFields. The derived kinds read this block first and
// then their own fields, so a field added here shifts the data of all of them.
void CGetUrlAction::LoadFields(CByteReader& reader) {
    CSimpleAction::LoadFields(reader);
    reader.ReadByte(method).ReadString(target).ReadString(url);
}

int CGetUrlAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CGetUrlAction>(target_);
    if (!copy || CSimpleAction::CopyFrom(target_) < 0) return -1;
    copy->url = url;
    copy->target = target;
    copy->method = method;
    return 1;
}

void CGetUrlAction::GetText(std::string& text) const { text = "getURL(" + Quoted(url) + "," + Quoted(target) + ")"; }

// Last step of the derived kinds too: they fill url, target and method and then call this. With
// url and target both empty no record is made and the count stays 0; one of them is enough for a
// Push and a GetURL2. GetURL2 takes the target from the top of the stack, so the url is pushed
// first.
void CGetUrlAction::BuildActions(CSwfActionList& actions) {
    m_recordCount = 0;
    if (url.empty() && target.empty()) return;
    CPushValues values;
    values.String(url);
    values.String(target);
    actions.push_back(values.Push());
    actions.push_back(std::make_unique<CSwfActionGetURL2>(method));
    m_recordCount = 2;
}

CByteWriter& CFSCommandAction::SaveFields(CByteWriter& writer) {
    return CGetUrlAction::SaveFields(writer).WriteString(arguments).WriteString(command);
}

void CFSCommandAction::LoadFields(CByteReader& reader) {
    CGetUrlAction::LoadFields(reader);
    reader.ReadString(arguments).ReadString(command);
}

int CFSCommandAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CFSCommandAction>(target_);
    if (!copy || CGetUrlAction::CopyFrom(target_) < 0) return -1;
    copy->command = command;
    copy->arguments = arguments;
    return 1;
}

void CFSCommandAction::GetText(std::string& text) const {
    text = "fscommand(" + Quoted(command) + "," + Quoted(arguments) + ")";
}

void CFSCommandAction::BuildActions(CSwfActionList& actions) {
    // The player recognises the "FSCommand:" prefix in a URL and passes the command to its host,
    // with the target string as the arguments. Command "quit" becomes the url "FSCommand:quit". An
    // empty command or argument string leaves url or target as it was.
    if (!command.empty()) url = "FSCommand:" + command;
    if (!arguments.empty()) target = arguments;
    method = 0;
    CGetUrlAction::BuildActions(actions);
}

CByteWriter& CJavaScriptAction::SaveFields(CByteWriter& writer) {
    return CGetUrlAction::SaveFields(writer).WriteString(script);
}

void CJavaScriptAction::LoadFields(CByteReader& reader) {
    CGetUrlAction::LoadFields(reader);
    reader.ReadString(script);
}

int CJavaScriptAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CJavaScriptAction>(target_);
    if (!copy || CGetUrlAction::CopyFrom(target_) < 0) return -1;
    copy->script = script;
    return 1;
}

void CJavaScriptAction::GetText(std::string& text) const { text = "javaScript:" + Quoted(script); }

void CJavaScriptAction::BuildActions(CSwfActionList& actions) {
    // Script "f()" becomes "javascript:f();void(0);". The closing void(0) makes the whole
    // expression undefined, so a browser does not replace the page with the script's result. The
    // script is put in at build time, so a url set by hand is overwritten.
    url = "javascript:" + script + ";void(0);";
    target.clear();
    method = 0;
    CGetUrlAction::BuildActions(actions);
}

CByteWriter& CLoadMovieAction::SaveFields(CByteWriter& writer) {
    return CGetUrlAction::SaveFields(writer).WriteBool(toLevel).WriteBool(unload).WriteInt16(static_cast<int16_t>(level));
}

void CLoadMovieAction::LoadFields(CByteReader& reader) {
    CGetUrlAction::LoadFields(reader);
    int16_t stored = 0;
    reader.ReadBool(toLevel).ReadBool(unload).ReadInt16(stored);
    // The level travels as a signed 16-bit value and is cast back, so 40000 is stored as -25536
    // and read as 40000 again.
    level = static_cast<uint16_t>(stored);
}

int CLoadMovieAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CLoadMovieAction>(target_);
    if (!copy || CGetUrlAction::CopyFrom(target_) < 0) return -1;
    copy->level = level;
    copy->unload = unload;
    copy->toLevel = toLevel;
    return 1;
}

void CLoadMovieAction::GetText(std::string& text) const {
    // unload and toLevel are independent, which gives four texts. The level forms show the number
    // and the others the quoted target; the unload forms leave out the url.
    if (unload && toLevel) {
        text = "unloadMovieNum(" + Number(level) + ")";
    } else if (unload) {
        text = "unloadMovie(" + Quoted(target) + ")";
    } else if (toLevel) {
        text = "loadMovieNum(" + Quoted(url) + "," + Number(level) + ")";
    } else {
        text = "loadMovie(" + Quoted(url) + "," + Quoted(target) + ")";
    }
}

void CLoadMovieAction::BuildActions(CSwfActionList& actions) {
    // Level 3 becomes the target "_level3" and replaces a target typed in. Unloading is the same
    // record with an empty url, so it needs a target or level: without either,
    // CGetUrlAction::BuildActions makes nothing.
    if (toLevel) target = "_level" + Number(level);
    if (unload) url.clear();
    method = unload ? 0 : kMethodLoadTarget;
    CGetUrlAction::BuildActions(actions);
}

CByteWriter& CMailToAction::SaveFields(CByteWriter& writer) {
    return CGetUrlAction::SaveFields(writer).WriteString(body).WriteString(cc).WriteString(subject).WriteString(to);
}

void CMailToAction::LoadFields(CByteReader& reader) {
    CGetUrlAction::LoadFields(reader);
    reader.ReadString(body).ReadString(cc).ReadString(subject).ReadString(to);
}

int CMailToAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CMailToAction>(target_);
    if (!copy || CGetUrlAction::CopyFrom(target_) < 0) return -1;
    copy->to = to;
    copy->cc = cc;
    copy->subject = subject;
    copy->body = body;
    return 1;
}

void CMailToAction::GetText(std::string& text) const { text = "mailto:" + to + ";CC:" + cc + ";subject:" + subject; }

void CMailToAction::BuildActions(CSwfActionList& actions) {
    url = "mailto:" + to;
    // The "?" is added only when a part follows it, and "&" only between parts. With cc c, subject
    // s and body b the query is "?cc=c&subject=s&body=b". Each later part therefore has to test
    // all the parts before it.
    if (!cc.empty() || !subject.empty() || !body.empty()) {
        url += "?";
        if (!cc.empty()) url += "cc=" + cc;
        if (!subject.empty()) url += (cc.empty() ? "" : "&") + std::string("subject=") + subject;
        if (!body.empty()) url += (cc.empty() && subject.empty() ? "" : "&") + std::string("body=") + body;
    }
    target.clear();
    method = 0;
    CGetUrlAction::BuildActions(actions);
}

// ---- CGotoAction ----

CByteWriter& CGotoAction::SaveFields(CByteWriter& writer) {
    CSimpleAction::SaveFields(writer);
    return writer.WriteBool(play).WriteInt(frame).WriteInt(mode).WriteString(label).WriteString(scene).WriteString(
        extraText);
}

void CGotoAction::LoadFields(CByteReader& reader) {
    CSimpleAction::LoadFields(reader);
    reader.ReadBool(play).ReadInt(frame).ReadInt(mode).ReadString(label).ReadString(scene).ReadString(extraText);
}

int CGotoAction::CopyFrom(CSimpleAction* target) const {
    auto* copy = As<CGotoAction>(target);
    if (!copy || CSimpleAction::CopyFrom(target) < 0) return -1;
    copy->mode = mode;
    copy->frame = frame;
    copy->label = label;
    copy->scene = scene;
    copy->extraText = extraText;
    copy->play = play;
    return 1;
}

void CGotoAction::GetText(std::string& text) const {
    if (mode == PreviousFrame) {
        text = "prevFrame()";
        return;
    }
    if (mode == NextFrame) {
        text = "nextFrame()";
        return;
    }
    text = play ? "gotoAndPlay(" : "gotoAndStop(";
    // Frame 5 in scene Intro with play set reads "gotoAndPlay(Intro,5)". A mode that fits neither
    // branch leaves the parentheses empty.
    if (mode == FrameNumber && frame >= 0) {
        if (!scene.empty()) text += scene + ",";
        text += Number(frame);
    } else if (mode == Label) {
        text += Quoted(label);
    }
    text += ")";
}

// Incomplete input, meaning an empty label, a frame below 1 or an unknown mode, appends nothing
// and leaves the count at 0, so an enclosing list still adds up correctly.
void CGotoAction::BuildActions(CSwfActionList& actions) {
    m_recordCount = 0;
    auto playOrStop = [&]() -> std::unique_ptr<CSwfAction> {
        if (play) return std::make_unique<CSwfActionPlay>();
        return std::make_unique<CSwfActionStop>();
    };
    switch (mode) {
        case PreviousFrame:
            actions.push_back(std::make_unique<CSwfActionPreviousFrame>());
            // The step to the neighbouring frame says nothing about playing on, so a Play or Stop
            // record always follows it.
            actions.push_back(playOrStop());
            m_recordCount = 2;
            break;
        case NextFrame:
            actions.push_back(std::make_unique<CSwfActionNextFrame>());
            actions.push_back(playOrStop());
            m_recordCount = 2;
            break;
        case Label:
            if (label.empty()) break;
            actions.push_back(std::make_unique<CSwfActionGoToLabel>(std::make_unique<CSwfString>(label)));
            m_recordCount = 1;
            // Only play adds a second record; without it the label jump goes out alone, with no
            // Stop.
            if (play) {
                actions.push_back(std::make_unique<CSwfActionPlay>());
                m_recordCount = 2;
            }
            break;
        case FrameNumber:
            if (frame <= 0) break;
            actions.push_back(PushFloat(static_cast<float>(frame)));
            // GotoFrame2 takes the frame from the stack and carries the play choice in its flag
            // byte, so no Play or Stop record follows.
            actions.push_back(std::make_unique<CSwfActionGotoFrame2>(play ? kPlayFlag : 0));
            m_recordCount = 2;
            break;
        default: break;
    }
}

// ---- one-record actions ----

CByteWriter& COneRecordAction::SaveFields(CByteWriter& writer) { return CSimpleAction::SaveFields(writer); }

void COneRecordAction::LoadFields(CByteReader& reader) { CSimpleAction::LoadFields(reader); }

void COneRecordAction::GetText(std::string& text) const {
    // The kind alone selects the text here and the record in BuildActions. Whatever is not listed
    // counts as stopDrag, so a further one-record kind needs its own case in both switches.
    switch (m_kind) {
        case SimpleActionKind::Play: text = "play()"; break;
        case SimpleActionKind::Stop: text = "stop()"; break;
        case SimpleActionKind::StopAllSounds: text = "stopAllSounds()"; break;
        default: text = "stopDrag()"; break;
    }
}

void COneRecordAction::BuildActions(CSwfActionList& actions) {
    switch (m_kind) {
        case SimpleActionKind::Play: actions.push_back(std::make_unique<CSwfActionPlay>()); break;
        case SimpleActionKind::Stop: actions.push_back(std::make_unique<CSwfActionStop>()); break;
        case SimpleActionKind::StopAllSounds: actions.push_back(std::make_unique<CSwfActionStopSounds>()); break;
        default: actions.push_back(std::make_unique<CSwfActionEndDrag>()); break;
    }
    m_recordCount = 1;
}

// ---- CStartDragAction ----

CByteWriter& CStartDragAction::SaveFields(CByteWriter& writer) {
    CSimpleAction::SaveFields(writer);
    // The limits are stored as bottom, left, right, top, not in the left, top, right, bottom order
    // that BuildActions pushes. LoadFields follows this order, and since all four are plain
    // integers a mix-up would go unnoticed.
    return writer.WriteBool(constrain)
        .WriteBool(lockCentre)
        .WriteInt(bottom)
        .WriteInt(left)
        .WriteInt(right)
        .WriteInt(top)
        .WriteString(target);
}

void CStartDragAction::LoadFields(CByteReader& reader) {
    CSimpleAction::LoadFields(reader);
    reader.ReadBool(constrain).ReadBool(lockCentre).ReadInt(bottom).ReadInt(left).ReadInt(right).ReadInt(top).ReadString(
        target);
}

int CStartDragAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CStartDragAction>(target_);
    if (!copy || CSimpleAction::CopyFrom(target_) < 0) return -1;
    copy->target = target;
    copy->lockCentre = lockCentre;
    copy->constrain = constrain;
    copy->left = left;
    copy->top = top;
    copy->right = right;
    copy->bottom = bottom;
    return 1;
}

void CStartDragAction::GetText(std::string& text) const { text = "startDrag(" + Quoted(target) + ")"; }

void CStartDragAction::BuildActions(CSwfActionList& actions) {
    m_recordCount = 0;
    if (target.empty() || target == kThis) return;
    CPushValues values;
    // StartDrag takes its values from the top down: target, lock flag, constrain flag, and the
    // four limits only if constrain is 1. They are pushed in reverse, and the limits must be left
    // out when constrain is off, or they would remain on the stack.
    if (constrain) {
        values.Integer(left);
        values.Integer(top);
        values.Integer(right);
        values.Integer(bottom);
    }
    values.Integer(constrain ? 1 : 0);
    values.Integer(lockCentre ? 1 : 0);
    values.String(ShortenTarget(target));
    actions.push_back(values.Push());
    actions.push_back(std::make_unique<CSwfActionStartDrag>());
    m_recordCount = 2;
}

// ---- CTransformAction ----

CByteWriter& CTransformAction::SaveFields(CByteWriter& writer) {
    CSimpleAction::SaveFields(writer);
    writer.WriteUInt32(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) writer.WriteDouble(e.value).WriteInt(e.operation).WriteInt(e.property);
    return writer.WriteString(target);
}

void CTransformAction::LoadFields(CByteReader& reader) {
    CSimpleAction::LoadFields(reader);
    uint32_t count = 0;
    reader.ReadUInt32(count);
    constexpr std::size_t kEntryBytes = 16;
    // An entry takes 16 bytes, a double and two 32-bit integers, so 100 remaining bytes allow at
    // most 6 entries. The test comes before the vector is allocated, so a damaged count cannot ask
    // for a huge block.
    if (count > reader.GetRemaining() / kEntryBytes)
        throw CByteReadError(std::to_string(count) + " transform entries", reader.GetPosition() - 4, reader.GetRemaining() + 4);
    std::vector<Entry> loaded(count);
    for (Entry& e : loaded) reader.ReadDouble(e.value).ReadInt(e.operation).ReadInt(e.property);
    reader.ReadString(target);
    // The old entries are replaced only after every read has succeeded.
    entries = std::move(loaded);
}

int CTransformAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CTransformAction>(target_);
    if (!copy || CSimpleAction::CopyFrom(target_) < 0) return -1;
    copy->target = target;
    copy->entries = entries;
    return 1;
}

void CTransformAction::GetText(std::string& text) const { text = "transform:" + target; }

void CTransformAction::BuildActions(CSwfActionList& actions) {
    m_recordCount = 0;
    if (target.empty() || target == kThis) return;
    const std::string path = ShortenTarget(target);
    for (const Entry& e : entries) {
        // An entry without an operation makes no records and adds nothing to the count.
        if (e.operation == None) continue;
        const float property = static_cast<float>(e.property);
        const std::string value = Number(e.value);
        actions.push_back(PushString(path));
        actions.push_back(PushFloat(property));
        // Set pushes path, property and value, and SetProperty takes all three: 4 records.
        if (e.operation == Set) {
            actions.push_back(PushString(value));
            actions.push_back(std::make_unique<CSwfActionSetProperty>());
            m_recordCount += 4;
            continue;
        }
        // Path and property are pushed twice. GetProperty uses up the upper pair and leaves the
        // current value, the operator combines it with the new one, and SetProperty takes the
        // result with the lower pair. That makes 8 records. The current value lies below the new
        // one, so a current 10 with Subtract 3 gives 7.
        actions.push_back(PushString(path));
        actions.push_back(PushFloat(property));
        actions.push_back(std::make_unique<CSwfActionGetProperty>());
        actions.push_back(PushString(value));
        switch (e.operation) {
            case Add: actions.push_back(std::make_unique<CSwfActionAdd>()); break;
            case Subtract: actions.push_back(std::make_unique<CSwfActionSubtract>()); break;
            case Multiply: actions.push_back(std::make_unique<CSwfActionMultiply>()); break;
            default: actions.push_back(std::make_unique<CSwfActionDivide>()); break;
        }
        actions.push_back(std::make_unique<CSwfActionSetProperty>());
        m_recordCount += 8;
    }
}

// ---- CIfFrameLoadedAction ----

CByteWriter& CIfFrameLoadedAction::SaveFields(CByteWriter& writer) {
    // The base fields are not written, so the record count is not part of the saved data;
    // BuildActions sets it anew.
    return writer.WriteInt(frame).WriteInt(mode).WriteString(label).WriteString(scene).WriteString(extraText);
}

void CIfFrameLoadedAction::LoadFields(CByteReader& reader) {
    reader.ReadInt(frame).ReadInt(mode).ReadString(label).ReadString(scene).ReadString(extraText);
}

int CIfFrameLoadedAction::CopyFrom(CSimpleAction* target) const {
    auto* copy = As<CIfFrameLoadedAction>(target);
    if (!copy || CSimpleActionList::CopyFrom(target) < 0) return -1;
    copy->mode = mode;
    copy->frame = frame;
    copy->scene = scene;
    copy->label = label;
    copy->extraText = extraText;
    return 1;
}

void CIfFrameLoadedAction::GetText(std::string& text) const {
    text = "ifFrameLoaded(";
    if (mode == 0) {
        if (!scene.empty()) text += scene + ",";
        text += Number(frame);
    } else if (mode == 1) {
        text += Quoted(label);
    }
    text += ")";
}

void CIfFrameLoadedAction::BuildActions(CSwfActionList& actions) {
    m_recordCount = 0;
    // Mode 0 needs a frame of at least 1 and mode 1 a label. Otherwise nothing is made, and the
    // children are left out as well.
    if (!(mode == 0 && frame >= 1) && !(mode == 1 && !label.empty())) return;
    // The children are built into a list of their own because their record count must be known
    // before WaitForFrame2, which stands in front of them, can be made.
    CSwfActionList children;
    const uint32_t count = BuildChildren(children);
    if (mode == 0) {
        // The frame is pushed counting from 0, so frame 5 goes out as 4.
        actions.push_back(PushFloat(static_cast<float>(frame - 1)));
    } else {
        actions.push_back(PushString(label));
    }
    // The skip count is one byte; like every field of the writer, a larger
    // count is written as all ones.
    actions.push_back(std::make_unique<CSwfActionWaitForFrame2>(static_cast<uint8_t>(std::min<uint32_t>(count, 255))));
    for (auto& child : children) actions.push_back(std::move(child));
    // The 2 are the Push and the WaitForFrame2. A child with 2 records and one with 1 give a skip
    // count of 3 and a total of 5, which an enclosing list needs to skip the whole block.
    m_recordCount = count + 2;
}

// ---- CTellTargetAction ----

CByteWriter& CTellTargetAction::SaveFields(CByteWriter& writer) { return writer.WriteString(target); }

void CTellTargetAction::LoadFields(CByteReader& reader) { reader.ReadString(target); }

int CTellTargetAction::CopyFrom(CSimpleAction* target_) const {
    auto* copy = As<CTellTargetAction>(target_);
    if (!copy || CSimpleActionList::CopyFrom(target_) < 0) return -1;
    copy->target = target;
    return 1;
}

void CTellTargetAction::GetText(std::string& text) const { text = "tellTarget(" + Quoted(target) + ")"; }

void CTellTargetAction::BuildActions(CSwfActionList& actions) {
    const std::string effective = target.empty() ? kThis : target;
    // For the current timeline the children go straight into the caller's list, without SetTarget
    // records, and the count is theirs alone.
    if (effective == kThis) {
        m_recordCount = BuildChildren(actions);
        return;
    }
    // The block is gathered apart and then moved over in order, so the caller's list receives the
    // opening SetTarget, the children and the closing SetTarget together.
    CSwfActionList block;
    block.push_back(std::make_unique<CSwfActionSetTarget>(std::make_unique<CSwfString>(ShortenTarget(effective))));
    const uint32_t count = BuildChildren(block);
    block.push_back(std::make_unique<CSwfActionSetTarget>(std::make_unique<CSwfString>("")));
    for (auto& action : block) actions.push_back(std::move(action));
    // Both SetTarget records count, so one child with 1 record gives 3.
    m_recordCount = count + 2;
}
