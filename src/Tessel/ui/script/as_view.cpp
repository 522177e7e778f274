/*
 * Runs the script editor: it colours script text line by line, offers a member list and parameter
 * hints at the caret, marks syntax errors, and signals edited text when focus leaves. An edit
 * reaches OnModified, which notes it in the document's hint table and marks the script changed;
 * the re-parse waits until a lookup calls RefreshHints. A typed character passes from
 * keyPressEvent through BeforeChar, the base editor and AfterChar, which open, narrow or commit
 * the list. The list box and hint window are separate popups that views fetch through static
 * calls, so a view takes over the list's signals before showing it. m_wordLine and m_wordColumn
 * fix where the word being completed starts, and m_inHook keeps caret notices quiet while the view
 * itself changes text.
 */
#include "Tessel/ui/script/as_view.h"

#include <Qsci/qscicommandset.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "Tessel/script/as_edit/as_rules.h"
#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/script/member_list_box.h"

namespace {

// ShowMemberList leaves these names out of MovieClip's members unless the edit context reports a
// template document. The match is case-sensitive.
const char* const kPageFunctions[] = {"FirstPage", "PrevPage", "NextPage", "LastPage", "GotoPage"};

bool IsPageFunction(const std::string& name) {
    return std::find(std::begin(kPageFunctions), std::end(kPageFunctions), name) != std::end(kPageFunctions);
}

bool IEquals(const std::string& a, const std::string& b) {
    // The size test must come first: this form of std::equal reads as many characters from b as a
    // has. The casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The class a variable of the script names: "Global" and "MovieClip"
// variables, "this", the script's own variables (re-parsed when the text
// changed), then an instance of the edited timeline (when the editor has a
// context). Empty when unknown.
std::string LookupVariableClass(const std::string& name, CASDoc& document, const IScriptEditContext* context,
                                const std::function<void()>& refreshHints) {
    const CCodeHintTable& program = GetProgramCodeHints();
    // The built-in classes are asked first, so a script variable that shares a name with one of
    // theirs does not hide it, and a hit here avoids re-parsing the script.
    for (const char* owner : {"Global", "MovieClip"}) {
        if (const CCodeHintFile* file = program.FindClass(owner)) {
            if (const CCodeHintVar* var = file->FindVar(name)) return HintTypeClassName(var->type);
        }
    }
    if (IEquals(name, "this") && program.FindClass("MovieClip")) return "MovieClip";
    // Called only once the built-in names have missed, since it may parse the whole script. It has
    // to run before GetHints is searched, or variables typed since the last parse would not be
    // found.
    refreshHints();
    if (const CCodeHintVar* var = document.GetHints().FindVar(name)) return HintTypeClassName(var->type);
    if (context) {
        // Kind 0 means no instance of that name and 2 a button; other kinds are treated as movie
        // clips.
        const int kind = context->FindInstanceKind(name);
        if (kind == 2) return "Button";
        if (kind != 0) return "MovieClip";
    }
    return std::string();
}

// Packs a key the way Scintilla's key messages expect it: key code in the low 16 bits, modifiers
// above. Ctrl+M is 77 | (2 << 16) = 131149.
int KeyDefinition(int key, int modifiers) { return key | (modifiers << 16); }

}  // namespace

CASDoc::CASDoc() : m_hints(std::make_unique<CCodeHintTable>()) {}
CASDoc::~CASDoc() = default;

// ------------------------------------------------------------------ lexer

CASLexer::CASLexer(QObject* parent) : QsciLexerCustom(parent) {
    setColor(QColor(0, 0, 0), kNormal);
    setColor(QColor(0, 128, 128), kPreprocessor);
    setColor(QColor(0, 0, 255), kKeyword);
    setColor(QColor(128, 0, 128), kString);
    setColor(QColor(0, 128, 0), kComment);
    setColor(QColor(255, 0, 0), kNumber);
    // Style 6 does not come from the parser's colours, so StyleOfColour never returns it.
    // MarkErrors uses it for the message boxes under faulty lines.
    setColor(QColor(200, 0, 0), 6);
    setPaper(QColor(255, 235, 235), 6);
}

// QScintilla takes an empty name to mean that the style does not exist, so a style added to the
// constructor needs a name here too.
QString CASLexer::description(int style) const {
    switch (style) {
    case kNormal: return QStringLiteral("Normal");
    case kPreprocessor: return QStringLiteral("Preprocessor");
    case kKeyword: return QStringLiteral("Keyword");
    case kString: return QStringLiteral("String");
    case kComment: return QStringLiteral("Comment");
    case kNumber: return QStringLiteral("Number");
    case 6: return QStringLiteral("Error");
    default: return QString();
    }
}

// Translates the parser's colour numbers into lexer styles; a colour without a case is drawn as
// normal text.
int CASLexer::StyleOfColour(int colour) {
    switch (colour) {
    case as_edit::kColourPreprocessor: return kPreprocessor;
    case as_edit::kColourKeyword: return kKeyword;
    case as_edit::kColourString: return kString;
    case as_edit::kColourComment: return kComment;
    case as_edit::kColourNumber: return kNumber;
    default: return kNormal;
    }
}

void CASLexer::styleText(int start, int end) {
    QsciScintilla* view = editor();
    if (!view) return;
    const long length = view->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const char* text = reinterpret_cast<const char*>(view->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    if (!text) return;
    const long lines = view->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
    long line = view->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine = view->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end));
    std::vector<as_edit::ColourBlock> blocks;
    // The styles of consecutive lines are gathered and set in one call: the
    // view tells its listeners of every styling call, which for a long
    // script cost more than the colouring itself.
    std::vector<char> styles;
    long runStart = 0;
    // Sends the gathered run to the view, starting at runStart. runStart is left stale afterwards;
    // the loop sets it again as soon as it finds styles empty.
    auto flush = [&] {
        if (styles.empty()) return;
        startStyling(static_cast<int>(runStart));
        view->SendScintilla(QsciScintilla::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.data());
        styles.clear();
    };
    auto style = [&](long count, int value) { styles.insert(styles.end(), static_cast<std::size_t>(count), static_cast<char>(value)); };
    long lineStart = line < lines ? view->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) : 0;
    // The first line begins with state 0; a later one takes up the state stored for the line above
    // it, so colouring can start in the middle of a block comment.
    std::uint32_t state =
        line > 0 && line < lines
            ? static_cast<std::uint32_t>(view->SendScintilla(QsciScintilla::SCI_GETLINESTATE, static_cast<unsigned long>(line - 1)))
            : 0u;
    for (; line < lines; ++line) {
        const long lineEnd = view->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        const long next = line + 1 < lines
                              ? view->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                              : length;
        const std::uint32_t after = as_edit::ParseLine(
            state, std::string_view(text + lineStart, static_cast<std::size_t>(lineEnd - lineStart)), &blocks);
        // Styling runs on from where the line before stopped; a line that
        // starts elsewhere starts a new run.
        if (styles.empty() || runStart + static_cast<long>(styles.size()) != lineStart) {
            flush();
            runStart = lineStart;
        }
        // A block lasts until the next one starts, and the last until the line's end. With a line
        // at 100 to 110 and blocks starting at 0 and 4, 4 bytes get the first style and 6 the
        // second. The first block must start at 0 for the gathered styles to line up with the
        // text.
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const long from = lineStart + blocks[i].start;
            const long to = i + 1 < blocks.size() ? lineStart + blocks[i + 1].start : lineEnd;
            if (to > from) style(to - from, StyleOfColour(blocks[i].colour));
        }
        if (blocks.empty() && lineEnd > lineStart) style(lineEnd - lineStart, kNormal);
        // The line-end bytes need a style too, or the run would break after each line. They take
        // the comment style while a block comment stays open.
        if (next > lineEnd) style(next - lineEnd, (after & as_edit::kStateBlockComment) ? kComment : kNormal);
        // Read before it is overwritten, because the stop test below compares the new state with
        // what was stored.
        const long old = view->SendScintilla(QsciScintilla::SCI_GETLINESTATE, static_cast<unsigned long>(line));
        if (static_cast<std::uint32_t>(old) != after)
            view->SendScintilla(QsciScintilla::SCI_SETLINESTATE, static_cast<unsigned long>(line), static_cast<long>(after));
        // Past the requested range only while the carried state changes.
        if (line >= lastLine && static_cast<std::uint32_t>(old) == after) break;
        state = after;
        lineStart = next;
    }
    // Sends the last run, which is still waiting whether the loop ended at the last line or broke
    // off early.
    flush();
}

// ------------------------------------------------------------------ base view

CASViewBase::CASViewBase(QWidget* parent) : QsciScintilla(parent) {
    // With UTF-8 text, the positions and columns Scintilla reports count bytes, not characters: a
    // line "é(" is three bytes long. The column arithmetic below relies on this, as the strings it
    // indexes are UTF-8 as well.
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    setUtf8(true);
    setEolMode(EolUnix);
}

// Replaces the whole text with a script's stored bytes, converted to UTF-8. In a CASView the
// insertion is reported to OnModified just like typing, so the unmodified state has to be set
// last, or the next loss of focus would commit a script nobody edited. Emptying the undo buffer
// keeps undo from stepping back into the text shown before.
void CASViewBase::SetAllText(const std::string& bytes) {
    const std::string utf8 = as_edit::ScriptBytesToUtf8(bytes);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.data());
    SendScintilla(SCI_GOTOPOS, 0ul);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setModified(false);
}

// Returns a copy in the editor's UTF-8, without turning it back into the script's byte form.
std::string CASViewBase::GetAllText() const {
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length <= 0) return std::string();
    const char* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Points straight into Scintilla's buffer without copying, so the result must be used before the
// text changes again. RefreshHints hands it to the parser at once.
std::string_view CASViewBase::TextView() const {
    const long length = SendScintilla(SCI_GETLENGTH);
    const char* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return length > 0 && text ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

// The line-end characters are left out. A line number out of range gives an empty string, which a
// caller cannot tell from a blank line.
std::string CASViewBase::LineText(int line) const {
    if (line < 0 || line >= lines()) return std::string();
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const char* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    return text && end > start ? std::string(text + start, static_cast<std::size_t>(end - start)) : std::string();
}

std::vector<std::string> CASViewBase::Lines(int upTo) const {
    const int count = upTo < 0 ? lines() : std::min(upTo + 1, lines());
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result.push_back(LineText(i));
    return result;
}

// The column is a byte offset from the line's start, so it can be used directly as an index into
// LineText.
void CASViewBase::Caret(int& line, int& column) const {
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    column = static_cast<int>(position - SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
}

// ------------------------------------------------------------------ view

CASView::CASView(CASDoc* document, QWidget* parent) : CASViewBase(parent), m_document(document) {
    setObjectName(QStringLiteral("CASView"));
    m_lexer = new CASLexer(this);
    QFont font(QStringLiteral("Courier New"), 9);
    font.setStyleHint(QFont::TypeWriter);
    m_lexer->setDefaultFont(font);
    for (int style = 0; style <= 6; ++style) m_lexer->setFont(font, style);
    setLexer(m_lexer);
    // The text takes its fonts from the lexer; this sets the widget's own font, which the member
    // list and the hint window pick up later through font().
    setFont(font);
    setMarginType(0, NumberMargin);
    setMarginWidth(0, QStringLiteral("00000"));
    setMarginWidth(1, 14);
    setMarginSensitivity(1, true);
    m_errorMarker = markerDefine(RightTriangle, 1);
    setMarkerBackgroundColor(QColor(220, 0, 0), m_errorMarker);
    setAnnotationDisplay(AnnotationBoxed);
    // QScintilla's completion, call tips and indentation are switched off because this view
    // supplies its own. With both indenting, a new line would be indented twice.
    setAutoCompletionSource(AcsNone);
    setCallTipsStyle(CallTipsNone);
    setAutoIndent(false);
    // The editor's own keys take these over.
    for (const int key : {KeyDefinition(SCK_RIGHT, SCMOD_ALT), KeyDefinition('M', SCMOD_CTRL),
                          KeyDefinition('T', SCMOD_CTRL | SCMOD_ALT), KeyDefinition('J', SCMOD_CTRL),
                          KeyDefinition('I', SCMOD_CTRL), KeyDefinition(' ', SCMOD_CTRL | SCMOD_SHIFT),
                          KeyDefinition(' ', SCMOD_CTRL)}) {
        SendScintilla(SCI_CLEARCMDKEY, static_cast<unsigned long>(key));
    }
    // QScintilla keeps its own command set beside Scintilla's key map, so the same seven keys are
    // removed here in Qt's encoding, whether a command has them as main or alternate key. A new
    // shortcut that collides with an editor command needs an entry in both lists.
    for (QsciCommand* command : standardCommands()->commands()) {
        for (const int key : {(Qt::ALT | Qt::Key_Right).toCombined(), (Qt::CTRL | Qt::Key_M).toCombined(),
                              (Qt::CTRL | Qt::ALT | Qt::Key_T).toCombined(), (Qt::CTRL | Qt::Key_J).toCombined(),
                              (Qt::CTRL | Qt::Key_I).toCombined(), (Qt::CTRL | Qt::SHIFT | Qt::Key_Space).toCombined(),
                              (Qt::CTRL | Qt::Key_Space).toCombined()}) {
            if (command->key() == key) command->setKey(0);
            if (command->alternateKey() == key) command->setAlternateKey(0);
        }
    }
    const auto addKeys = [this](const QString& name, const QList<QKeySequence>& keys, void (CASView::*slot)()) {
        auto* action = new QAction(name, this);
        action->setShortcuts(keys);
        // The shortcut works only while this view has the focus, so the same keys stay free for
        // the rest of the window.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, slot] {
            CancelList();
            (this->*slot)();
        });
        QWidget::addAction(action);
    };
    addKeys(QStringLiteral("Complete Word"), {QKeySequence(Qt::ALT | Qt::Key_Right)}, &CASView::OnCompleteWord);
    // Ctrl+Space as well: the key that editors commonly give the member list.
    addKeys(QStringLiteral("Show Member List"),
              {QKeySequence(Qt::CTRL | Qt::Key_M), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T),
               QKeySequence(Qt::CTRL | Qt::Key_J), QKeySequence(Qt::CTRL | Qt::Key_Space)},
              &CASView::OnShowMemberList);
    addKeys(QStringLiteral("Show Parameter Information"),
              {QKeySequence(Qt::CTRL | Qt::Key_I), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space)},
              &CASView::OnShowParameterInfo);
    addKeys(QStringLiteral("Help"), {QKeySequence(Qt::Key_F1)}, &CASView::OnHelp);
    // Each mouse move starts the timer afresh, so OnMouseRest runs once the pointer has been still
    // for 250 ms.
    m_mouseTimer = new QTimer(this);
    m_mouseTimer->setSingleShot(true);
    m_mouseTimer->setInterval(250);
    connect(m_mouseTimer, &QTimer::timeout, this, &CASView::OnMouseRest);
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { OnCaretMoved(); });
    // Carries the editor's save-point state over to the document, so undoing back to the save
    // point clears the document's flag as well.
    connect(this, &QsciScintilla::modificationChanged, this,
            [this](bool modified) { m_document->SetModifiedFlag(modified); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
                OnModified(position, type, length, linesAdded);
            });
}

CASView::~CASView() {
    // The popup does not belong to the view and would otherwise stay on screen after it is gone.
    if (m_listShown) CancelList();
}

void CASView::OnModified(int position, int type, int length, int) {
    // Scintilla sends this notice for styling, markers and annotations too. Without the filter,
    // colouring the text would count as an edit.
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT))) return;
    m_document->SetChanged(true);
    const auto at = static_cast<std::size_t>(std::max(position, 0));
    const auto count = static_cast<std::size_t>(std::max(length, 0));
    // The arguments are position, bytes removed and bytes inserted: typing one letter at 12 notes
    // (12, 0, 1), and deleting three bytes there notes (12, 3, 0).
    if (type & SC_MOD_INSERTTEXT) m_document->GetHints().NoteScriptEdit(at, 0, count);
    else m_document->GetHints().NoteScriptEdit(at, count, 0);
    m_document->SetModifiedFlag(true);
    const int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    // A message describes the text as it was checked, so the first edit on a marked line drops its
    // marker and message. Marks on other lines stay.
    if (HasErrorMark(line)) {
        markerDelete(line, m_errorMarker);
        clearAnnotations(line);
    }
}

// Parses only if the text changed since the last call, so a burst of typing costs one parse at the
// next lookup and none if no lookup follows.
void CASView::RefreshHints() {
    if (!m_document->IsChanged()) return;
    m_document->GetHints().UpdateScript(TextView());
    m_document->SetChanged(false);
}

void CASView::MarkErrors(const std::vector<std::pair<int, std::string>>& errors) {
    ClearErrors();
    for (const auto& [line, message] : errors) {
        const int index = std::clamp(line - 1, 0, std::max(0, lines() - 1));
        markerAdd(index, m_errorMarker);
        annotate(index, QString::fromStdString(message), 6);
    }
}

void CASView::ClearErrors() {
    markerDeleteAll(m_errorMarker);
    clearAnnotations();
}

bool CASView::HasErrorMark(int line) const {
    // The markers come as a bit mask, in which marker number 1 has the value 2.
    return (const_cast<CASView*>(this)->markersAtLine(line) & (1u << m_errorMarker)) != 0;
}

std::string CASView::TypedPart() const {
    int line = 0, column = 0;
    Caret(line, column);
    const std::string text = LineText(line);
    // Without this test the length below could be negative. In "foo.goTo" with the word starting
    // at 4 and the caret at 6, the result is "go"; with the caret on another line or before 4 it
    // is empty.
    if (line != m_wordLine || column < m_wordColumn) return std::string();
    return text.substr(static_cast<std::size_t>(m_wordColumn), static_cast<std::size_t>(column - m_wordColumn));
}

QRect CASView::CaretScreenRect() const {
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    const int x = static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0ul, position));
    const int y = static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0ul, position));
    const int height = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0ul));
    // Scintilla gives the point relative to the viewport, so the viewport, not the view with its
    // frame, must do the mapping.
    const QPoint topLeft = viewport()->mapToGlobal(QPoint(x, y));
    return QRect(topLeft, QSize(1, height));
}

// Fills the list with the members that fit the text before the caret and opens it beside the
// caret. With complete set, a choice found by ChooseCompletion goes into the text at once and the
// list is opened only if there is none. beep makes failures audible; AfterChar passes false, so a
// dot typed after an unknown name stays silent.
void CASView::ShowMemberList(bool complete, bool beep) {
    const auto fail = [beep] {
        if (beep) QApplication::beep();
    };
    int line = 0, column = 0;
    Caret(line, column);
    const std::string toCaret = LineText(line).substr(0, static_cast<std::size_t>(column));
    const std::optional<as_edit::MemberContext> context = as_edit::FindMemberContext(toCaret);
    if (!context) return fail();
    const CCodeHintTable& program = GetProgramCodeHints();
    std::vector<const CCodeHintFile*> classes;
    // After an object name only the members of its class are listed; without one, those of Global
    // and MovieClip together.
    if (!context->objectName.empty()) {
        const std::string className =
            LookupVariableClass(context->objectName, *m_document, EditContext(), [this] { RefreshHints(); });
        if (className.empty()) return fail();
        if (const CCodeHintFile* file = program.FindClass(className)) classes.push_back(file);
        if (classes.empty()) return fail();
    } else {
        for (const char* name : {"Global", "MovieClip"}) {
            if (const CCodeHintFile* file = program.FindClass(name)) classes.push_back(file);
        }
    }
    CMemberListBox* list = CMemberListBox::Get();
    list->clear();
    const IScriptEditContext* editContext = EditContext();
    const bool templateDocument = editContext && editContext->IsTemplateDocument();
    for (const CCodeHintFile* file : classes) {
        for (const auto& [name, function] : file->functions) {
            if (file->name == "MovieClip" && !templateDocument && IsPageFunction(name)) continue;
            list->AddItem(QString::fromStdString(name), CMemberListBox::kIconFunction);
        }
        for (const auto& [name, variable] : file->variables) {
            list->AddItem(QString::fromStdString(name), CMemberListBox::kIconVariable);
        }
    }
    if (list->count() == 0) return fail();
    // Remembers where the word starts, for TypedPart, CommitList and the caret checks to measure
    // from. m_caretColumn is the furthest column the Right key may return to with the list open.
    m_wordLine = line;
    m_wordColumn = context->wordStart;
    m_caretLine = line;
    m_caretColumn = column;
    const std::string typed = toCaret.substr(static_cast<std::size_t>(context->wordStart));
    // The list box may still be connected to this view or to another one that used it last.
    // Dropping those connections first makes sure that one choice is answered once, and by this
    // view.
    disconnect(list, nullptr, this, nullptr);
    QObject::disconnect(list, &CMemberListBox::committed, nullptr, nullptr);
    QObject::disconnect(list, &CMemberListBox::cancelled, nullptr, nullptr);
    connect(list, &CMemberListBox::committed, this, &CASView::CommitList);
    connect(list, &CMemberListBox::cancelled, this, &CASView::CancelList);
    if (complete) {
        const int choice = as_edit::ChooseCompletion(list->Texts(), typed);
        if (choice >= 0) {
            // Set although nothing is on screen, because CommitList does nothing unless the list
            // counts as shown.
            m_listShown = true;
            list->SelectItem(choice);
            CommitList();
            return;
        }
    }
    const int lineHeight = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0ul));
    list->setFont(font());
    list->SetItemHeight(lineHeight);
    // At most ten rows are visible. With 30 items, the widest 50 pixels, and a scroll bar of 17,
    // the width is 50 + 10 + 17 = 77; with five such items it would be 60 and is raised to 72.
    const int rows = std::min(list->count(), 10);
    int width = list->GetMaxItemWidth() + 10;
    if (list->count() > 10) width += list->verticalScrollBar()->sizeHint().width();
    width = std::max(width, 72);
    const int height = list->GetItemHeight() * rows + 2 * list->frameWidth();
    list->setFixedSize(width, height);
    CPopupFrameWnd* frame = list->GetFrame();
    // The frame has to take on the list's new size before its width and height are read for
    // placing it.
    frame->RecalcLayout();
    const QRect caret = CaretScreenRect();
    QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    int x = 0, y = 0;
    CCodeHintWnd* hint = CCodeHintWnd::Find();
    // QRect's right and bottom lie on the last pixel, so a screen 1920 wide starting at 0 has
    // right 1919; adding 1 gives the outer edge. The last argument reports a visible hint window,
    // which ShowParameterInfo puts just under the caret.
    as_edit::PlaceMemberList({caret.left(), caret.top(), caret.right(), caret.top() + lineHeight},
                             frame->width(), frame->height(),
                             {available.left(), available.top(), available.right() + 1, available.bottom() + 1},
                             hint && hint->isVisible(), x, y);
    frame->move(x, y);
    frame->show();
    frame->raise();
    m_listShown = true;
    const int selected = list->SelectPrefix(QString::fromStdString(typed));
    if (selected >= 0) list->CenterItem(selected);
}

// Puts the selected entry in place of the word at the caret. The entry is copied before the list
// is closed, and with nothing selected the list just closes.
void CASView::CommitList() {
    if (!m_listShown) return;
    CMemberListBox* list = CMemberListBox::Get();
    const QListWidgetItem* item = list->currentItem();
    const bool chosen = item && item->isSelected();
    const std::string entry = chosen ? item->text().toStdString() : std::string();
    CancelList();
    if (!chosen) return;
    int line = 0, column = 0;
    Caret(line, column);
    if (line != m_wordLine || column < m_wordColumn) return;
    const std::string text = LineText(line);
    std::size_t end = static_cast<std::size_t>(column);
    while (end < text.size() && as_edit::IsWordChar(static_cast<unsigned char>(text[end]))) ++end;
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long from = lineStart + m_wordColumn;
    // Once part of the word is typed, the whole word goes, including what follows the caret: in
    // "foo.goTo" with the caret at 6, bytes 4 to 8 are replaced. With the caret still at the
    // word's start nothing is removed, so choosing right after the dot in "foo.bar" inserts before
    // "bar".
    const long to = column > m_wordColumn ? lineStart + static_cast<long>(end) : from;
    // Keeps OnCaretMoved from acting on the half-finished change; the undo group makes the
    // replacement a single undo step.
    m_inHook = true;
    beginUndoAction();
    SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(from));
    SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(to));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(entry.size()), entry.c_str());
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(from + static_cast<long>(entry.size())));
    endUndoAction();
    m_inHook = false;
}

void CASView::CancelList() {
    if (!m_listShown) return;
    // Cleared before hiding, so a call that comes back here while the frame closes ends at the
    // test above.
    m_listShown = false;
    if (CMemberListBox* list = CMemberListBox::Find()) {
        list->GetFrame()->hide();
        disconnect(list, nullptr, this, nullptr);
    }
}

// Shows the signature of the call around the caret and returns whether it could. All lines up to
// the caret's are searched, so a call may have been opened on an earlier one. On failure a hint
// that is still showing is hidden.
bool CASView::ShowParameterInfo(bool beep) {
    int line = 0, column = 0;
    Caret(line, column);
    CCodeHintWnd* hint = CCodeHintWnd::Get();
    const std::optional<as_edit::CallContext> call = as_edit::FindCallContext(Lines(line), line, column);
    const CCodeHintFunction* function = nullptr;
    if (call) {
        const CCodeHintTable& program = GetProgramCodeHints();
        if (!call->objectName.empty()) {
            const std::string className =
                LookupVariableClass(call->objectName, *m_document, EditContext(), [this] { RefreshHints(); });
            if (const CCodeHintFile* file = className.empty() ? nullptr : program.FindClass(className)) {
                function = file->FindFunction(call->functionName);
            }
        } else {
            for (const char* name : {"Global", "MovieClip"}) {
                const CCodeHintFile* file = program.FindClass(name);
                // Global wins over MovieClip when both have the name; the script's own functions
                // come last, after a refresh.
                if (!function && file) function = file->FindFunction(call->functionName);
            }
            if (!function) {
                RefreshHints();
                function = m_document->GetHints().FindFunction(call->functionName);
            }
        }
    }
    if (!function) {
        hint->hide();
        if (beep) QApplication::beep();
        return false;
    }
    std::vector<QString> params;
    for (const auto& param : function->params) params.push_back(QString::fromStdString(param->name));
    hint->setFont(font());
    // A function is found only if call has a value, so reading it here is valid. A function
    // without parameters gets index 0, since there is none to point out.
    hint->SetHint(QString::fromStdString(function->name) + QLatin1Char('('), params,
                  QString::fromStdString(function->comment), params.empty() ? 0 : call->parameter);
    const QRect caret = CaretScreenRect();
    const QPoint place(caret.left(), caret.bottom() + 2);
    if (hint->pos() != place) hint->move(place);
    hint->show();
    hint->raise();
    return true;
}

void CASView::OnCaretMoved() {
    // While m_inHook is set, the text and the list may not match yet. keyPressEvent calls this
    // again itself after a typed character.
    if (m_inHook) return;
    CCodeHintWnd* hint = CCodeHintWnd::Find();
    // Runs the lookup again so that the marked parameter follows the caret, and so that the hint
    // disappears once the caret is outside the call.
    if (hint && hint->isVisible() && hasFocus()) ShowParameterInfo(false);
    if (m_listShown) {
        int line = 0, column = 0;
        Caret(line, column);
        if (line != m_wordLine || column < m_wordColumn) CancelList();
    }
}

void CASView::BeforeChar(char c) {
    // Must run before the character is inserted, because CommitList replaces the word at the
    // caret. Typing "(" with an entry selected therefore gives the entry followed by "(".
    if (m_listShown && !as_edit::IsWordChar(static_cast<unsigned char>(c))) CommitList();
}

void CASView::AfterChar(char c) {
    if (m_listShown && as_edit::IsWordChar(static_cast<unsigned char>(c))) {
        // The typed character moves the word's end one column on, and the selection follows the
        // longer prefix.
        ++m_caretColumn;
        CMemberListBox* list = CMemberListBox::Get();
        const int selected = list->SelectPrefix(QString::fromStdString(TypedPart()));
        if (selected >= 0) list->CenterItem(selected);
    }
    const CAppOptions& options = GetAppOptions();
    if (c == '(' && options.autoShowParameterInfo) ShowParameterInfo(false);
    if (c == '.' && options.autoListMembers) ShowMemberList(false, false);
}

// Called after the editor has broken the line, so the line above the caret decides the
// indentation. The text is added at the caret, which ends up behind it.
void CASView::AutoIndentAfterEnter() {
    int line = 0, column = 0;
    Caret(line, column);
    if (line == 0) return;
    const std::string indent = as_edit::IndentAfterEnter(LineText(line - 1));
    if (!indent.empty()) SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(indent.size()), indent.c_str());
}

void CASView::AutoIndentCloseBrace() {
    int line = 0, column = 0;
    Caret(line, column);
    const std::string text = LineText(line);
    const std::size_t first = text.find_first_not_of(" \t");
    // Goes on only if the brace just typed is the first thing on its line: "    }" with the caret
    // at 5 has first = 4 and passes, while "x }" does not.
    if (first == std::string::npos || text[first] != '}' || static_cast<int>(first) + 1 != column) return;
    const std::optional<std::string> indent = as_edit::IndentForCloseBrace(Lines(line));
    if (!indent) return;
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    SendScintilla(SCI_SETTARGETSTART, static_cast<unsigned long>(lineStart));
    SendScintilla(SCI_SETTARGETEND, static_cast<unsigned long>(lineStart + static_cast<long>(first)));
    SendScintilla(SCI_REPLACETARGET, static_cast<unsigned long>(indent->size()), indent->c_str());
    // Back to just behind the brace: with the indentation cut from four blanks to two, that is
    // column 3.
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(lineStart + static_cast<long>(indent->size()) + 1));
}

bool CASView::event(QEvent* event) {
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
    // arrive in keyPressEvent instead.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F1 here looks up the word at the caret: the main window's F1
        // (help on the focused window) must not take it.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
        // A shortcut of the view, its page or the main window closes the
        // list before it acts.
        if (m_listShown && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) CancelList();
    }
    return CASViewBase::event(event);
}

void CASView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        CancelList();
        OnHelp();
        return;
    }
    // The editor keeps the focus while the list is open, since losing it closes the list, so the
    // keys meant for the list have to be passed on from here.
    if (m_listShown) {
        CMemberListBox* list = CMemberListBox::Get();
        int line = 0, column = 0;
        Caret(line, column);
        if (event->modifiers() & Qt::AltModifier) {
            CancelList();
        } else {
            switch (key) {
            case Qt::Key_Escape: CancelList(); return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab: CommitList(); return;
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_End:
            case Qt::Key_Home:
            case Qt::Key_Up:
            case Qt::Key_Down: QApplication::sendEvent(list, event); return;
            case Qt::Key_Backspace: {
                // The caret is checked after the deletion, not during it. With the word starting
                // at 4, going from 6 to 5 keeps the list and selects again for the shorter prefix;
                // going from 4 to 3 closes it.
                m_inHook = true;
                CASViewBase::keyPressEvent(event);
                m_inHook = false;
                Caret(line, column);
                if (line == m_wordLine && column >= m_wordColumn) {
                    m_caretColumn = column;
                    list->SelectPrefix(QString::fromStdString(TypedPart()));
                } else {
                    CancelList();
                }
                return;
            }
            case Qt::Key_Left:
                if (column == 0 || column <= m_wordColumn) CancelList();
                break;
            case Qt::Key_Right:
                // Moving right is allowed back to where typing stopped. If that is column 6, Left
                // to 5 and Right to 6 keep the list open, and one more Right closes it.
                if (column >= static_cast<int>(LineText(line).size()) || column >= m_caretColumn) CancelList();
                break;
            default: break;
            }
        }
    }
    const QString text = event->text();
    // Only printable ASCII without Ctrl or Alt takes the path with list and hint handling. Other
    // input, such as "é", goes straight to the base editor.
    const bool typed = text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typed) {
        const char c = static_cast<char>(text[0].unicode());
        BeforeChar(c);
        m_inHook = true;
        CASViewBase::keyPressEvent(event);
        m_inHook = false;
        // The brace is realigned before AfterChar and OnCaretMoved, so they see the line in its
        // final form.
        if (c == '}' && GetAppOptions().autoIndent) AutoIndentCloseBrace();
        AfterChar(c);
        OnCaretMoved();
        return;
    }
    CASViewBase::keyPressEvent(event);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && GetAppOptions().autoIndent) AutoIndentAfterEnter();
}

void CASView::CommitText() {
    // Either flag is enough to commit. Both are cleared before the signal goes out, so a slot that
    // leads back here without a new edit does not commit twice.
    if (!m_document->IsModified() && !isModified()) return;
    m_document->SetModifiedFlag(false);
    setModified(false);
    emit textCommitted();
}

void CASView::focusOutEvent(QFocusEvent* event) {
    // The popups close first and the commit comes last, so whatever handles textCommitted runs
    // after the view has finished losing focus.
    CancelList();
    if (CCodeHintWnd* hint = CCodeHintWnd::Find()) hint->hide();
    CASViewBase::focusOutEvent(event);
    CommitText();
}

void CASView::wheelEvent(QWheelEvent* event) {
    if (m_listShown) {
        // While the list is open the wheel scrolls it, not the script behind it.
        QApplication::sendEvent(CMemberListBox::Get()->viewport(), event);
        return;
    }
    CASViewBase::wheelEvent(event);
}

void CASView::mouseMoveEvent(QMouseEvent* event) {
    m_mousePoint = event->position().toPoint();
    m_mouseTimer->start();
    // Leaving the line whose tip shows hides it.
    QRect area;
    // Compares the text shown with the tip for the new point; where there is no marked line that
    // tip is empty, which also hides it.
    if (QToolTip::isVisible() && TipAt(m_mousePoint, area) != QToolTip::text()) QToolTip::hideText();
    CASViewBase::mouseMoveEvent(event);
}

void CASView::mousePressEvent(QMouseEvent* event) {
    QToolTip::hideText();
    CASViewBase::mousePressEvent(event);
}

QString CASView::TipAt(const QPoint& point, QRect& area) const {
    if (!viewport()->rect().contains(point)) return QString();
    const long position = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()), static_cast<long>(point.y()));
    if (position < 0) return QString();
    const int line = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const int top = static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0ul, lineStart));
    const int height = static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
    // Only the line's own row: not the message boxed below it.
    if (point.y() < top || point.y() >= top + height || !HasErrorMark(line)) return QString();
    area = QRect(0, top, viewport()->width(), height);
    return annotation(line);
}

void CASView::OnMouseRest() {
    // The timer may still fire after the view was hidden.
    if (!isVisible()) return;
    QRect area;
    const QString tip = TipAt(m_mousePoint, area);
    if (tip.isEmpty()) return;
    // area lets Qt close the tip when the pointer leaves the row; otherwise it stays for up to 30
    // seconds.
    QToolTip::showText(viewport()->mapToGlobal(m_mousePoint), tip, viewport(), area, 30000);
}

void CASView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The menu is built anew for each opening, so the entries reflect the selection and read-only
    // state of that moment.
    menu.addAction(QStringLiteral("Cut"), this, &QsciScintilla::cut)->setEnabled(hasSelectedText() && !isReadOnly());
    menu.addAction(QStringLiteral("Copy"), this, &QsciScintilla::copy)->setEnabled(hasSelectedText());
    menu.addAction(QStringLiteral("Paste"), this, &QsciScintilla::paste)->setEnabled(!isReadOnly());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Find..."), this, &CASView::OnFind);
    menu.addAction(QStringLiteral("Replace..."), this, &CASView::OnReplace);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Show Member List"), this, &CASView::OnShowMemberList);
    menu.addAction(QStringLiteral("Show Parameter Information"), this, &CASView::OnShowParameterInfo);
    menu.addAction(QStringLiteral("Complete Word"), this, &CASView::OnCompleteWord);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Help..."), this, &CASView::OnHelp);
    menu.exec(event->globalPos());
}

void CASView::OnHelp() {
    int line = 0, column = 0;
    Caret(line, column);
    const std::string word = as_edit::WordAt(LineText(line), column);
    const CWindowServices* services = FindWindowServices(this);
    // Without window services, or without a help callback in them, the key does nothing.
    if (services && services->showHelp) services->showHelp("as/index.htm", word);
}

// Null when the view's window offers no services. Lookups then skip timeline instances, and the
// page functions stay out of the member list.
const IScriptEditContext* CASView::EditContext() const {
    const CWindowServices* services = FindWindowServices(this);
    return services ? services->scriptContext : nullptr;
}

void CASView::OnFind() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Find what:"),
                                               QLineEdit::Normal, selectedText(), &ok);
    // A plain search that ignores case and wraps around at the end of the script; the beep means
    // there is no match anywhere.
    if (ok && !text.isEmpty() && !findFirst(text, false, false, false, true)) QApplication::beep();
}

void CASView::OnReplace() {
    bool ok = false;
    const QString find = QInputDialog::getText(this, QStringLiteral("Replace"), QStringLiteral("Find what:"),
                                               QLineEdit::Normal, selectedText(), &ok);
    if (!ok || find.isEmpty()) return;
    const QString with =
        QInputDialog::getText(this, QStringLiteral("Replace"), QStringLiteral("Replace with:"), QLineEdit::Normal, QString(), &ok);
    // Cancelling the second box stops here, but an empty replacement is accepted and deletes the
    // matches.
    if (!ok) return;
    beginUndoAction();
    // Searches from the top without wrapping and continues behind each replacement. With wrapping,
    // replacing "a" with "aa" would keep finding its own output and never end.
    bool found = findFirst(find, false, false, false, false, true, 0, 0);
    while (found) {
        replace(with);
        found = findNext();
    }
    endUndoAction();
}
