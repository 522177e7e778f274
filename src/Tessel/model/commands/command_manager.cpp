#include "Tessel/model/commands/command_manager.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/command_name.h"
#include "Tessel/model/commands/fault_guard.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "platform/folders.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kFatalErrorMessageId = 164;
constexpr const char* kLineEnd = "\r\n";

// Runs `operation` under the fault guard; returns the code of a caught fault.
// The update locks that the abandoned frames held are released.
template <class Operation>
std::optional<uint32_t> RunGuarded(Operation&& operation)
{
    const int locks = CUpdateLock::GetNestingCount();
    std::optional<uint32_t> fault = RunFaultGuarded(operation);
    if (fault)
        CUpdateLock::ReleaseAbandoned(locks);
    return fault;
}

// "<verb> command '<name>' (0x<code>)"; the name is kept as it is, whatever
// characters it holds.
std::string DescribeCommand(const char* verb, const std::string& name, uint32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08" PRIx32, code);
    return std::string(verb) + " command '" + name + "' (0x" + hex + ")";
}

std::string DisplayName(const CCommand& command)
{
    std::string name;
    LoadCommandName(command.GetType(), name);
    return name;
}

} // namespace

CCommandManager::CCommandManager() : m_current(m_history.end()), m_save(m_history.end()) {}

CCommandManager::~CCommandManager()
{
    while (!m_history.empty())
        m_history.pop_front();
}

bool CCommandManager::Execute(std::unique_ptr<CCommand> command)
{
    if (!command)
        return false;
    // From here the command belongs to the history, or is deleted by
    // DoExecute. When its Execute faults or throws it is left alone: its
    // change may be half applied, so deleting it could free what the
    // document already uses. Its type is taken now, since a fault in a merge
    // may leave it deleted.
    CCommand* raw = command.release();
    const int32_t type = raw->GetType();
    bool result = false;
    if (std::optional<uint32_t> fault = RunGuarded([&] { result = DoExecute(raw); })) {
        WriteErrorLogOfType(*fault, type, true);
        return false;
    }
    return result;
}

bool CCommandManager::Undo()
{
    bool result = false;
    if (std::optional<uint32_t> fault = RunGuarded([&] { result = DoUndo(); })) {
        WriteErrorLog(*fault, nullptr, false);
        return false;
    }
    return result;
}

bool CCommandManager::Redo()
{
    bool result = false;
    if (std::optional<uint32_t> fault = RunGuarded([&] { result = DoRedo(); })) {
        WriteErrorLog(*fault, nullptr, true);
        return false;
    }
    return result;
}

int CCommandManager::UndoSteps(int count)
{
    int result = 0;
    if (std::optional<uint32_t> fault = RunGuarded([&] { result = DoUndoSteps(count); })) {
        WriteErrorLog(*fault, nullptr, false);
        return 0;
    }
    return result;
}

int CCommandManager::RedoSteps(int count)
{
    int result = 0;
    if (std::optional<uint32_t> fault = RunGuarded([&] { result = DoRedoSteps(count); })) {
        WriteErrorLog(*fault, nullptr, true);
        return 0;
    }
    return result;
}

bool CCommandManager::CanUndo() const
{
    return m_current != m_history.end();
}

bool CCommandManager::CanRedo() const
{
    Position next = m_current == m_history.end() ? m_history.begin() : std::next(Position(m_current));
    return next != m_history.end();
}

int32_t CCommandManager::GetCommandType(Position position) const
{
    if (position == m_history.end() || !*position)
        return 0;
    return (*position)->GetType();
}

void CCommandManager::SetSavePoint()
{
    m_save = m_current;
    m_savedStateLost = false;
}

void CCommandManager::Clear()
{
    m_savedStateLost = m_savedStateLost || m_current != m_save;
    while (!m_history.empty())
        m_history.pop_front();
    m_current = m_history.end();
    m_save = m_history.end();
}

void CCommandManager::MakeRoom(int count)
{
    int64_t excess = static_cast<int64_t>(m_history.size()) + count - m_limit;
    while (excess > 0 && !m_history.empty()) {
        RemoveNode(m_history.begin(), false);
        --excess;
    }
}

bool CCommandManager::IsModified() const
{
    return m_savedStateLost || m_current != m_save;
}

CCommandManager::Iterator CCommandManager::NextAfterCurrent()
{
    return m_current == m_history.end() ? m_history.begin() : std::next(m_current);
}

void CCommandManager::RemoveNode(Iterator node, bool keepCommand)
{
    if (node == m_save) {
        // The saved state can no longer be reached by undo and redo.
        m_savedStateLost = true;
        m_save = m_history.end();
    }
    if (node == m_current)
        m_current = m_history.end();
    if (keepCommand)
        node->release();
    m_history.erase(node);
}

void CCommandManager::NotifyModified() const
{
    // Registered at start-up; a manager used without the application (tools,
    // tests) may find it missing.
    if (CSignal* signal = CSignalRegistry::Instance()->Find("ModifyDocument"))
        signal->Fire(IsModified() ? 1 : 0);
}

bool CCommandManager::DoExecute(CCommand* command)
{
    // Taken over only once Execute has returned: a command that throws is
    // left to its fate like one that faults.
    if (!command->Execute()) {
        delete command;
        return false;
    }
    std::unique_ptr<CCommand> owned(command);

    // Cut off the redo side, first to last.
    for (Iterator node = NextAfterCurrent(); node != m_history.end();) {
        Iterator next = std::next(node);
        RemoveNode(node, false);
        node = next;
    }

    if (m_current == m_history.end()) {
        MakeRoom(1);
        m_history.push_back(std::move(owned));
    } else if (CCommand* merged = (*m_current)->Merge(owned.get())) {
        // The merge deleted the new command; by the merge protocol the
        // returned command is the current one, which now holds both changes.
        owned.release();
        if (m_current == m_save) {
            m_savedStateLost = true;
            m_save = m_history.end();
        }
        merged->m_executed = true;
        m_current->release();
        m_history.erase(m_current);
        m_history.emplace_back(merged);
    } else {
        MakeRoom(1);
        m_history.push_back(std::move(owned));
    }
    m_current = std::prev(m_history.end());

    NotifyModified();
    return true;
}

bool CCommandManager::DoUndo()
{
    if (m_current == m_history.end())
        return false;
    CUpdateLock lock;
    const bool result = (*m_current)->Unexecute();
    m_current = m_current == m_history.begin() ? m_history.end() : std::prev(m_current);
    NotifyModified();
    return result;
}

bool CCommandManager::DoRedo()
{
    Iterator next = NextAfterCurrent();
    if (next == m_history.end())
        return false;
    CUpdateLock lock;
    const bool result = (*next)->Execute();
    m_current = next;
    NotifyModified();
    return result;
}

int CCommandManager::DoUndoSteps(int count)
{
    int undone = 0;
    while (m_current != m_history.end() && undone < count) {
        Iterator left = m_current;
        m_current = m_current == m_history.begin() ? m_history.end() : std::prev(m_current);
        (*left)->Unexecute();
        ++undone;
    }
    NotifyModified();
    return undone;
}

int CCommandManager::DoRedoSteps(int count)
{
    int redone = 0;
    for (Iterator next = NextAfterCurrent(); next != m_history.end() && redone < count;
         next = NextAfterCurrent()) {
        (*next)->Execute();
        m_current = next;
        ++redone;
    }
    NotifyModified();
    return redone;
}

std::filesystem::path CCommandManager::GetErrorLogPath()
{
    return GetUserDataDirectory() / "error.log";
}

void CCommandManager::WriteErrorLog(uint32_t code, const CCommand* command, bool executing)
{
    if (!command && m_current != m_history.end())
        command = m_current->get();
    WriteErrorLogOfType(code, command ? std::optional<int32_t>(command->GetType()) : std::nullopt,
                        executing);
}

void CCommandManager::WriteErrorLogOfType(uint32_t code, std::optional<int32_t> type, bool executing)
{
    std::string description;
    if (type) {
        std::string name;
        LoadCommandName(*type, name);
        description = DescribeCommand(executing ? "execute" : "unexecute", name, code);
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "execute a null command (0x%08" PRIx32 ")", code);
        description = buffer;
    }

    const std::filesystem::path path = GetErrorLogPath();
    const std::string pathText = path.string();
    const std::string message =
        FormatStringId(kFatalErrorMessageId, description.c_str(), pathText.c_str());

    std::string log = "Exception caught while " + description + kLineEnd;
    log += "[BEGIN COMMAND LIST]";
    log += kLineEnd;
    for (Iterator node = m_history.begin(); node != m_history.end(); ++node) {
        log += *node ? DisplayName(**node) : std::string("Null command");
        if (node == m_current)
            log += "\t\t\t<Current>";
        log += kLineEnd;
    }
    log += "[END COMMAND LIST]";
    log += kLineEnd;

    // A log that cannot be written does not keep the user from the message.
    std::FILE* file = std::fopen(pathText.c_str(), "wb");
    if (file) {
        std::fwrite(log.data(), 1, log.size(), file);
        std::fflush(file);
    }
    ShowMessage(message, MessageBoxType::Error);
    if (file)
        std::fclose(file);
}
