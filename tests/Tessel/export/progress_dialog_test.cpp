/*
 * Runs the waiting progress dialog through its cancel flag, its percentage and its modal loop,
 * then the factory that creates dialogs. In the modal test one thread sits in RunModal while a
 * worker changes the text and posts the result that RunModal hands back. The installed factory
 * outlasts a single call, so the test that sets one also takes it out.
 */
#include "Tessel/export/progress_dialog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(WaitingProgressDialog, ShowsTextPercentAndTheLentFlag) {
    CWaitingProgressDialog dialog("Export", "Exporting movie...");
    EXPECT_EQ(dialog.GetTitle(), "Export");
    EXPECT_EQ(dialog.GetText(), "Exporting movie...");
    dialog.SetPercent(140);
    EXPECT_EQ(dialog.GetPercent(), 100);
    // Cancel without a lent flag only beeps.
    EXPECT_FALSE(dialog.IsCancelEnabled());
    EXPECT_FALSE(dialog.PressCancel());
    std::atomic<bool> flag{false};
    dialog.SetCancelFlag(&flag);
    EXPECT_TRUE(dialog.IsCancelEnabled());
    EXPECT_TRUE(dialog.PressCancel());
    EXPECT_TRUE(flag.load());
    // The flag is declared after the dialog and is destroyed first, so the dialog gives up the
    // pointer here.
    dialog.SetCancelFlag(nullptr);
    EXPECT_FALSE(dialog.IsCancelEnabled());
}

TEST(WaitingProgressDialog, TheListenerSetsThePercentage) {
    CWaitingProgressDialog dialog("t", "x");
    CSignal signal;
    signal.Connect(dialog.GetListener());
    signal.Fire(42);
    EXPECT_EQ(dialog.GetPercent(), 42);
    signal.Fire(1000);
    EXPECT_EQ(dialog.GetPercent(), 100);
}

TEST(WaitingProgressDialog, TheModalLoopReturnsWhatTheWorkerPosts) {
    for (int result : {CDlgProgress::kCompleted, CDlgProgress::kStopped}) {
        CWaitingProgressDialog dialog("t", "x");
        std::thread worker([&] {
            // The worker may run before RunModal is entered, so it waits before touching the
            // dialog.
            dialog.WaitReady();
            dialog.SetText("working");
            dialog.PostEndDialog(result);
        });
        EXPECT_EQ(dialog.RunModal(), result);
        worker.join();
        EXPECT_EQ(dialog.GetText(), "working");
    }
}

TEST(ProgressDialogFactory, MakesTheInstalledDialogOrAWaitingOne) {
    auto plain = CreateProgressDialog(nullptr, "Export", "Exporting movie...");
    ASSERT_TRUE(dynamic_cast<CWaitingProgressDialog*>(plain.get()));
    void* seenParent = nullptr;
    SetProgressDialogFactory([&](void* parent, const std::string& title, const std::string& text) {
        seenParent = parent;
        return std::make_unique<CWaitingProgressDialog>(title + "!", text);
    });
    int window = 0;
    auto made = CreateProgressDialog(&window, "Export", "x");
    EXPECT_EQ(seenParent, &window);
    EXPECT_EQ(static_cast<CWaitingProgressDialog*>(made.get())->GetTitle(), "Export!");
    // The installed lambda refers to the local seenParent and must not outlive this test.
    SetProgressDialogFactory(nullptr);
}

}  // namespace
