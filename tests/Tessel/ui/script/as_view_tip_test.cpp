// The script editor's tooltip over error-marked lines, and the script's own
// declarations kept up to date through the editor's edits and undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/script/as_view.h"
#include "Tessel/ui/ui_test_app.h"
#include "support/deadline.h"

using test_support::ScaledMs;

namespace {

struct AppFirst {
    AppFirst() { EnsureTestApp(); }
};

class ScriptEditorTip : public ::testing::Test, private AppFirst {
protected:
    void SetUp() override {
        view.resize(500, 300);
        view.show();
        view.activateWindow();
        view.setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { QToolTip::hideText(); }
    // A point on the text of a line.
    QPoint OnLine(int line) {
        const long position = view.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const int y = static_cast<int>(view.SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0ul, position));
        const int x = static_cast<int>(view.SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0ul, position));
        return QPoint(x + 4, y + 2);
    }
    void Move(const QPoint& point) {
        QMouseEvent move(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
    }
    CASDoc document;
    CASView view{&document};
};

TEST_F(ScriptEditorTip, ARestingMouseShowsTheMessageOfTheMarkedLineUnderIt) {
    view.SetAllText("stop();\nfoo(;\nplay();\n");
    view.MarkErrors({{2, "')' expected"}});
    // Moves restart the 250 ms wait: no tip while the mouse keeps moving.
    // The second move comes 150 ms after the first, with no events between
    // them (so the first move's wait cannot end there, however slow the
    // machine); the events that follow are looked at while the first move's
    // wait would have ended and the second's has not.
    Move(OnLine(1));
    QTest::qSleep(150);
    Move(OnLine(1) + QPoint(3, 0));
    QElapsedTimer sinceMove;
    sinceMove.start();
    while (sinceMove.elapsed() < 150) {
        QTest::qWait(10);
        if (sinceMove.elapsed() < 250) EXPECT_FALSE(QToolTip::isVisible()) << sinceMove.elapsed() << " ms after the move";
    }
    // At rest, the tip comes.
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, ScaledMs(5000)));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("')' expected"));
    // A click hides it; moving onto a line without a mark shows none, once
    // the rest time is over (scaled: the rest's timer comes late on a busy
    // machine).
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, OnLine(1));
    EXPECT_FALSE(QToolTip::isVisible());
    Move(OnLine(2));
    QTest::qWait(ScaledMs(400));
    EXPECT_FALSE(QToolTip::isVisible());
    // Back on the marked line, then off it: the tip goes with the move.
    Move(OnLine(1));
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, ScaledMs(5000)));
    Move(OnLine(0));
    // A tooltip fades within a moment of the mouse leaving its area.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, ScaledMs(1000)));
    // Editing the line clears its mark and with it the tip.
    view.SendScintilla(QsciScintilla::SCI_GOTOPOS,
                       static_cast<unsigned long>(view.SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, 1ul) + 4));
    QTest::keyClick(&view, Qt::Key_Backspace);
    Move(OnLine(1));
    QTest::qWait(ScaledMs(400));
    EXPECT_FALSE(QToolTip::isVisible());
}

// Typing, pasting over a selection, undo and redo: what the editor's
// declarations hold after each step is what a whole parse of its text
// holds.
TEST_F(ScriptEditorTip, DeclarationsFollowEveryKindOfEdit) {
    CCodeHintTable whole;
    const auto check = [&](const char* step) {
        view.RefreshHints();
        whole.ParseScript(view.GetAllText());
        const CCodeHintTable& own = document.GetHints();
        std::string a, b;
        for (const auto& [name, f] : own.functions) a += name + "/" + std::to_string(f->params.size()) + f->comment + ";";
        for (const auto& [name, v] : own.variables) a += name + v->type + ";";
        for (const auto& [name, f] : whole.functions) b += name + "/" + std::to_string(f->params.size()) + f->comment + ";";
        for (const auto& [name, v] : whole.variables) b += name + v->type + ";";
        EXPECT_EQ(a, b) << step;
    };
    view.SetAllText("function go(a, b) // moves\nvar n:Number;\nstop();\n");
    check("loaded");
    view.SendScintilla(QsciScintilla::SCI_GOTOPOS, 11ul);
    QTest::keyClicks(&view, "x, c");
    check("typed inside the list");
    view.SendScintilla(QsciScintilla::SCI_SETSEL, 0ul, 8l);
    QTest::keyClicks(&view, "var s:String; function");
    check("typed over a selection");
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    view.undo();
    view.undo();
    check("undone");
    view.redo();
    check("redone");
    view.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    QTest::keyClicks(&view, "function late(q");
    check("an open list at the end");
    QTest::keyClicks(&view, ")");
    check("closed");
    EXPECT_TRUE(document.GetHints().FindFunction("late"));
}

}  // namespace
