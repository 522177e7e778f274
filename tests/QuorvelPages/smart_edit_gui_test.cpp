// The committing edits offscreen in a window where the focus moves: the
// program's rules (text set by code stored at once, Enter going on, numbers
// read by digits) against the plug-ins' pages' defaults, and the combo box
// with a committing edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

#include "QuorvelPages/page_controls.h"
#include "support/edit_window.h"

namespace {

using pagectl::CSmartComboBox;
using pagectl::CSmartEdit;

// The rules the program makes its fields with.
constexpr pagectl::SmartEditRules kProgramRules{
    .storeCodeText = true, .enterGoesOn = true, .focusBackLater = true, .digitNumbers = true};

void EnsureEditApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "smart_edits";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class SmartEditWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureEditApp();
        edits = std::make_unique<tessel_test::EditWindow>();
    }
    template <class T>
    T* Add(T* edit) {
        return edits->Add(edit);
    }
    void Type(QLineEdit* edit, const char* text) { edits->Type(edit, text); }
    void Leave() { edits->Leave(); }

    std::unique_ptr<tessel_test::EditWindow> edits;
};

TEST_F(SmartEditWindow, CommitsOncePerUserChange) {
    auto* edit = Add(new CSmartEdit(nullptr, kProgramRules));
    QSignalSpy commits(edit, &CSmartEdit::commitNotify);
    // Text set by code is not the user's; leaving sends nothing.
    edit->setText("abc");
    Leave();
    EXPECT_EQ(commits.count(), 0);
    // A modified text commits once as the focus goes, even when it ends
    // where it started.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "d");
    QTest::keyClick(edit, Qt::Key_Backspace);
    Leave();
    EXPECT_EQ(commits.count(), 1);
    Leave();
    EXPECT_EQ(commits.count(), 1);
    // Enter commits; no Enter or Tab character reaches the text.
    Type(edit, "x");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(commits.count(), 2);
    EXPECT_EQ(edit->text(), "x");
    EXPECT_EQ(edit->GetLastCommitResult(), 1);
    // Setting an equal text again keeps the caret and the selection.
    edit->setFocus();
    edit->setSelection(0, 1);
    edit->SetWindowText("x");
    EXPECT_EQ(edit->selectedText(), "x");
    EXPECT_FALSE(edit->IsModified());
}

TEST_F(SmartEditWindow, ComboBoxesCommitTheirTextAndADropListNever) {
    auto* box = Add(new CSmartComboBox(true, nullptr, new CSmartEdit(nullptr, kProgramRules)));
    box->addItems({"one", "two"});
    box->SetWindowText("one");
    QSignalSpy commits(box, &CSmartComboBox::commitNotify);
    emit box->activated(1);
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(box->GetCommittedText(), "two");
    emit box->activated(1);  // the same text again: nothing
    EXPECT_EQ(commits.count(), 1);
    // Typed text commits on Enter, only once.
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "three");
    box->hidePopup();
    EXPECT_EQ(commits.count(), 1);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(commits.count(), 2);
    EXPECT_EQ(box->GetCommittedText(), "three");

    CSmartComboBox list(false);
    list.addItems({"a", "b"});
    QSignalSpy none(&list, &CSmartComboBox::commitNotify);
    emit list.activated(1);
    list.hidePopup();
    EXPECT_TRUE(list.IsDropList());
    EXPECT_EQ(none.count(), 0);
}

// The same typing under both rules: how numbers are read.
TEST_F(SmartEditWindow, NumberTextsUnderEachRules) {
    struct Row {
        bool integer;
        const char* typed;
        const char* pluginShown;   // the plug-ins' pages: C's strtod and strtol
        const char* programShown;  // the program: digits, saturating
    };
    const Row rows[] = {
        {true, "99999999999", "7", "100"},  // beyond int: no number, or out of range
        {false, "nan", "100", "7"},         // nan: the maximum, or no number
        {false, "0x10", "0x10", "7"},       // hex only C reads
        {true, " 42 ", " 42 ", " 42 "},
        {false, "150", "100", "100"},
    };
    for (const Row& row : rows) {
        for (const bool program : {false, true}) {
            SCOPED_TRACE(std::string(row.typed) + (program ? " program" : " plug-in"));
            auto* edit = Add(new pagectl::CNumberEdit(nullptr, program ? kProgramRules : pagectl::SmartEditRules{}));
            if (row.integer)
                edit->SetIntRange(0, 100, 7, false, false);
            else
                edit->SetRealRange(1, 0.0, 100.0, 7.0, false, false);
            edit->setMaxLength(20);  // longer than the range's digits
            edit->SetWindowText("7");
            Type(edit, row.typed);
            Leave();
            EXPECT_EQ(edit->text(), program ? row.programShown : row.pluginShown);
            delete edit;
        }
    }
}

// Text set by code: the program stores it at once and it is no change of
// the user's; on the plug-ins' pages the user's change mark stays.
TEST_F(SmartEditWindow, CodeTextUnderEachRules) {
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "program" : "plug-in");
        auto* edit = Add(new pagectl::CNumberEdit(nullptr, program ? kProgramRules : pagectl::SmartEditRules{}));
        edit->SetIntRange(0, 100, 7, false, false);
        QSignalSpy commits(edit, &CSmartEdit::commitNotify);
        Type(edit, "5");
        edit->setText("9");
        EXPECT_EQ(edit->IsModified(), !program);
        EXPECT_EQ(edit->GetStoredInt(), program ? 9 : 7);
        Leave();
        EXPECT_EQ(commits.count(), program ? 0 : 1);
        EXPECT_EQ(edit->GetStoredInt(), 9);
        delete edit;
    }
}

// Enter on a changed text commits under both rules; the plug-ins' pages
// then press the default button themselves, the program lets the key go on
// to the dialog. A wrong text keeps the focus either way.
TEST_F(SmartEditWindow, EnterUnderEachRules) {
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "program" : "plug-in");
        auto* button = new QPushButton(QStringLiteral("OK"), edits->Window());
        button->setDefault(true);
        button->show();
        QSignalSpy pressed(button, &QPushButton::clicked);
        auto* edit = Add(new pagectl::CNumberEdit(nullptr, program ? kProgramRules : pagectl::SmartEditRules{}));
        edit->SetIntRange(0, 100, 7, false, false);
        QSignalSpy commits(edit, &CSmartEdit::commitNotify);
        Type(edit, "50");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(commits.count(), 1);
        EXPECT_EQ(pressed.count(), program ? 0 : 1);
        Type(edit, "500");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(commits.count(), 2);
        EXPECT_EQ(edit->text(), "100");
        EXPECT_EQ(pressed.count(), program ? 0 : 1);
        EXPECT_TRUE(edit->hasFocus());
        delete edit;
        delete button;
    }
}

}  // namespace
