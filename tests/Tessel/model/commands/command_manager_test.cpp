/*
 * Drives the undo history through executing, undoing, redoing, merging, saving, clearing and
 * overflowing, and through commands that fail, throw or fault. Recording commands write what
 * happens to them into a shared journal, change notifications land in a signal listener and
 * message boxes in a recording sink, so tests compare exact sequences. Taking the recorded entries
 * empties the record, and many tests do so after their set-up to leave only the step of interest.
 * The fault tests also read the error log from a temporary data folder. The last tests cover the
 * message box and system error texts.
 */
#include "Tessel/model/commands/command_manager.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/command_name.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "test_commands.h"

namespace {

using Events = std::vector<std::string>;
using Args = std::vector<std::intptr_t>;

// Records the arguments of "ModifyDocument".
class ModifyDocumentRecorder : public CSignalListener {
public:
    ModifyDocumentRecorder()
    {
        m_signal = CSignalRegistry::Instance()->Find("ModifyDocument");
        if (!m_signal) {
            // The application registers it at start-up; the test does it here.
            static CSignal signal;
            // The registry keeps the address, so the signal is static: recorders of later tests
            // find it there instead of registering another.
            CSignalRegistry::Instance()->Register("ModifyDocument", &signal);
            m_signal = &signal;
        }
        m_signal->Connect(this);
    }
    // The signal outlives the recorder, so it must not keep a pointer to it.
    ~ModifyDocumentRecorder() override { m_signal->Disconnect(this); }
    void OnSignal(std::intptr_t argument) override { args.push_back(argument); }
    // Hands over the record and leaves it empty, so that the next comparison covers only what came
    // after this one.
    Args Take() { return std::exchange(args, {}); }

    // One entry for each notification: 1 when the document differs from its saved state or that
    // state is lost, 0 when it is back at it.
    Args args;

private:
    CSignal* m_signal;
};

struct RecordingSink : IMessageSink {
    struct Message {
        std::string text;
        MessageBoxType type;
        bool logWritten;
    };
    std::vector<Message> messages;
    void ShowMessage(const std::string& text, MessageBoxType type) override
    {
        // The log is complete on disk while the box is up.
        messages.push_back({text, type, std::filesystem::exists(CCommandManager::GetErrorLogPath())});
    }
};

class CommandManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string. A fresh
        // folder for each test means no log of an earlier test can be mistaken for a new one.
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-commands-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dataHome = pattern;
        setenv("TESSEL_DATA_HOME", pattern.c_str(), 1);
        SetMessageSink(&sink);
    }
    void TearDown() override
    {
        // The sink is a member of the fixture and dies with it, so the global pointer is cleared
        // first.
        SetMessageSink(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dataHome, ignored);
    }

    // Commands with the empty default key stay separate in the history; two neighbours with the
    // same non-empty key are merged.
    std::unique_ptr<RecordingCommand> Make(const char* name, const char* mergeKey = "",
                                           int32_t type = 125)
    {
        return std::make_unique<RecordingCommand>(journal, name, type, mergeKey);
    }
    Events Names() const
    {
        Events names;
        for (const auto& command : manager->GetHistory())
            names.push_back(static_cast<const RecordingCommand&>(*command).GetName());
        return names;
    }
    std::string CurrentName() const
    {
        // The end position means that nothing is executed, and it must not be dereferenced.
        if (manager->GetCurrent() == manager->GetEnd())
            return "<end>";
        return static_cast<const RecordingCommand&>(**manager->GetCurrent()).GetName();
    }

    std::filesystem::path dataHome;
    CommandJournal journal;
    ModifyDocumentRecorder modified;
    RecordingSink sink;
    // Declared last and so destroyed first: the commands it owns still write their deletion into
    // the journal, which has to be alive then.
    std::unique_ptr<CCommandManager> manager = std::make_unique<CCommandManager>();
};

TEST_F(CommandManagerTest, StartsEmptyAndUnmodified)
{
    EXPECT_FALSE(manager->CanUndo());
    EXPECT_FALSE(manager->CanRedo());
    EXPECT_EQ(manager->GetCurrent(), manager->GetEnd());
    EXPECT_FALSE(manager->IsModified());
    EXPECT_EQ(manager->GetLimit(), 32767);
    // Nothing to undo or redo: false and no notification.
    EXPECT_FALSE(manager->Undo());
    EXPECT_FALSE(manager->Redo());
    EXPECT_EQ(manager->UndoSteps(3), 0);
    EXPECT_EQ(manager->RedoSteps(3), 0);
    EXPECT_EQ(modified.Take(), (Args{0, 0}));  // the step variants always notify once
}

TEST_F(CommandManagerTest, ExecuteUndoRedoAndSavePointNotifyWithExactArguments)
{
    EXPECT_FALSE(manager->Execute(nullptr));
    EXPECT_TRUE(manager->Execute(Make("a")));
    EXPECT_TRUE(manager->Execute(Make("b")));
    EXPECT_EQ(modified.Take(), (Args{1, 1}));
    EXPECT_EQ(CurrentName(), "b");

    manager->SetSavePoint();  // silent
    EXPECT_TRUE(modified.args.empty());
    EXPECT_FALSE(manager->IsModified());

    EXPECT_TRUE(manager->Undo());   // away from the save point
    EXPECT_TRUE(manager->Redo());   // back at it
    EXPECT_TRUE(manager->Redo() == false);  // nothing to redo: no notification
    EXPECT_TRUE(manager->Undo());
    EXPECT_TRUE(manager->Undo());   // everything undone
    EXPECT_FALSE(manager->Undo());
    // Four entries for six calls: undoing b leaves the save point (1), redoing it returns (0), and
    // the two undos after that move away again (1, 1). The refused redo and undo add nothing.
    EXPECT_EQ(modified.Take(), (Args{1, 0, 1, 1}));
    EXPECT_EQ(journal.Take(), (Events{"execute a", "execute b", "unexecute b", "execute b",
                                      "unexecute b", "unexecute a"}));
    EXPECT_FALSE(manager->CanUndo());
    EXPECT_TRUE(manager->CanRedo());

    // Saving with nothing executed: the empty state is the saved one.
    manager->SetSavePoint();
    // Both commands are still on the redo side, so redoing a leaves the saved state and undoing it
    // returns there.
    EXPECT_TRUE(manager->Redo());
    EXPECT_TRUE(manager->Undo());
    EXPECT_EQ(modified.Take(), (Args{1, 0}));
}

TEST_F(CommandManagerTest, UndoAndRedoReturnTheCommandsResult)
{
    auto command = Make("a");
    // Stays valid after the move, because a command that executed successfully is kept in the
    // history.
    RecordingCommand* raw = command.get();
    manager->Execute(std::move(command));
    raw->FailUnexecute();
    EXPECT_FALSE(manager->Undo());
    // The position moves whatever the result.
    EXPECT_EQ(manager->GetCurrent(), manager->GetEnd());
    raw->FailExecute();
    EXPECT_FALSE(manager->Redo());
    EXPECT_EQ(CurrentName(), "a");
    // The failed undo and the failed redo notify like successful ones, since the position did
    // change. The 0 is the return to the empty state, where a new manager counts as unmodified.
    EXPECT_EQ(modified.Take(), (Args{1, 0, 1}));
}

TEST_F(CommandManagerTest, FailedExecuteDeletesTheCommandAndKeepsTheRedoSide)
{
    manager->Execute(Make("a"));
    manager->Execute(Make("b"));
    manager->Undo();
    modified.Take();
    journal.Take();

    auto failing = Make("x");
    failing->FailExecute();
    // The redo side may be cut only once the new command has succeeded; cutting earlier would lose
    // b for a command that never entered the history.
    EXPECT_FALSE(manager->Execute(std::move(failing)));
    EXPECT_EQ(journal.Take(), (Events{"execute x", "delete x"}));
    EXPECT_TRUE(modified.args.empty());
    EXPECT_EQ(Names(), (Events{"a", "b"}));
    EXPECT_TRUE(manager->CanRedo());

    // An empty composite fails the same way and is deleted.
    struct EmptyComposite : CCompositeCommand {
        // Points to a flag outside the object, since the object itself is gone when the test
        // looks.
        bool* deleted;
        explicit EmptyComposite(bool* d) : CCompositeCommand(193), deleted(d) {}
        ~EmptyComposite() override { *deleted = true; }
    };
    bool deleted = false;
    EXPECT_FALSE(manager->Execute(std::make_unique<EmptyComposite>(&deleted)));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(manager->GetHistory().size(), 2u);
    EXPECT_TRUE(modified.args.empty());
}

TEST_F(CommandManagerTest, ExecuteAfterUndosCutsTheRedoSideFirst)
{
    manager->Execute(Make("a"));
    manager->Execute(Make("b"));
    manager->Execute(Make("c"));
    manager->UndoSteps(2);
    journal.Take();
    manager->Execute(Make("d"));
    // The new command runs first, then the redo side is deleted from its oldest command on.
    EXPECT_EQ(journal.Take(), (Events{"execute d", "delete b", "delete c"}));
    EXPECT_EQ(Names(), (Events{"a", "d"}));
    EXPECT_EQ(CurrentName(), "d");

    // Everything undone: the whole history is the redo side.
    manager->UndoSteps(5);
    manager->Execute(Make("e"));
    EXPECT_EQ(Names(), (Events{"e"}));
}

TEST_F(CommandManagerTest, MergeFoldsIntoTheCurrentCommandAlsoRightAfterAnUndo)
{
    manager->Execute(Make("a", "move"));
    manager->Execute(Make("b", "move"));
    EXPECT_EQ(Names(), (Events{"a+b"}));
    // The merge has deleted b, so two executed commands leave one object.
    EXPECT_EQ(journal.alive, 1);

    manager->Execute(Make("c", "other"));
    manager->Undo();
    journal.Take();
    manager->Execute(Make("d", "move"));
    // Undoing c made a+b current again. The redo side has to go before the merge, because c was
    // made on top of a+b as it was before d changed it.
    EXPECT_EQ(journal.Take(), (Events{"execute d", "delete c", "merge d into a+b", "delete d"}));
    EXPECT_EQ(Names(), (Events{"a+b+d"}));
    EXPECT_EQ(CurrentName(), "a+b+d");
    EXPECT_TRUE((*manager->GetCurrent())->IsExecuted());
}

TEST_F(CommandManagerTest, MergeAcrossTheSavePointLosesTheSavedState)
{
    manager->Execute(Make("a", "move"));
    manager->SetSavePoint();
    modified.Take();

    // The saved state now lies in the middle of the merged command, where neither undo nor redo
    // can stop. That is why the execute, the undo, the redo and the last undo all report 1.
    manager->Execute(Make("b", "move"));
    EXPECT_TRUE(manager->IsSavedStateLost());
    manager->Undo();
    manager->Redo();
    manager->Undo();
    EXPECT_EQ(modified.Take(), (Args{1, 1, 1, 1}));

    // Until the next save.
    manager->SetSavePoint();
    EXPECT_FALSE(manager->IsModified());
    manager->Redo();
    manager->Undo();
    EXPECT_EQ(modified.Take(), (Args{1, 0}));
}

TEST_F(CommandManagerTest, CuttingOffTheSavePointLosesTheSavedState)
{
    manager->Execute(Make("a"));
    manager->Execute(Make("b"));
    manager->SetSavePoint();
    manager->Undo();
    // The save point was on b, which this deletes from the redo side. The undo below returns to a,
    // a state that was never saved, so it reports 1 like the calls before it.
    manager->Execute(Make("c"));
    manager->Undo();
    EXPECT_EQ(modified.Take(), (Args{1, 1, 1, 1, 1}));
    EXPECT_TRUE(manager->IsSavedStateLost());
    EXPECT_EQ(Names(), (Events{"a", "c"}));
}

TEST_F(CommandManagerTest, ClearKeepsTheModifiedState)
{
    manager->Execute(Make("a"));
    manager->SetSavePoint();
    manager->Execute(Make("b"));
    manager->Clear();
    // Clearing drops the commands without undoing them, so the document keeps the change made by b
    // and must still count as modified.
    EXPECT_TRUE(manager->GetHistory().empty());
    EXPECT_FALSE(manager->CanUndo());
    EXPECT_TRUE(manager->IsModified());
    EXPECT_EQ(modified.Take(), (Args{1, 1}));  // Clear itself is silent
    EXPECT_EQ(journal.alive, 0);

    // At the save point the document stays unmodified.
    CCommandManager other;
    other.Execute(Make("c"));
    other.SetSavePoint();
    other.Clear();
    EXPECT_FALSE(other.IsModified());
    // After clearing at the save point the empty history stands for the saved state, so executing
    // d and undoing it ends unmodified.
    other.Execute(Make("d"));
    other.Undo();
    EXPECT_FALSE(other.IsModified());
}

TEST_F(CommandManagerTest, StepVariantsNotifyOncePerCall)
{
    for (const char* name : {"a", "b", "c", "d"})
        manager->Execute(Make(name));
    manager->SetSavePoint();
    modified.Take();
    journal.Take();

    EXPECT_EQ(manager->UndoSteps(3), 3);
    EXPECT_EQ(CurrentName(), "a");
    EXPECT_EQ(manager->RedoSteps(2), 2);
    EXPECT_EQ(CurrentName(), "c");
    EXPECT_EQ(manager->RedoSteps(9), 1);  // only one left to redo
    EXPECT_EQ(manager->UndoSteps(9), 4);  // more than there is: everything
    EXPECT_EQ(manager->UndoSteps(1), 0);
    EXPECT_EQ(manager->RedoSteps(4), 4);
    // One entry per call, telling where it ended: undone to a (1), redone to c (1), redone to d,
    // the save point (0), all undone (1), nothing left to undo but notified all the same (1), all
    // redone (0).
    EXPECT_EQ(modified.Take(), (Args{1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(journal.Take(),
              (Events{"unexecute d", "unexecute c", "unexecute b", "execute b", "execute c", "execute d",
                      "unexecute d", "unexecute c", "unexecute b", "unexecute a", "execute a",
                      "execute b", "execute c", "execute d"}));
    // Step variants take no update lock of their own; single steps do.
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);
}

TEST_F(CommandManagerTest, SingleUndoAndRedoRunInsideAnUpdateLock)
{
    struct LockProbe : CCommand {
        // The vector is a local of the test and is gone before the fixture deletes the command, so
        // the probe writes to it only while executing or unexecuting, not when destroyed.
        std::vector<int>* depths;
        explicit LockProbe(std::vector<int>* d) : CCommand(125), depths(d) {}
        bool Execute() override
        {
            depths->push_back(CUpdateLock::GetNestingCount());
            return CCommand::Execute();
        }
        bool Unexecute() override
        {
            depths->push_back(CUpdateLock::GetNestingCount());
            return CCommand::Unexecute();
        }
    };
    std::vector<int> depths;
    manager->Execute(std::make_unique<LockProbe>(&depths));
    manager->Undo();
    manager->Redo();
    manager->UndoSteps(1);
    manager->RedoSteps(1);
    // In order: the first execute sees no lock, the single undo and redo see one each, and the
    // step variants see none.
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 0, 0}));
}

TEST_F(CommandManagerTest, HistoryKeepsAtMost32767Commands)
{
    const int limit = CCommandManager::kDefaultLimit;
    // Fills the history exactly to the limit, with names from "0" to "32766"; the command executed
    // afterwards is one too many.
    for (int i = 0; i < limit; ++i)
        ASSERT_TRUE(manager->Execute(std::make_unique<RecordingCommand>(journal, std::to_string(i))));
    manager->SetSavePoint();  // the save point is on the newest command, not dropped
    EXPECT_EQ(manager->GetHistory().size(), static_cast<size_t>(limit));
    journal.Take();

    ASSERT_TRUE(manager->Execute(Make("last")));
    EXPECT_EQ(manager->GetHistory().size(), static_cast<size_t>(limit));
    // The oldest command is dropped only after the new one has executed, so a failing command
    // costs no history.
    EXPECT_EQ(journal.Take(), (Events{"execute last", "delete 0"}));
    EXPECT_EQ(Names().front(), "1");
    EXPECT_EQ(CurrentName(), "last");
    EXPECT_FALSE(manager->IsSavedStateLost());
    EXPECT_EQ(manager->UndoSteps(limit + 10), limit);
    // Everything left has been undone, while the save point is still on "32766", the newest
    // command before "last".
    EXPECT_TRUE(manager->IsModified());
}

TEST_F(CommandManagerTest, DroppingTheSavePointByTheLimitLosesTheSavedState)
{
    manager->Execute(Make("first"));
    manager->SetSavePoint();
    // With "first" that makes one command more than the limit, so the last round drops "first" and
    // the save point with it.
    for (int i = 0; i < CCommandManager::kDefaultLimit; ++i)
        manager->Execute(std::make_unique<RecordingCommand>(journal, std::to_string(i)));
    EXPECT_TRUE(manager->IsSavedStateLost());
    EXPECT_EQ(Names().front(), "0");
    manager->UndoSteps(CCommandManager::kDefaultLimit);
    // Undoing all that is left still reports 1: once the saved state is lost, no position counts
    // as unmodified until the next save.
    EXPECT_EQ(modified.args.back(), 1);
}

TEST_F(CommandManagerTest, MakeRoomDropsTheOldest)
{
    manager->Execute(Make("a"));
    manager->Execute(Make("b"));
    journal.Take();
    // Asks for room for 32766 more. Two commands are present and 2 + 32766 is one over the limit
    // of 32767, so one has to go.
    manager->MakeRoom(CCommandManager::kDefaultLimit - 1);
    EXPECT_EQ(journal.Take(), (Events{"delete a"}));
    EXPECT_EQ(Names(), (Events{"b"}));
}

TEST_F(CommandManagerTest, DestructionAndQueriesCoverEveryCommand)
{
    manager->Execute(Make("a", "", 204));
    manager->Execute(Make("b", "", 0));
    EXPECT_EQ(manager->GetCommandType(manager->GetCurrent()), 0);
    EXPECT_EQ(manager->GetCommandType(manager->GetHistory().begin()), 204);
    // The end position gives 0, the same as a command whose type is 0, so a 0 does not tell the
    // two apart.
    EXPECT_EQ(manager->GetCommandType(manager->GetEnd()), 0);
    journal.Take();
    manager.reset();
    EXPECT_EQ(journal.Take(), (Events{"delete a", "delete b"}));
}

TEST_F(CommandManagerTest, ExceptionsFromACommandPassThrough)
{
    struct Throwing : CCommand {
        bool Execute() override { throw std::runtime_error("out of memory"); }
    };
    manager->Execute(Make("a"));
    modified.Take();
    // Kept as a plain pointer because the manager lets go of a command that throws without
    // deleting it, unlike one that returns false. The test has to delete it below.
    auto* command = new Throwing;
    EXPECT_THROW(manager->Execute(std::unique_ptr<CCommand>(command)), std::runtime_error);
    // A half-run command is not deleted: its change may be in use.
    delete command;
    EXPECT_EQ(Names(), (Events{"a"}));
    EXPECT_TRUE(modified.args.empty());
    // An ordinary exception is left to the caller; the log and the message box belong to faults.
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(manager->Execute(Make("b")));
}

// Faults inside commands.

enum class FaultKind { InvalidWrite, RaisedSegv };

// A page without access rights, mapped once for the whole test program.
volatile int* ProtectedAddress()
{
    // If the mapping fails the function returns null, and Fault then raises the signal instead of
    // writing.
    static void* page = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : static_cast<volatile int*>(page);
}

void Fault(FaultKind kind)
{
    volatile int* address = ProtectedAddress();
    if (kind == FaultKind::RaisedSegv || !address) {
        raise(SIGSEGV);
        // Should raise come back, going on would write through an address that may be null.
        return;
    }
    // A real invalid access (rather than through a null pointer, which the
    // undefined-behaviour sanitizer would stop first).
    *address = 1;
}

// Faults in the chosen operation, and takes an update lock first, as a
// command that repaints would.
class FaultingCommand : public RecordingCommand {
public:
    FaultingCommand(CommandJournal& journal, std::string name, int32_t type, FaultKind kind)
        : RecordingCommand(journal, std::move(name), type), m_kind(kind)
    {
    }
    // Both flags start off, so a command can first execute normally, enter the history and be made
    // to fault later.
    bool faultOnExecute = false;
    bool faultOnUnexecute = false;

    bool Execute() override
    {
        if (faultOnExecute) {
            // Held at the moment of the fault. The tests expect a nesting count of 0 afterwards,
            // so recovering from a fault must also undo locks taken by the command.
            CUpdateLock lock;
            // Comes before the recording call, so a faulting execute leaves no entry in the
            // journal.
            Fault(m_kind);
        }
        return RecordingCommand::Execute();
    }
    bool Unexecute() override
    {
        if (faultOnUnexecute) {
            CUpdateLock lock;
            Fault(m_kind);
        }
        return RecordingCommand::Unexecute();
    }

private:
    FaultKind m_kind;
};

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the carriage returns that the tests compare. A missing file gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Looks names up in the same table as the log does, so the tests do not depend on the wording. A
// type without an entry fails the test here.
std::string NameOf(int32_t type)
{
    std::string name;
    EXPECT_TRUE(LoadCommandName(type, name));
    return name;
}

class CommandManagerFaultTest : public CommandManagerTest,
                                public ::testing::WithParamInterface<FaultKind> {};

TEST_P(CommandManagerFaultTest, FaultInExecuteIsLoggedAndTheProgramGoesOn)
{
    manager->Execute(Make("a", "", 125));
    manager->Execute(Make("b", "", 204));
    modified.Take();
    journal.Take();

    // A command that faults while executing stays with neither side: the manager does not add or
    // delete it, so the test keeps the pointer and deletes it at the end.
    auto* faulting = new FaultingCommand(journal, "x", 201, GetParam());
    faulting->faultOnExecute = true;
    EXPECT_FALSE(manager->Execute(std::unique_ptr<CCommand>(faulting)));
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);  // the abandoned lock was released
    EXPECT_EQ(Names(), (Events{"a", "b"}));        // neither added
    EXPECT_EQ(journal.alive, 3);                   // nor deleted
    EXPECT_TRUE(modified.args.empty());

    const std::filesystem::path logPath = dataHome / "tavisto" / "error.log";
    EXPECT_EQ(CCommandManager::GetErrorLogPath(), logPath);
    const std::string description = "execute command '" + NameOf(201) + "' (0xc0000005)";
    // The list shows the history as it was before the fault. The faulting command appears only in
    // the first line, since it was never added, and the mark stands on b, the current command.
    EXPECT_EQ(ReadFile(logPath), "Exception caught while " + description + "\r\n" +
                                     "[BEGIN COMMAND LIST]\r\n" + NameOf(125) + "\r\n" + NameOf(204) +
                                     "\t\t\t<Current>\r\n" + "[END COMMAND LIST]\r\n");

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].type, MessageBoxType::Error);
    EXPECT_TRUE(sink.messages[0].logWritten);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix without caring about the text after it.
    EXPECT_EQ(sink.messages[0].text.rfind("A fatal error occurred while " + description +
                                              ". The error log has been written to '" +
                                              logPath.string() + "'.",
                                          0),
              0u)
        << sink.messages[0].text;
    EXPECT_NE(sink.messages[0].text.find("\r\n\r\nPlease save you work now and restart this program."),
              std::string::npos);

    // The next command still executes and the history works on.
    EXPECT_TRUE(manager->Execute(Make("c")));
    EXPECT_TRUE(manager->Undo());
    EXPECT_EQ(modified.Take(), (Args{1, 1}));
    delete faulting;
}

TEST_P(CommandManagerFaultTest, FaultInUndoNamesTheCurrentCommand)
{
    manager->Execute(Make("a", "", 125));
    auto* faulting = new FaultingCommand(journal, "x", 201, GetParam());
    // Executes normally here, so from now on the manager owns the command and the test must not
    // delete it.
    manager->Execute(std::unique_ptr<CCommand>(faulting));
    modified.Take();
    faulting->faultOnUnexecute = true;

    EXPECT_FALSE(manager->Undo());
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);
    EXPECT_EQ(CurrentName(), "x");  // the history stays where the fault left it
    EXPECT_TRUE(modified.args.empty());
    const std::string log = ReadFile(dataHome / "tavisto" / "error.log");
    EXPECT_EQ(log.substr(0, log.find("\r\n")),
              "Exception caught while unexecute command '" + NameOf(201) + "' (0xc0000005)");
    EXPECT_NE(log.find(NameOf(201) + "\t\t\t<Current>\r\n[END COMMAND LIST]\r\n"), std::string::npos);

    // The step variants report 0 on a fault.
    EXPECT_EQ(manager->UndoSteps(2), 0);
    ASSERT_EQ(sink.messages.size(), 2u);
    faulting->faultOnUnexecute = false;
    // The single undo left x current. UndoSteps(2) then moved past x before x faulted, so now only
    // a is left to undo and the result is 1 instead of 2.
    EXPECT_EQ(manager->UndoSteps(2), 1);  // the step variant had moved before the fault
}

TEST_P(CommandManagerFaultTest, FaultInRedoIsReportedAsExecute)
{
    auto* faulting = new FaultingCommand(journal, "x", 201, GetParam());
    manager->Execute(std::unique_ptr<CCommand>(faulting));
    manager->Undo();
    faulting->faultOnExecute = true;
    EXPECT_FALSE(manager->Redo());
    // The redo before it left the position unchanged, so the same command is tried and faults
    // again, giving a second message box.
    EXPECT_EQ(manager->RedoSteps(1), 0);
    ASSERT_EQ(sink.messages.size(), 2u);
    // Nothing is current while the redo faults: the log names no command.
    const std::string log = ReadFile(dataHome / "tavisto" / "error.log");
    // Two faults have happened, yet the file holds one report: each report replaces the one
    // before. The command is still listed, but without the mark for the current one.
    EXPECT_EQ(log, "Exception caught while execute a null command (0xc0000005)\r\n"
                   "[BEGIN COMMAND LIST]\r\n" + NameOf(201) + "\r\n[END COMMAND LIST]\r\n");
}

TEST_P(CommandManagerFaultTest, FaultInAMergeAfterItDeletedTheNewCommandStillNamesIt)
{
    // Absorbs the next command, deleting it, and then faults.
    class FaultingMerge : public RecordingCommand {
    public:
        FaultingMerge(CommandJournal& journal, FaultKind kind)
            : RecordingCommand(journal, "m", 125), m_kind(kind) {}
        CCommand* Merge(CCommand* next) override
        {
            // The manager must not read the new command after calling Merge. Its type, needed for
            // the log, has to be noted beforehand.
            delete next;
            Fault(m_kind);
            return this;
        }

    private:
        FaultKind m_kind;
    };
    manager->Execute(std::make_unique<FaultingMerge>(journal, GetParam()));
    // The command itself executes without trouble; the fault comes in the merge that follows, and
    // the call still returns false.
    EXPECT_FALSE(manager->Execute(Make("n", "", 201)));
    const std::string log = ReadFile(dataHome / "tavisto" / "error.log");
    EXPECT_EQ(log.substr(0, log.find("\r\n")),
              "Exception caught while execute command '" + NameOf(201) + "' (0xc0000005)");
    // Only m is left: the merge had already deleted n, and recovery must not delete it again.
    EXPECT_EQ(journal.alive, 1);
    EXPECT_EQ(CurrentName(), "m");
}

// Runs each of the fault tests twice, once with a real invalid write and once with a raised
// signal; both must lead to the same log and messages.
INSTANTIATE_TEST_SUITE_P(Faults, CommandManagerFaultTest,
                         ::testing::Values(FaultKind::InvalidWrite, FaultKind::RaisedSegv),
                         [](const auto& info) {
                             return info.param == FaultKind::InvalidWrite ? "InvalidWrite" : "RaisedSegv";
                         });


TEST_F(CommandManagerTest, MessageBoxFormsFillTheirTextsAndAMissingStringGivesAnEmptyBox)
{
    MessageBoxFormat(MessageBoxType::Warning, "%s: %d", "frames", 12);
    MessageBoxFormatId(MessageBoxType::Error, 183, "a.zva");
    // There is no string with this number, so the box is shown with an empty text and the argument
    // is not used.
    MessageBoxFormatId(MessageBoxType::Information, 1, 5);
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].text, "frames: 12");
    EXPECT_EQ(sink.messages[0].type, MessageBoxType::Warning);
    EXPECT_EQ(sink.messages[1].text, "File 'a.zva' does not exist.");
    EXPECT_EQ(sink.messages[1].type, MessageBoxType::Error);
    EXPECT_EQ(sink.messages[2].text, "");
}

TEST_F(CommandManagerTest, LastErrorFormsShowTheSystemsTextOrTheNumber)
{
    // Set again right before the calls that depend on it, because library calls in between may
    // change errno.
    errno = ENOENT;
    EXPECT_EQ(GetLastErrorString(), "No such file or directory");
    ShowLastErrorFormat("Cannot open: %s");
    errno = 9999;  // no system text
    EXPECT_EQ(GetLastErrorString(), "(9999)");
    ShowLastError();
    errno = ENOENT;
    ShowLastErrorFormatId(1);  // no such entry: an empty format
    char small[6];
    errno = ENOENT;
    // Six bytes hold five characters and the terminating zero, so the text is cut to "No su".
    EXPECT_STREQ(FormatLastError(small, sizeof small), "No su");
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].text, "Cannot open: No such file or directory");
    EXPECT_EQ(sink.messages[0].type, MessageBoxType::Error);
    EXPECT_EQ(sink.messages[1].text, "(9999)");
    EXPECT_EQ(sink.messages[2].text, "");
}

} // namespace
