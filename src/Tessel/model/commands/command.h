#pragma once
// Undoable commands: the base of every change to a document, and the
// composite that runs several commands as one undo step.
//
// A command is a heap object that applies a change (Execute) and takes it back
// (Unexecute). A command that is not the child of a composite is executed only
// through CCommandManager::Execute, which owns it from then on.
//
// Merge protocol: Merge(next) is offered a command that has already been
// executed right after this one. When it cannot absorb it, it returns null
// and `next` stays with the caller. When it can, it folds next's change into
// itself, deletes `next` and returns itself; afterwards its Unexecute restores
// the state from before the first of the two and its Execute reproduces the
// state after the second.

#include <cstdint>
#include <list>
#include <memory>

class CCommandManager;

class CCommand {
public:
    // Executed flag 0, type number 0 (or `type`), first-execution flag 1.
    CCommand();
    explicit CCommand(int32_t type);
    virtual ~CCommand();

    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    // Applies the change. The base sets the executed flag, clears the
    // first-execution flag and returns true; a derived Execute ends with it.
    virtual bool Execute();
    // Takes the change back. The base clears the executed flag and returns
    // true; a derived Unexecute ends with it.
    virtual bool Unexecute();
    // Whether `next` may be absorbed by Merge. The base answers false.
    virtual bool CanMerge(CCommand* next);
    // Absorbs `next` (see the merge protocol above): returns the command that
    // replaces this one in the history, or null when nothing was merged.
    virtual CCommand* Merge(CCommand* next);

    // True while the command's change is applied to the document.
    bool IsExecuted() const { return m_executed; }
    // Identifies the kind of command and keys its display name.
    int32_t GetType() const { return m_type; }

protected:
    // False once the base Execute has run: tells a redo from the first run,
    // whose change the user interface that built the command may already show.
    bool IsFirstExecution() const { return m_firstExecution; }

    bool m_executed = false;
    int32_t m_type = 0;
    bool m_firstExecution = true;

private:
    // Marks a merged command executed.
    friend class CCommandManager;
};

// Runs its children, in order, as one undoable step. An empty composite fails
// to execute; child results are otherwise ignored.
class CCompositeCommand : public CCommand {
public:
    using ChildList = std::list<std::unique_ptr<CCommand>>;

    CCompositeCommand();
    explicit CCompositeCommand(int32_t type);
    // Deletes every child, first to last.
    ~CCompositeCommand() override;

    // False without children; true without running anything when already
    // executed (children added by AddCommand ran then); otherwise executes
    // every child first to last.
    bool Execute() override;
    // Unexecutes every child last to first.
    bool Unexecute() override;
    // The last child's answer; false without children.
    bool CanMerge(CCommand* next) override;
    // Offers `next` to the last child; when it merges, the returned command
    // becomes the last child and the composite returns itself.
    CCommand* Merge(CCommand* next) override;

    // Executes `command` at once and keeps it as the last child, merged into
    // the previous last child when that one absorbs it. A command whose
    // Execute fails is deleted and false returned; the composite is unchanged.
    bool AddCommand(std::unique_ptr<CCommand> command);
    // Keeps `command` as the last child without running it: it runs with the
    // composite's first Execute.
    void AppendCommand(std::unique_ptr<CCommand> command);

    const ChildList& GetChildren() const { return m_children; }

protected:
    ChildList m_children;
};

// A composite whose Execute and Unexecute run while a CUpdateLock is held, so
// that the repaints its children ask for are done once at the end.
class CUpdateLockedCommand : public CCompositeCommand {
public:
    CUpdateLockedCommand();

    bool Execute() override;
    bool Unexecute() override;
};
