#pragma once
// Simple actions: the ready-made script commands a user attaches to frames,
// buttons and clips without writing code. Each stores itself in the document
// byte streams, shows itself as one line of ActionScript, copies itself, and
// builds its AVM1 action records.
//
// The kind of an action is stored as one byte before it in a list. Kind 1,
// the event-handler action, belongs to the element model; it is created
// through the factory installed with SetEventHandlerFactory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/swf/writer/swf_action.h"

class CSimpleAction;

// Action records built by simple actions, in execution order.
using CSwfActionList = std::vector<std::unique_ptr<CSwfAction>>;

// The tree view that shows actions; the editor implements it. An item of 0
// means none, and InsertItem answers 0 when it fails.
class CActionTree {
public:
    using Item = std::uintptr_t;
    // The "after" item that appends at the end of the parent's children.
    static constexpr Item kLast = ~Item(0);
    virtual ~CActionTree() = default;
    virtual Item InsertItem(const std::string& text, Item parent, Item after, CSimpleAction* data) = 0;
    virtual void EnsureVisible(Item item) = 0;
};

namespace SimpleActionKind {
constexpr int EventHandler = 1;
constexpr int List = 2;
constexpr int SetVariable = 3;
constexpr int FSCommand = 4;
constexpr int GetUrl = 5;
constexpr int Goto = 6;
constexpr int JavaScript = 7;
constexpr int LoadMovie = 8;
constexpr int MailTo = 9;
constexpr int Play = 10;
constexpr int StartDrag = 11;
constexpr int Stop = 12;
constexpr int StopAllSounds = 13;
constexpr int StopDrag = 14;
constexpr int Transform = 15;
constexpr int IfFrameLoaded = 16;
constexpr int TellTarget = 17;
}  // namespace SimpleActionKind

class CSimpleAction {
public:
    explicit CSimpleAction(int kind) : m_kind(kind) {}
    CSimpleAction(const CSimpleAction&) = delete;
    CSimpleAction& operator=(const CSimpleAction&) = delete;
    virtual ~CSimpleAction() = default;

    // Plain actions: the record count, then the own fields; lists: the
    // children, then the own fields.
    virtual CByteWriter& Save(CByteWriter& writer) { return SaveFields(writer); }
    // Reads what Save wrote; a short or damaged record throws CByteReadError.
    virtual void Load(CByteReader& reader) { LoadFields(reader); }
    virtual CByteWriter& SaveFields(CByteWriter& writer);
    virtual void LoadFields(CByteReader& reader);
    // Copies kind, record count and fields (lists: also clones of the
    // children) into target; 1, or -1 for a null target or another class.
    virtual int CopyFrom(CSimpleAction* target) const;
    // A new action of the same class filled by CopyFrom.
    virtual std::unique_ptr<CSimpleAction> Clone() const;
    // The ActionScript line of the action.
    virtual void GetText(std::string& text) const = 0;
    virtual void GetDisplayText(std::string& text) const { GetText(text); }
    // Appends the action's records to actions and remembers their number.
    virtual void BuildActions(CSwfActionList& actions) { m_recordCount = 0; }
    // Lists only: inserts child at the front or end, or before or after reference.
    virtual void InsertChild(std::unique_ptr<CSimpleAction> child, bool before, const CSimpleAction* reference) {}
    // Lists only: takes child out of the list and hands it back; null when absent.
    virtual std::unique_ptr<CSimpleAction> RemoveChild(const CSimpleAction* child) { return nullptr; }
    virtual bool IsList() const { return false; }
    // Adds an item showing the action (and, for lists, its children) to the
    // tree; answers the item, 0 on failure.
    virtual CActionTree::Item InsertIntoTree(CActionTree& tree, CActionTree::Item parent, CActionTree::Item after);

    int GetKind() const { return m_kind; }
    // Number of records the last BuildActions produced.
    uint32_t GetRecordCount() const { return m_recordCount; }

    // A new action of the kind with its default values, or null for a kind
    // outside 1 to 17 (and for kind 1 while no factory is installed).
    static std::unique_ptr<CSimpleAction> CreateByKind(int kind);
    using EventHandlerFactory = std::unique_ptr<CSimpleAction> (*)();
    // Process-wide: actions are read back by kind in this layer, below the
    // element model that defines kind 1, and by every reader of the model's
    // streams; the element model installs its factory once as it is loaded.
    static void SetEventHandlerFactory(EventHandlerFactory factory);

protected:
    virtual std::unique_ptr<CSimpleAction> NewSame() const = 0;

    int m_kind;
    uint32_t m_recordCount = 0;
};

// Kind 2: an ordered list of owned child actions.
class CSimpleActionList : public CSimpleAction {
public:
    CSimpleActionList() : CSimpleAction(SimpleActionKind::List) {}
    CByteWriter& Save(CByteWriter& writer) override;
    void Load(CByteReader& reader) override;
    CByteWriter& SaveFields(CByteWriter& writer) override { return writer; }
    void LoadFields(CByteReader& reader) override {}
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override { text.clear(); }
    void BuildActions(CSwfActionList& actions) override { m_recordCount = 0; }
    void InsertChild(std::unique_ptr<CSimpleAction> child, bool before, const CSimpleAction* reference) override;
    std::unique_ptr<CSimpleAction> RemoveChild(const CSimpleAction* child) override;
    bool IsList() const override { return true; }
    CActionTree::Item InsertIntoTree(CActionTree& tree, CActionTree::Item parent, CActionTree::Item after) override;

    const std::vector<std::unique_ptr<CSimpleAction>>& GetChildren() const { return m_children; }

protected:
    explicit CSimpleActionList(int kind) : CSimpleAction(kind) {}
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CSimpleActionList>(); }
    // Builds every child into actions; answers the sum of their counts.
    uint32_t BuildChildren(CSwfActionList& actions);

    std::vector<std::unique_ptr<CSimpleAction>> m_children;
};

// Kind 3.
class CSetVariableAction : public CSimpleAction {
public:
    enum ValueType { String = 0, Float = 1, Boolean = 5, Double = 6, Integer = 7 };
    CSetVariableAction() : CSimpleAction(SimpleActionKind::SetVariable) {}
    // The name is not part of the stored form: a loaded action has none.
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string name;
    int32_t valueType = String;
    std::string text;
    float floatValue = 0;
    uint8_t boolValue = 0;
    double doubleValue = 0;
    int32_t intValue = 0;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CSetVariableAction>(); }
};

// Kind 5; the base of the actions that end in a GetURL2.
class CGetUrlAction : public CSimpleAction {
public:
    CGetUrlAction() : CSimpleAction(SimpleActionKind::GetUrl) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string url, target;
    uint8_t method = 0;

protected:
    explicit CGetUrlAction(int kind) : CSimpleAction(kind) {}
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CGetUrlAction>(); }
};

// Kind 4.
class CFSCommandAction : public CGetUrlAction {
public:
    CFSCommandAction() : CGetUrlAction(SimpleActionKind::FSCommand) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string command, arguments;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CFSCommandAction>(); }
};

// Kind 6.
class CGotoAction : public CSimpleAction {
public:
    enum Mode { FrameNumber = 0, Label = 1, NextFrame = 2, PreviousFrame = 3 };
    CGotoAction() : CSimpleAction(SimpleActionKind::Goto) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    int32_t mode = FrameNumber;
    int32_t frame = 0;
    std::string label, scene, extraText;
    bool play = true;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CGotoAction>(); }
};

// Kind 7.
class CJavaScriptAction : public CGetUrlAction {
public:
    CJavaScriptAction() : CGetUrlAction(SimpleActionKind::JavaScript) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string script;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CJavaScriptAction>(); }
};

// Kind 8.
class CLoadMovieAction : public CGetUrlAction {
public:
    CLoadMovieAction() : CGetUrlAction(SimpleActionKind::LoadMovie) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    uint16_t level = 0;
    bool unload = false;
    bool toLevel = true;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CLoadMovieAction>(); }
};

// Kind 9.
class CMailToAction : public CGetUrlAction {
public:
    CMailToAction() : CGetUrlAction(SimpleActionKind::MailTo) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string to, cc, subject, body;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CMailToAction>(); }
};

// Kinds 10, 12, 13 and 14: one record of one code byte.
class COneRecordAction : public CSimpleAction {
public:
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

protected:
    explicit COneRecordAction(int kind) : CSimpleAction(kind) {}
};

class CPlayAction : public COneRecordAction {
public:
    CPlayAction() : COneRecordAction(SimpleActionKind::Play) {}

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CPlayAction>(); }
};

class CStopAction : public COneRecordAction {
public:
    CStopAction() : COneRecordAction(SimpleActionKind::Stop) {}

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CStopAction>(); }
};

class CStopAllSoundsAction : public COneRecordAction {
public:
    CStopAllSoundsAction() : COneRecordAction(SimpleActionKind::StopAllSounds) {}

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CStopAllSoundsAction>(); }
};

class CStopDragAction : public COneRecordAction {
public:
    CStopDragAction() : COneRecordAction(SimpleActionKind::StopDrag) {}

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CStopDragAction>(); }
};

// Kind 11.
class CStartDragAction : public CSimpleAction {
public:
    CStartDragAction() : CSimpleAction(SimpleActionKind::StartDrag) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string target;
    bool lockCentre = false, constrain = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CStartDragAction>(); }
};

// Kind 15.
class CTransformAction : public CSimpleAction {
public:
    enum Operation { None = 0, Set = 1, Add = 2, Subtract = 3, Multiply = 4, Divide = 5 };
    struct Entry {
        int32_t property = 0;
        int32_t operation = None;
        double value = 0;
    };
    CTransformAction() : CSimpleAction(SimpleActionKind::Transform) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string target;
    std::vector<Entry> entries;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CTransformAction>(); }
};

// Kind 16.
class CIfFrameLoadedAction : public CSimpleActionList {
public:
    CIfFrameLoadedAction() : CSimpleActionList(SimpleActionKind::IfFrameLoaded) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    int32_t mode = 0;  // 0 frame number, 1 label
    int32_t frame = 0;
    std::string scene, label, extraText;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CIfFrameLoadedAction>(); }
};

// Kind 17.
class CTellTargetAction : public CSimpleActionList {
public:
    CTellTargetAction() : CSimpleActionList(SimpleActionKind::TellTarget) {}
    CByteWriter& SaveFields(CByteWriter& writer) override;
    void LoadFields(CByteReader& reader) override;
    int CopyFrom(CSimpleAction* target) const override;
    void GetText(std::string& text) const override;
    void BuildActions(CSwfActionList& actions) override;

    std::string target;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CTellTargetAction>(); }
};
