#pragma once
// The undo history of the open document.
//
// Every command is handed to the manager, which executes it, keeps it, merges
// it into the command before it when they allow, undoes and redoes commands,
// and after every execute, undo and redo fires "ModifyDocument" with 1 when
// the document differs from its last saved state and 0 when it does not.
// Execute, undo and redo run under the fault guard: a hardware fault inside a
// command is logged to "error.log", reported to the user, and answered with
// failure, and the program goes on. Used on the user-interface thread only.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>

#include "Tessel/model/commands/command.h"

class CCommandManager {
public:
    using HistoryList = std::list<std::unique_ptr<CCommand>>;
    // A place in the history: a command's node, or GetEnd().
    using Position = HistoryList::const_iterator;

    // The largest number of commands kept.
    static constexpr int32_t kDefaultLimit = 0x7FFF;

    CCommandManager();
    // Deletes every command, first to last.
    virtual ~CCommandManager();

    CCommandManager(const CCommandManager&) = delete;
    CCommandManager& operator=(const CCommandManager&) = delete;

    // Guarded operations: each returns false (0 for the step variants) when a
    // fault was caught.

    // Executes `command` and keeps it, merged into the current command when
    // that one absorbs it; a command whose Execute fails is deleted. A command
    // whose Execute faults or throws is neither kept nor deleted (its change
    // may be half applied). The caller never touches it again.
    bool Execute(std::unique_ptr<CCommand> command);
    bool Undo();
    bool Redo();
    // Undo or redo up to `count` commands; returns how many were.
    int UndoSteps(int count);
    int RedoSteps(int count);

    bool CanUndo() const;
    bool CanRedo() const;
    // The most recently executed command that has not been undone, or GetEnd().
    Position GetCurrent() const { return m_current; }
    Position GetEnd() const { return m_history.end(); }
    // Oldest first; the commands up to the current position are executed.
    const HistoryList& GetHistory() const { return m_history; }
    // The type number of the command at `position`.
    int32_t GetCommandType(Position position) const;

    // Records the current state as the saved one (after a successful save).
    // Sends no notification.
    void SetSavePoint();
    // Deletes every command, keeping the document modified when it was.
    // Sends no notification.
    void Clear();
    // Drops the oldest commands so that `count` more fit under the limit.
    void MakeRoom(int count);

    // Whether the document differs from its last saved state.
    bool IsModified() const;
    bool IsSavedStateLost() const { return m_savedStateLost; }
    int32_t GetLimit() const { return m_limit; }

    // Writes the crash log for a fault with exception `code` and tells the
    // user. `command` is the command being executed, or null to name the
    // current one; `executing` tells execute and redo from undo.
    void WriteErrorLog(uint32_t code, const CCommand* command, bool executing);

    // Where the crash log is written: "error.log" in the per-user data folder
    // (the program's own folder is read-only).
    static std::filesystem::path GetErrorLogPath();

protected:
    // The plain operations that the guarded ones run.
    bool DoExecute(CCommand* command);
    bool DoUndo();
    bool DoRedo();
    int DoUndoSteps(int count);
    int DoRedoSteps(int count);

private:
    using Iterator = HistoryList::iterator;

    Iterator NextAfterCurrent();
    // Removes the node at `node`, deleting its command unless `keepCommand`.
    void RemoveNode(Iterator node, bool keepCommand);
    void NotifyModified() const;
    // WriteErrorLog naming a command by its type number (none: no command).
    void WriteErrorLogOfType(uint32_t code, std::optional<int32_t> type, bool executing);

    HistoryList m_history;
    Iterator m_current;
    Iterator m_save;
    bool m_savedStateLost = false;
    int32_t m_limit = kDefaultLimit;
};
