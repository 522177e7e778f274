// The text tool on the design canvas offscreen over a real document: a box
// dragged, text typed by key clicks and by input-method sequences, the edit
// committed as one command; undo and redo give back the saved bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/document/instance.h"

#include "canvas_events.h"
#include "support/deadline.h"

namespace {

using canvas_events::App;
using canvas_events::SendMouse;

// Drives a shown editing window with synthesized Qt events, then compares the document's text and
// saved bytes. The fixture puts the window up with the text tool chosen; mouse events go to its
// viewport, key and input-method events to the window itself. Both tests drag a box to open the
// in-place editor, feed it text and click away from the box to commit, reading the text elements
// once the edit has closed. The snapshot handed to CheckOneCommand has to be taken before the edit
// it checks.
void Preedit(QWidget* target, const QString& text) {
    QList<QInputMethodEvent::Attribute> attributes;
    // Puts the caret after the last preedit character; a length of 0 would ask for a hidden caret.
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1);
    QInputMethodEvent event(text, attributes);
    QApplication::sendEvent(target, &event);
}

// The event carries an empty preedit string, so it ends any composition in progress as well as
// delivering the final text.
void Commit(QWidget* target, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}

class TextToolGuiTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        // The window registers with and reports to these recorders, so they are installed before
        // it is built.
        SetCanvasWindows(&canvas);
        SetMessageSink(&messages);
        wnd = std::make_unique<CDesignWnd>();
        wnd->resize(640, 480);
        wnd->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), test_support::ScaledMs(5000)));
        wnd->ResetView();
        wnd->setFocus();
        GetStageEditor().SetTool(kToolText, true);
    }
    void TearDown() override {
        // The window goes first, while the recorders are still installed; they are fixture
        // members, so their pointers are cleared before the fixture dies.
        wnd.reset();
        SetMessageSink(nullptr);
        SetCanvasWindows(nullptr);
        EditTest::TearDown();
    }
    QWidget* View() const { return wnd->viewport(); }
    CTextTool* Tool() { return dynamic_cast<CTextTool*>(GetStageEditor().GetToolArray().GetAt(kToolText)); }
    void DragBox(QPoint from, QPoint to) {
        SendMouse(View(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // The midpoint step makes the drag arrive as several moves. A move names no button of its
        // own, but the left one stays in the held set.
        SendMouse(View(), QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void Click(QPoint at) {
        SendMouse(View(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(View(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    std::vector<CRichTextElement*> Texts() {
        std::vector<CRichTextElement*> out;
        for (const auto& instance : Scene().instances)
            if (auto* text = dynamic_cast<CRichTextElement*>(instance->element)) out.push_back(text);
        return out;
    }
    static std::u16string TextOf(const CRichTextElement& text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            // Only a line that starts a paragraph gets a newline, so a line break made by wrapping
            // would not show in the result.
            if (i > 0 && text.lines[i]->startsParagraph) out += u'\n';
            out += text.lines[i]->GetText();
        }
        return out;
    }
    // The commit ran as one command: undo gives the bytes before, redo the
    // bytes after.
    void CheckOneCommand(const edit_test::Streams& before) {
        const edit_test::Streams after = Snapshot();
        EXPECT_NE(after, before);
        // A single undo must reach the old bytes; an edit split into two commands would stop
        // halfway. The redo leaves the edit in place for the steps that follow.
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(Snapshot(), before);
        ASSERT_TRUE(Manager().Redo());
        EXPECT_EQ(Snapshot(), after);
    }

    canvas_test::RecordingCanvasWindows canvas;
    canvas_test::RecordingMessages messages;
    std::unique_ptr<CDesignWnd> wnd;
};

TEST_F(TextToolGuiTest, TypedBoxBecomesOneTextAndEditsChangeIt) {
    const edit_test::Streams empty = Snapshot();
    DragBox(QPoint(100, 100), QPoint(300, 140));
    ASSERT_TRUE(Tool()->IsEditing());
    QTest::keyClicks(wnd.get(), "Hello");
    QTest::keyClick(wnd.get(), Qt::Key_Return);
    QTest::keyClicks(wnd.get(), "World");
    QTest::keyClick(wnd.get(), Qt::Key_Backspace);
    // One undo step per key: 5 for Hello, 1 for Return, 5 for World and 1 for Backspace make 12.
    EXPECT_EQ(Tool()->GetTextEditor().undo.size(), 12u);
    Click(QPoint(560, 400));
    EXPECT_FALSE(Tool()->IsEditing());
    ASSERT_EQ(Texts().size(), 1u);
    CRichTextElement& text = *Texts()[0];
    EXPECT_EQ(TextOf(text), u"Hello\nWorl");
    EXPECT_EQ(text.textKind, 1);
    EXPECT_FALSE(text.chars.empty());
    CheckOneCommand(empty);

    // Pressed on with the text tool, the text opens in place; Esc discards.
    GetStageEditor().SetTool(kToolText, true);
    Click(QPoint(130, 115));
    ASSERT_TRUE(Tool()->IsEditing());
    QTest::keyClicks(wnd.get(), "xyz");
    QTest::keyClick(wnd.get(), Qt::Key_Escape);
    EXPECT_FALSE(Tool()->IsEditing());
    EXPECT_EQ(TextOf(*Texts()[0]), u"Hello\nWorl");

    // Typed and undone within the edit, then committed as one change.
    const edit_test::Streams typed = Snapshot();
    Click(QPoint(130, 115));
    ASSERT_TRUE(Tool()->IsEditing());
    // The click leaves the caret wherever it hit, so End moves it behind Hello before typing.
    QTest::keyClick(wnd.get(), Qt::Key_End);
    QTest::keyClicks(wnd.get(), "!?");
    // Takes back just the question mark, the last key typed, so the exclamation mark is left to
    // commit.
    QTest::keyClick(wnd.get(), Qt::Key_Z, Qt::ControlModifier);
    Click(QPoint(560, 400));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(TextOf(*Texts()[0]), u"Hello!\nWorl");
    CheckOneCommand(typed);
}

TEST_F(TextToolGuiTest, InputMethodSequencesCommitTheirTexts) {
    struct Case {
        const char* name;
        QStringList preedits;
        QString commit;
    };
    // The Japanese commit differs from its last preedit, so the text must come from the commit
    // string; the Chinese case commits with no preedit at all.
    const Case cases[] = {
        {"korean", {u8"ㅎ", u8"하", u8"한"}, u8"한"},
        {"japanese", {u8"に", u8"にほ", u8"日本"}, u8"日本語"},
        {"chinese", {}, u8"中文"},
    };
    // Boxes 30 pixels high start at 60, 160 and 260, so no drag begins on an earlier text, where a
    // press would open that text instead.
    int y = 60;
    for (const Case& test : cases) {
        const edit_test::Streams before = Snapshot();
        GetStageEditor().SetTool(kToolText, true);
        DragBox(QPoint(100, y), QPoint(400, y + 30));
        ASSERT_TRUE(Tool()->IsEditing()) << test.name;
        CTextEditor& editor = Tool()->GetTextEditor();
        EXPECT_TRUE(static_cast<QWidget*>(wnd.get())->inputMethodQuery(Qt::ImEnabled).toBool());
        for (const QString& preedit : test.preedits) {
            Preedit(wnd.get(), preedit);
            TextPos from, to;
            editor.GetSelection(from, to);
            // The selection covers just the current preedit, because each one replaces the last:
            // the Japanese widths run 1, 2, 2, not a growing sum.
            EXPECT_EQ(to.column - from.column, preedit.size()) << test.name;
        }
        Commit(wnd.get(), test.commit);
        EXPECT_TRUE(editor.IsSelectionEmpty()) << test.name;
        // The composition counts as one step, whether three preedits came before the commit or
        // none.
        EXPECT_EQ(editor.undo.size(), 1u) << test.name;
        // The input method's window goes to the caret.
        const QRect caret = static_cast<QWidget*>(wnd.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const CPixelRect expected = Tool()->GetCaretPixelRect();
        // The caret rectangle is in viewport pixels while the query answers in window coordinates,
        // hence the mapping.
        EXPECT_EQ(caret.topLeft(), View()->mapTo(wnd.get(), QPoint(expected.left, expected.top))) << test.name;
        Click(QPoint(560, 400));
        ASSERT_FALSE(Texts().empty());
        EXPECT_EQ(TextOf(*Texts().back()), test.commit.toStdU16String()) << test.name;
        CheckOneCommand(before);
        y += 100;
    }
}

}  // namespace
