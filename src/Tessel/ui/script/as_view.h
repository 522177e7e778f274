#pragma once
// The ActionScript editor: a script document and its view on a Scintilla
// editor. The view colours the text, indents, and offers the member list,
// parameter hints, word completion and help from the code-hint database.
// Leaving the view with changes tells its owner through textCommitted().
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscilexercustom.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CCodeHintTable;
class QAction;
class QTimer;

// What the editor asks of the movie being edited; the editor finds it, and
// the help it opens with F1, among the services its window was lent
// (Tessel/ui/controls/window_services.h).
class IScriptEditContext {
public:
    virtual ~IScriptEditContext() = default;
    // 0: no instance of that name (any letter case) on the edited timeline;
    // 1: a clip or other element; 2: a button.
    virtual int FindInstanceKind(const std::string& name) const = 0;
    // Whether the document was made from a template.
    virtual bool IsTemplateDocument() const = 0;
};

class CASDoc {
public:
    CASDoc();
    ~CASDoc();
    CCodeHintTable& GetHints() { return *m_hints; }
    // Set by every insertion and deletion; cleared when the hints are parsed.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified) { m_modified = modified; }

private:
    std::unique_ptr<CCodeHintTable> m_hints;
    bool m_changed = true;
    bool m_modified = false;
};

// Colours with the state word carried in Scintilla's line states.
class CASLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Style { kNormal = 0, kPreprocessor = 1, kKeyword = 2, kString = 3, kComment = 4, kNumber = 5 };
    explicit CASLexer(QObject* parent = nullptr);
    const char* language() const override { return "ActionScript"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
    static int StyleOfColour(int colour);
};

class CASViewBase : public QsciScintilla {
    Q_OBJECT
public:
    explicit CASViewBase(QWidget* parent = nullptr);
    // Script bytes in (UTF-8, else Windows-1252; NUL bytes kept); the whole
    // text out as UTF-8.
    void SetAllText(const std::string& bytes);
    std::string GetAllText() const;
    // The buffer's bytes in place; good until the next change.
    std::string_view TextView() const;
    std::string LineText(int line) const;
    std::vector<std::string> Lines(int upTo = -1) const;
    // Caret line and byte column.
    void Caret(int& line, int& column) const;
};

class CASView : public CASViewBase {
    Q_OBJECT
public:
    explicit CASView(CASDoc* document, QWidget* parent = nullptr);
    ~CASView() override;
    CASDoc* GetDocument() const { return m_document; }

    // The commands of the context menu and the page's buttons.
    void OnShowMemberList() { ShowMemberList(false, true); }
    void OnShowParameterInfo() { ShowParameterInfo(true); }
    void OnCompleteWord() { ShowMemberList(true, true); }
    void OnHelp();
    void OnFind();
    void OnReplace();
    // Sends textCommitted() when the text changed since the last commit.
    void CommitText();
    // Marks the lines (1-based) the compiler reported, each with its message
    // below it; the next edit of a marked line clears its mark.
    void MarkErrors(const std::vector<std::pair<int, std::string>>& errors);
    void ClearErrors();
    bool HasErrorMark(int line) const;
    // Brings the document's own functions and variables up to the text
    // when it changed since they were last read.
    void RefreshHints();
    bool IsMemberListShown() const { return m_listShown; }
    bool CanUndoText() { return isUndoAvailable(); }
    bool CanRedoText() { return isRedoAvailable(); }

signals:
    void textCommitted();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The context lent to the window; null: no instance names are known.
    const IScriptEditContext* EditContext() const;
    void ShowMemberList(bool complete, bool beep);
    bool ShowParameterInfo(bool beep);
    void CommitList();
    void CancelList();
    void BeforeChar(char c);
    void AfterChar(char c);
    void OnCaretMoved();
    void OnModified(int position, int type, int length, int linesAdded);
    void AutoIndentAfterEnter();
    void AutoIndentCloseBrace();
    QRect CaretScreenRect() const;
    // The tooltip: once the mouse rests, the message of the error-marked
    // line under it, shown at once and for 30 seconds.
    void OnMouseRest();
    QString TipAt(const QPoint& point, QRect& area) const;
    std::string TypedPart() const;

    CASDoc* m_document;
    CASLexer* m_lexer;
    QTimer* m_mouseTimer;
    QPoint m_mousePoint;
    bool m_listShown = false;
    int m_wordLine = 0, m_wordColumn = 0;
    int m_caretLine = 0, m_caretColumn = 0;
    int m_errorMarker = 0;
    bool m_inHook = false;
};
