#pragma once
// Commands that record what happens to them, for the command tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/model/commands/command.h"

// The ordered record of Execute, Unexecute, Merge and deletion calls.
struct CommandJournal {
    std::vector<std::string> events;
    int alive = 0;

    void Add(std::string event) { events.push_back(std::move(event)); }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// Records its calls as "<verb> <name>". Commands with equal types and equal
// merge keys (both non-empty) merge; a merge renames the survivor to
// "<name>+<next name>".
class RecordingCommand : public CCommand {
public:
    RecordingCommand(CommandJournal& journal, std::string name, int32_t type = 125,
                     std::string mergeKey = {})
        : CCommand(type), m_journal(journal), m_name(std::move(name)), m_mergeKey(std::move(mergeKey))
    {
        ++m_journal.alive;
    }
    ~RecordingCommand() override
    {
        m_journal.Add("delete " + m_name);
        --m_journal.alive;
    }

    bool Execute() override
    {
        m_journal.Add("execute " + m_name);
        if (!m_executeResult)
            return false;
        return CCommand::Execute();
    }
    bool Unexecute() override
    {
        m_journal.Add("unexecute " + m_name);
        CCommand::Unexecute();
        return m_unexecuteResult;
    }
    bool CanMerge(CCommand* next) override
    {
        auto* other = dynamic_cast<RecordingCommand*>(next);
        return other && !m_mergeKey.empty() && other->GetType() == GetType() &&
               other->m_mergeKey == m_mergeKey;
    }
    CCommand* Merge(CCommand* next) override
    {
        if (!CanMerge(next))
            return nullptr;
        auto* other = static_cast<RecordingCommand*>(next);
        m_journal.Add("merge " + other->m_name + " into " + m_name);
        m_name += "+" + other->m_name;
        delete other;
        return this;
    }

    const std::string& GetName() const { return m_name; }
    bool WasFirstExecution() const { return IsFirstExecution(); }
    void FailExecute() { m_executeResult = false; }
    void FailUnexecute() { m_unexecuteResult = false; }

private:
    CommandJournal& m_journal;
    std::string m_name;
    std::string m_mergeKey;
    bool m_executeResult = true;
    bool m_unexecuteResult = true;
};
