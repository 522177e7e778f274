/*
 * Checks how commands report their state and how composites run, undo, merge and delete their
 * children. Most tests hand recording commands to a composite and compare the journal they share
 * with an expected list of events. Take() empties that journal, so a comparison covers just the
 * events since the last one. The journal is declared before the commands, because their
 * destructors still write to it.
 */
#include "Tessel/model/commands/command.h"

#include <gtest/gtest.h>

#include <memory>

#include "Tessel/model/commands/update_lock.h"
#include "test_commands.h"

namespace {

using Events = std::vector<std::string>;

// Every command made here has type 125, so the merge key alone decides whether two of them merge,
// and the default empty key refuses. The concrete pointer type lets a test call FailExecute()
// before giving the command away.
std::unique_ptr<RecordingCommand> Make(CommandJournal& journal, const char* name,
                                       const char* mergeKey = "")
{
    return std::make_unique<RecordingCommand>(journal, name, 125, mergeKey);
}

TEST(CommandTest, BaseFlagsFollowExecuteAndUnexecute)
{
    CommandJournal journal;
    RecordingCommand command(journal, "a", 201);
    EXPECT_EQ(command.GetType(), 201);
    EXPECT_FALSE(command.IsExecuted());
    EXPECT_TRUE(command.WasFirstExecution());

    EXPECT_TRUE(command.Execute());
    EXPECT_TRUE(command.IsExecuted());
    EXPECT_FALSE(command.WasFirstExecution());

    EXPECT_TRUE(command.Unexecute());
    EXPECT_FALSE(command.IsExecuted());
    // Undo clears the executed flag but does not bring the first-execution flag back, so a command
    // can tell a redo from its first run.
    EXPECT_FALSE(command.WasFirstExecution());
}

TEST(CommandTest, BaseNeitherMergesNorNamesAType)
{
    // Plain overrides nothing, so the checks see the base class defaults. Both objects live on the
    // stack, so a Merge that took ownership and deleted its argument would break here.
    struct Plain : CCommand {};
    Plain first, second;
    EXPECT_EQ(first.GetType(), 0);
    EXPECT_FALSE(first.CanMerge(&second));
    EXPECT_EQ(first.Merge(&second), nullptr);
}

TEST(CompositeCommandTest, EmptyCompositeFailsToExecute)
{
    CCompositeCommand composite(129);
    EXPECT_FALSE(composite.Execute());
    EXPECT_FALSE(composite.IsExecuted());
    // With no children there is no last child to ask, so both merge calls have to refuse, here
    // even for a null argument.
    EXPECT_FALSE(composite.CanMerge(nullptr));
    EXPECT_EQ(composite.Merge(nullptr), nullptr);
}

TEST(CompositeCommandTest, ChildrenExecuteInOrderAndUndoInReverse)
{
    CommandJournal journal;
    {
        // The inner scope destroys the composite while the journal is still alive, so the
        // deletions can be read afterwards.
        CCompositeCommand composite(193);
        composite.AppendCommand(Make(journal, "a"));
        composite.AppendCommand(Make(journal, "b"));
        composite.AppendCommand(Make(journal, "c"));
        // AppendCommand just stores the child; it first runs in Execute.
        EXPECT_TRUE(journal.events.empty());

        EXPECT_TRUE(composite.Execute());
        EXPECT_TRUE(composite.IsExecuted());
        EXPECT_EQ(journal.Take(), (Events{"execute a", "execute b", "execute c"}));

        EXPECT_TRUE(composite.Unexecute());
        EXPECT_FALSE(composite.IsExecuted());
        EXPECT_EQ(journal.Take(), (Events{"unexecute c", "unexecute b", "unexecute a"}));

        EXPECT_TRUE(composite.Execute());
        EXPECT_EQ(journal.Take(), (Events{"execute a", "execute b", "execute c"}));
    }
    // Deletion is expected front to back, unlike undo, which goes back to front.
    EXPECT_EQ(journal.Take(), (Events{"delete a", "delete b", "delete c"}));
    EXPECT_EQ(journal.alive, 0);
}

TEST(CompositeCommandTest, FailingChildrenDoNotFailTheComposite)
{
    CommandJournal journal;
    CCompositeCommand composite;
    auto failing = Make(journal, "a");
    // The failures are set before the move, since the pointer is empty afterwards.
    failing->FailExecute();
    failing->FailUnexecute();
    composite.AppendCommand(std::move(failing));
    composite.AppendCommand(Make(journal, "b"));
    // Child a returns false without being marked executed, yet b still runs and the composite
    // succeeds. The undo then calls a as well.
    EXPECT_TRUE(composite.Execute());
    EXPECT_TRUE(composite.Unexecute());
    EXPECT_EQ(journal.Take(),
              (Events{"execute a", "execute b", "unexecute b", "unexecute a"}));
}

TEST(CompositeCommandTest, AddCommandRunsAtOnceAndExecuteDoesNotRepeatIt)
{
    CommandJournal journal;
    CCompositeCommand composite(126);
    EXPECT_TRUE(composite.AddCommand(Make(journal, "a")));
    EXPECT_TRUE(composite.AddCommand(Make(journal, "b")));
    EXPECT_TRUE(composite.IsExecuted());
    EXPECT_EQ(journal.Take(), (Events{"execute a", "execute b"}));

    // Already executed: the history's Execute runs nothing again.
    EXPECT_TRUE(composite.Execute());
    EXPECT_TRUE(journal.events.empty());

    // After an undo a redo runs every child again.
    composite.Unexecute();
    composite.Execute();
    EXPECT_EQ(journal.Take(), (Events{"unexecute b", "unexecute a", "execute a", "execute b"}));
}

TEST(CompositeCommandTest, AddCommandDeletesAFailingChildAndReportsIt)
{
    CommandJournal journal;
    CCompositeCommand composite(126);
    ASSERT_TRUE(composite.AddCommand(Make(journal, "a")));
    auto failing = Make(journal, "b");
    failing->FailExecute();
    EXPECT_FALSE(composite.AddCommand(std::move(failing)));
    // The failing child is run, then deleted without an undo, and a stays in place.
    EXPECT_EQ(journal.Take(), (Events{"execute a", "execute b", "delete b"}));
    EXPECT_EQ(composite.GetChildren().size(), 1u);

    // The caller goes on with its remaining steps.
    EXPECT_TRUE(composite.AddCommand(Make(journal, "c")));
    EXPECT_EQ(composite.GetChildren().size(), 2u);
    EXPECT_FALSE(composite.AddCommand(nullptr));
}

TEST(CompositeCommandTest, AddCommandMergesIntoTheLastChild)
{
    CommandJournal journal;
    CCompositeCommand composite(125);
    composite.AddCommand(Make(journal, "a"));
    composite.AddCommand(Make(journal, "b", "move"));
    // Command b could not join a, whose key is empty, so it became the second child. Command c is
    // run first and then merged into b, which deletes it; the composite must not delete c again.
    // Two commands stay alive: a and b+c.
    composite.AddCommand(Make(journal, "c", "move"));
    EXPECT_EQ(composite.GetChildren().size(), 2u);
    auto* last = dynamic_cast<RecordingCommand*>(composite.GetChildren().back().get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetName(), "b+c");
    EXPECT_EQ(journal.alive, 2);
    EXPECT_EQ(journal.Take(),
              (Events{"execute a", "execute b", "execute c", "merge c into b", "delete c"}));
}

TEST(CompositeCommandTest, MergeAsksTheLastChildAndReturnsTheComposite)
{
    CommandJournal journal;
    CCompositeCommand composite(125);
    composite.AddCommand(Make(journal, "a"));
    composite.AddCommand(Make(journal, "b", "move"));

    auto refused = Make(journal, "x", "other");
    EXPECT_FALSE(composite.CanMerge(refused.get()));
    // A refused merge returns null and leaves the command with its caller, so the unique_ptr keeps
    // it.
    EXPECT_EQ(composite.Merge(refused.get()), nullptr);

    auto next = Make(journal, "c", "move");
    next->Execute();
    EXPECT_TRUE(composite.CanMerge(next.get()));
    // A successful merge deletes the command it absorbs, hence release(). The child returns
    // itself, but the composite has to return its own address.
    EXPECT_EQ(composite.Merge(next.release()), &composite);
    ASSERT_EQ(composite.GetChildren().size(), 2u);
    EXPECT_EQ(static_cast<RecordingCommand*>(composite.GetChildren().back().get())->GetName(), "b+c");
}

TEST(UpdateLockedCommandTest, ChildrenRunInsideOneLock)
{
    // Records the lock depth seen during each call instead of journal events.
    struct LockProbe : CCommand {
        std::vector<int>* depths;
        explicit LockProbe(std::vector<int>* d) : depths(d) {}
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
    CUpdateLockedCommand composite;
    EXPECT_EQ(composite.GetType(), 0);
    composite.AppendCommand(std::make_unique<LockProbe>(&depths));
    composite.AppendCommand(std::make_unique<LockProbe>(&depths));
    EXPECT_TRUE(composite.Execute());
    EXPECT_TRUE(composite.Unexecute());
    // Two children, each executed and undone, give four entries; depth 1 shows that the lock is
    // held and not nested.
    EXPECT_EQ(depths, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(CUpdateLock::GetNestingCount(), 0);
}

} // namespace
