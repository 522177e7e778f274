/*
 * Builds one undoable step out of smaller commands. Children enter a composite already run through
 * AddCommand, or not yet run through AppendCommand, and the executed flag in the base decides
 * whether Execute still has to run them. Unexecute clears that flag, so the next Execute replays
 * the whole list. Merging involves only the last child, whose change is the newest.
 */
#include "Tessel/model/commands/command.h"

#include "Tessel/model/commands/update_lock.h"

CCommand::CCommand() = default;

CCommand::CCommand(int32_t type) : m_type(type) {}

CCommand::~CCommand() = default;

bool CCommand::Execute()
{
    m_executed = true;
    m_firstExecution = false;
    return true;
}

bool CCommand::Unexecute()
{
    m_executed = false;
    return true;
}

bool CCommand::CanMerge(CCommand*)
{
    return false;
}

CCommand* CCommand::Merge(CCommand*)
{
    return nullptr;
}

CCompositeCommand::CCompositeCommand() = default;

CCompositeCommand::CCompositeCommand(int32_t type) : CCommand(type) {}

CCompositeCommand::~CCompositeCommand()
{
    // First to last, as the children were added.
    while (!m_children.empty())
        m_children.pop_front();
}

bool CCompositeCommand::Execute()
{
    if (m_children.empty())
        return false;
    if (m_executed)
        return true;
    for (auto& child : m_children)
        child->Execute();
    return CCommand::Execute();
}

bool CCompositeCommand::Unexecute()
{
    // A later child may build on an earlier one's change, so A, B, C is taken back as C, B, A.
    for (auto child = m_children.rbegin(); child != m_children.rend(); ++child)
        (*child)->Unexecute();
    return CCommand::Unexecute();
}

bool CCompositeCommand::CanMerge(CCommand* next)
{
    if (m_children.empty())
        return false;
    return m_children.back()->CanMerge(next);
}

CCommand* CCompositeCommand::Merge(CCommand* next)
{
    if (m_children.empty())
        return nullptr;
    CCommand* merged = m_children.back()->Merge(next);
    if (!merged)
        return nullptr;
    // By the merge protocol the returned command is the last child itself, so
    // its node is dropped without deleting the command.
    m_children.back().release();
    m_children.pop_back();
    m_children.emplace_back(merged);
    return this;
}

bool CCompositeCommand::AddCommand(std::unique_ptr<CCommand> command)
{
    // Runs before the merge below is tried, because Merge expects a command that has already been
    // executed.
    if (!command || !command->Execute())
        return false;
    if (!m_children.empty()) {
        if (CCommand* merged = m_children.back()->Merge(command.get())) {
            // The merge deleted `command`; the merged one replaces the last child.
            command.release();
            m_children.back().release();
            m_children.pop_back();
            command.reset(merged);
        }
    }
    m_children.push_back(std::move(command));
    // Set here without the base Execute, so m_firstExecution stays true: the composite's next
    // Execute returns early, and only one that follows an Unexecute clears it.
    m_executed = true;
    return true;
}

void CCompositeCommand::AppendCommand(std::unique_ptr<CCommand> command)
{
    if (command)
        m_children.push_back(std::move(command));
}

CUpdateLockedCommand::CUpdateLockedCommand() : CCompositeCommand(0) {}

bool CUpdateLockedCommand::Execute()
{
    // A local, so the lock is held until the base call has run the last child.
    CUpdateLock lock;
    return CCompositeCommand::Execute();
}

bool CUpdateLockedCommand::Unexecute()
{
    CUpdateLock lock;
    return CCompositeCommand::Unexecute();
}
