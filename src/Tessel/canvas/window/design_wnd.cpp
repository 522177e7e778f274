/*
 * Hosts the stage editor in a Qt scroll area and translates events both ways. A left press looks
 * for a receiver in the order guide, effect path handle, tool, and the one that starts tracking
 * gets the mouse until it ends. Drawing runs in the other direction: the editor asks for a paint,
 * the window repaints its viewport, and paintEvent alone gives the editor a painter. ResetView has
 * to bind the window before anything is painted. Command ids pass through UpdateCommand, which
 * decides whether they are known and enabled, before OnCommand acts on them.
 */
#include "Tessel/canvas/window/design_wnd.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

#include "Tessel/canvas/effect_path_editor.h"
#include "Tessel/canvas/window/cursor_library.h"
#include "Tessel/canvas/window/dlg_design_option.h"
#include "Tessel/canvas/window/rule_wnd.h"
#include "Tessel/editing/commands/align_commands.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editing/effects/element_file_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/ui/prompts/one_time_tips.h"
#include "platform/profile.h"

namespace {
// The first window constructed takes this slot and later ones leave it alone. The destructor
// clears it only when it holds the window being destroyed.
CDesignWnd* g_instance = nullptr;

// Windows virtual-key codes the tools and the arrow keys work with.
enum : int { kVkBack = 0x08, kVkReturn = 0x0D, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
             kVkDelete = 0x2E };

// Digits and letters pass through unchanged because Qt gives them the same values as the
// virtual-key codes, such as 0x41 for A. Any key not covered yields 0, which the key handlers
// treat as nothing to hand to a tracker.
int VirtualKey(const QKeyEvent* event) {
    const int key = event->key();
    switch (key) {
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Shift: return kKeyShift;
    case Qt::Key_Control: return kKeyControl;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Delete: return kVkDelete;
    default: break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
    return 0;
}

// The buttons are those held after the event, as Qt reports them. On the release of the left
// button the flags therefore no longer contain kMouseLeft.
std::uint32_t KeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    std::uint32_t flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMouseLeft;
    if (buttons & Qt::RightButton) flags |= kMouseRight;
    if (buttons & Qt::MiddleButton) flags |= kMouseMiddle;
    if (modifiers & Qt::ShiftModifier) flags |= kMouseShift;
    if (modifiers & Qt::ControlModifier) flags |= kMouseCtrl;
    return flags;
}

// Overlay pens and brushes carry COLORREF values (0x00BBGGRR), opaque.
QColor ArgbColor(std::uint32_t colorRef) { return QColor::fromRgba(ColorRefToArgb(colorRef)); }

// Accelerator table 300: the keys the canvas turns into command ids.
struct Accelerator {
    QKeyCombination keys;
    int id;
};
// Shift+Tab arrives from Qt as Key_Backtab, and the two entries accept it with or without the
// Shift modifier. The Tab entries are reached only because event() passes these keys to
// keyPressEvent before the focus chain takes them.
const Accelerator kAccelerators[] = {
    {QKeyCombination(Qt::CTRL, Qt::Key_C), EditCommandId::kCopy},
    {QKeyCombination(Qt::CTRL, Qt::Key_X), EditCommandId::kCut},
    {QKeyCombination(Qt::NoModifier, Qt::Key_Delete), EditCommandId::kDelete},
    {QKeyCombination(Qt::CTRL, Qt::Key_V), EditCommandId::kPaste},
    {QKeyCombination(Qt::CTRL, Qt::Key_A), CanvasCommandId::kSelectAll},
    {QKeyCombination(Qt::CTRL, Qt::Key_Left), AlignCommandId::kAlignLeft},
    {QKeyCombination(Qt::CTRL, Qt::Key_Up), AlignCommandId::kAlignTop},
    {QKeyCombination(Qt::CTRL, Qt::Key_Right), AlignCommandId::kAlignRight},
    {QKeyCombination(Qt::CTRL, Qt::Key_Down), AlignCommandId::kAlignBottom},
    {QKeyCombination(Qt::SHIFT, Qt::Key_F9), AlignCommandId::kAlignCenter},
    {QKeyCombination(Qt::NoModifier, Qt::Key_F9), AlignCommandId::kAlignMiddle},
    {QKeyCombination(Qt::ALT, Qt::Key_Left), AlignCommandId::kSpaceHorizontally},
    {QKeyCombination(Qt::ALT, Qt::Key_Down), AlignCommandId::kSpaceVertically},
    {QKeyCombination(Qt::NoModifier, Qt::Key_Backspace), CanvasCommandId::kBackspace},
    {QKeyCombination(Qt::CTRL, Qt::Key_Home), CanvasCommandId::kTextHome},
    {QKeyCombination(Qt::CTRL, Qt::Key_End), CanvasCommandId::kTextEnd},
    {QKeyCombination(Qt::CTRL, Qt::Key_Z), CanvasCommandId::kUndo},
    {QKeyCombination(Qt::CTRL, Qt::Key_Y), CanvasCommandId::kRedo},
    {QKeyCombination(Qt::SHIFT, Qt::Key_Backtab), CanvasCommandId::kPreviousInstance},
    {QKeyCombination(Qt::NoModifier, Qt::Key_Backtab), CanvasCommandId::kPreviousInstance},
    {QKeyCombination(Qt::NoModifier, Qt::Key_Tab), CanvasCommandId::kNextInstance},
};

// Modifiers other than Shift, Ctrl and Alt are masked out, so an arrow on the keypad matches like
// the ordinary one. The three that remain must match exactly: Ctrl+Shift+C finds nothing. As 0
// means no command, no entry may use 0 as its id.
int AcceleratorCommand(const QKeyEvent* event) {
    const QKeyCombination keys(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier),
                              Qt::Key(event->key()));
    for (const Accelerator& accelerator : kAccelerators)
        if (accelerator.keys == keys) return accelerator.id;
    return 0;
}

// The canvas's own command texts.
struct CanvasCommand {
    int id;
    const char* text;
};
// CreateActions makes one action for each entry. An id missing here has no action of the window's
// own, and the context menu then asks m_lookup for it. The ampersands mark the menu mnemonics.
const CanvasCommand kCanvasCommands[] = {
    {CanvasCommandId::kSelectAll, "Select &All"},
    {CanvasCommandId::kUndo, "&Undo"},
    {CanvasCommandId::kRedo, "&Redo"},
    {CanvasCommandId::kBackspace, "Backspace"},
    {CanvasCommandId::kTextHome, "Home"},
    {CanvasCommandId::kTextEnd, "End"},
    {CanvasCommandId::kPreviousInstance, "Previous Object"},
    {CanvasCommandId::kNextInstance, "Next Object"},
    {CanvasCommandId::kSaveEffectSettings, "Sa&ve Effect Settings..."},
    {CanvasCommandId::kApplyEffectSettings, "Appl&y Effect Settings..."},
    {CanvasCommandId::kChangeButtonText, "Change Button &Text..."},
    {CanvasCommandId::kAddEffect, "Add E&ffect..."},
    {CanvasCommandId::kCopyEffects, "C&opy Effects"},
    {CanvasCommandId::kSetAsBackground, "Set A&s Background..."},
    {CanvasCommandId::kEmptyBackground, "&Empty"},
    {CanvasCommandId::kRestoreBackground, "&Restore"},
    {CanvasCommandId::kBackgroundPosition, "&Position..."},
};

bool StageReady() { return GetStageEditor().HasState(); }
}  // namespace

// The stage editor's painter over the viewport while it paints: the stage
// image goes on as it lies in the editor's buffer, overlays through
// QPainter (the inverting mode as a raster operation).
class CDesignWnd::QtPainter : public IStagePainter {
public:
    // clip: the area the paint event asks for.
    QtPainter(QPainter& painter, const QRect& clip, QImage& canvasImage)
        : m_p(painter), m_clip(clip), m_canvasImage(canvasImage) {}
    // Curves still waiting when the editor has finished painting would be lost without this. In
    // paintEvent the painter's block ends before the guide line is drawn, so the last curves also
    // lie below that line.
    ~QtPainter() override { FlushCurves(); }
    void DrawCanvas(const CPixelBuffer& canvas) override {
        FlushCurves();
        const std::uint32_t* bits = canvas.pixels.data();
        // Only a buffer stored top row first can be wrapped as an image as it lies. The others go
        // to DrawPixels, which flips the rows and also turns away null or empty buffers.
        if (!canvas.topDown || !bits || canvas.width <= 0 || canvas.height <= 0) {
            DrawPixels(bits, canvas.width, canvas.height, 0, 0);
            return;
        }
        // Top row first and opaque: the canvas memory is the image, copied
        // to the window as it lies.
        if (m_canvasImage.constBits() != reinterpret_cast<const uchar*>(bits) ||
            m_canvasImage.size() != QSize(canvas.width, canvas.height))
            m_canvasImage = QImage(reinterpret_cast<const uchar*>(bits), canvas.width, canvas.height, canvas.width * 4,
                                   QImage::Format_ARGB32_Premultiplied);
        const QRect area = m_clip.intersected(m_canvasImage.rect());
        if (area.isEmpty()) return;
        m_p.save();
        // Source mode copies the pixels instead of blending them. Save and restore keep the mode
        // from leaking into the overlays drawn next.
        m_p.setCompositionMode(QPainter::CompositionMode_Source);
        m_p.drawImage(area.topLeft(), m_canvasImage, area);
        m_p.restore();
    }
    void DrawPixels(const std::uint32_t* bits, int width, int lines, int x, int y) override {
        FlushCurves();
        if (!bits || width <= 0 || lines <= 0) return;
        const QRect area = QRect(x, y, width, lines).intersected(m_clip);
        if (area.isEmpty()) return;
        // Rows are stored bottom first: the rows the area needs lie together,
        // and are drawn through a flip over the buffer's own memory.
        const int top = area.top() - y, bottom = area.bottom() - y;
        // With 100 lines at y 0 and an area covering rows 10 to 29, count is 20 and the first
        // stored row needed is 100 − 1 − 29 = 70. That one is screen row 29, and stored row 89 is
        // screen row 10.
        const int count = bottom - top + 1;
        const QImage rows(reinterpret_cast<const uchar*>(bits + static_cast<std::size_t>(lines - 1 - bottom) * width),
                          width, count, width * 4, QImage::Format_ARGB32_Premultiplied);
        m_p.save();
        m_p.setCompositionMode(QPainter::CompositionMode_Source);
        // The y scale of −1 turns the rows over. In the same example the offset is 30, so image
        // row 0 covers y 29 to 30 and lands at the bottom of the area, while row 19 lands at y 10.
        m_p.setTransform(QTransform(1, 0, 0, -1, x, y + bottom + 1));
        const QRectF part(area.left() - x, 0, area.width(), count);
        m_p.drawImage(part, rows, part);
        m_p.restore();
    }
    // Waiting curves are stroked before the pen changes, since they belong to the old one;
    // SelectBrush and SetRop keep the same order. The pointer is stored, not the pen, so the pen
    // must live as long as it is selected. Returning the old pen lets the caller put it back, and
    // null selects none.
    const CStagePen* SelectPen(const CStagePen* pen) override {
        FlushCurves();
        const CStagePen* old = m_pen;
        m_pen = pen;
        return old;
    }
    const CStageBrush* SelectBrush(const CStageBrush* brush) override {
        FlushCurves();
        const CStageBrush* old = m_brush;
        m_brush = brush;
        return old;
    }
    int SetRop(int mode) override {
        FlushCurves();
        const int old = m_rop;
        m_rop = mode;
        return old;
    }
    void MoveTo(int x, int y) override {
        FlushCurves();
        m_pos = {x, y};
    }
    void LineTo(int x, int y) override {
        FlushCurves();
        // Without a pen nothing is drawn, but the position moves on all the same, so a later line
        // starts where it should.
        if (Prepare(false)) m_p.drawLine(m_pos, QPoint(x, y));
        m_pos = {x, y};
    }
    // Curves that follow one another are stroked as one path when anything
    // else is drawn or changed: a long motion path is one stroke, and the
    // joins of an inverted chain are not inverted twice.
    void PolyBezierTo(const CPixelPoint points[3]) override {
        // The first curve opens the path at the current position and later ones continue from the
        // path's end. The two stay equal because MoveTo and LineTo flush the path before they move
        // the position.
        if (!m_curvesPending) {
            m_curves = QPainterPath(m_pos);
            m_curvesPending = true;
        }
        m_curves.cubicTo(points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
        m_pos = {points[2].x, points[2].y};
    }
    void Ellipse(int left, int top, int right, int bottom) override {
        FlushCurves();
        if (!m_pen && !m_brush) return;
        Prepare(true);
        // The right and bottom edges are exclusive, while Qt's one-pixel outline reaches one pixel
        // beyond the rectangle's width. From left 10 to right 20 the width passed is 9, and the
        // outline covers columns 10 to 19.
        m_p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    }
    // Fills with the brush passed in, not the selected one, and under the current raster mode.
    // Right and bottom are exclusive: 10 to 20 fills ten columns. An empty or reversed rectangle
    // draws nothing.
    void FillRect(int left, int top, int right, int bottom, const CStageBrush* brush) override {
        FlushCurves();
        if (!brush || right <= left || bottom <= top) return;
        m_p.setCompositionMode(Mode());
        m_p.fillRect(QRect(left, top, right - left, bottom - top), ArgbColor(brush->color));
    }

private:
    // Strokes the collected curves without filling them. When no pen is selected they are dropped
    // undrawn, as a line would be.
    void FlushCurves() {
        if (!m_curvesPending) return;
        m_curvesPending = false;
        if (Prepare(false)) m_p.drawPath(m_curves);
        m_curves.clear();
    }
    // Every mode other than kRopNotXorPen paints normally. In the inverting mode a destination d
    // becomes not (s xor d), and drawing the same source s again gives d back, so a shape drawn
    // twice disappears.
    QPainter::CompositionMode Mode() const {
        return m_rop == kRopNotXorPen ? QPainter::RasterOp_NotSourceXorDestination : QPainter::CompositionMode_SourceOver;
    }
    // Sets the mode, pen and brush afresh for each shape. The result says whether there is a pen:
    // lines and curves are skipped without one, but Ellipse ignores it because a brush alone can
    // still fill. The cosmetic pen of width 0 stays one pixel wide under any transform.
    bool Prepare(bool withBrush) {
        m_p.setCompositionMode(Mode());
        if (m_pen) {
            QPen pen(ArgbColor(m_pen->color), 0, m_pen->dotted ? Qt::DotLine : Qt::SolidLine);
            pen.setCosmetic(true);
            m_p.setPen(pen);
        } else {
            m_p.setPen(Qt::NoPen);
        }
        m_p.setBrush(withBrush && m_brush ? QBrush(ArgbColor(m_brush->color)) : QBrush(Qt::NoBrush));
        return m_pen != nullptr;
    }

    QPainter& m_p;
    QRect m_clip;
    // Wraps the editor's canvas memory without copying it. It belongs to the window, so the
    // wrapper lasts from one paint to the next, and DrawCanvas makes it again when the buffer's
    // address or size differs. The comparison uses constBits because bits() would detach the image
    // into a copy of its own.
    QImage& m_canvasImage;
    const CStagePen* m_pen = nullptr;
    const CStageBrush* m_brush = nullptr;
    int m_rop = kRopCopyPen;
    QPoint m_pos;
    QPainterPath m_curves;
    bool m_curvesPending = false;
};

CDesignWnd* CDesignWnd::GetInstance() { return g_instance; }

CDesignWnd::CDesignWnd(QWidget* parent)
    : QAbstractScrollArea(parent), m_selectListener("Select", [this](std::intptr_t) { OnSelectSignal(); }) {
    setObjectName(QStringLiteral("CDesignWnd"));
    // The tools' cursors, loaded with each document's editor state.
    GetStageEditor().SetCursorLibrary(&CQtCursorLibrary::Program());
    viewport()->setObjectName(QStringLiteral("DesignWnd"));
    // Named for assistive tools, which find the stage by its name.
    viewport()->setAccessibleName(tr("Stage"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Moves without a pressed button are needed for the hover tip, the cursor and the marks on the
    // rulers.
    viewport()->setMouseTracking(true);
    // Qt then does not erase the viewport before a paint. Pixels from the last paint stay in
    // place, which lets BeginPaintArea and scrollContentsBy repaint only a part.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setObjectName(QStringLiteral("ScrollBar3"));
    horizontalScrollBar()->setObjectName(QStringLiteral("ScrollBar4"));
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(kScrollLine);
        // The range stays empty until SetScrollBar supplies one. The bars are always shown, so a
        // change of range does not change the size of the viewport.
        bar->setRange(0, 0);
    }
    m_rulers = new CRuleWnd(this);
    m_rulers->SetCanvasWindow(this);
    // The rulers' widget spans the viewport as well as the strips beside it, as SetRulersShown
    // lays it out. It has to lie below the viewport or it would cover the stage.
    m_rulers->lower();
    m_optionBar = new CDlgDesignOption(this);
    addScrollBarWidget(m_optionBar, Qt::AlignLeft);
    m_guideMover.SetWindow(this);
    m_guideMover.SetTarget(this);
    CreateActions();
    SetRulersShown(m_rulers->IsShown());
    if (!g_instance) g_instance = this;
}

CDesignWnd::~CDesignWnd() {
    CStageEditor& editor = GetStageEditor();
    if (g_instance == this) {
        g_instance = nullptr;
        editor.SetInitialViewSize(0, 0);
    }
    // The editor can outlive the window, so its pointer to it is dropped here. The comparison
    // keeps a window that goes away late from unbinding another one that has been bound since.
    if (editor.HasState() && editor.GetCanvasWindow() == this) editor.BindWindow(nullptr);
}

// The actions are children of the window, which deletes them; m_actions only finds them by id.
// Each one passes its own id to OnCommand, the same entry the accelerators use. kCopyEffects is
// checkable because UpdateCommand reports a checked state for it.
void CDesignWnd::CreateActions() {
    for (const CanvasCommand& command : kCanvasCommands) {
        auto* action = new QAction(tr(command.text), this);
        action->setData(command.id);
        connect(action, &QAction::triggered, this, [this, id = command.id] { OnCommand(id); });
        m_actions[command.id] = action;
    }
    m_actions[CanvasCommandId::kCopyEffects]->setCheckable(true);
}

QAction* CDesignWnd::GetAction(int id) const {
    auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

void CDesignWnd::SetRulersShown(bool shown) {
    m_rulers->SetShown(shown);
    const int thickness = shown ? m_rulers->GetThickness() : 0;
    // The margins come first because the next line reads the viewport geometry they produce. With
    // a thickness of 20 the viewport starts at (20, 20), and the rulers reach from (0, 0) to its
    // far edges. The + 1 is there because QRect's right and bottom are the last pixels inside.
    setViewportMargins(thickness, thickness, 0, 0);
    m_rulers->setGeometry(0, 0, viewport()->geometry().right() + 1, viewport()->geometry().bottom() + 1);
    if (StageReady()) GetStageEditor().ShowRulers(shown);
}

void CDesignWnd::ResetView() {
    // While this is false paintEvent draws nothing and resizeEvent leaves the view alone, so
    // neither meets a half-prepared view. Without editor state the method returns with it still
    // false, and the window stays unpainted until a later reset succeeds.
    m_viewBound = false;
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    editor.BindWindow(this);
    // The stage is rendered once, for the view as it is shown: a render at
    // the new size before the origin is centred would be thrown away.
    editor.SetViewSize(viewport()->width(), viewport()->height(), false);
    CViewState view;
    editor.GetDefaultViewState(view, 1);
    editor.SetViewState(&view, false);
    editor.SetTool(kToolTransform, true);
    m_viewBound = true;
    // A window not shown yet has no size of its own: the stage is centred
    // again in the size it is first shown with.
    m_centrePending = !viewport()->isVisible();
    m_optionBar->ShowZoom(100);
    // The composed image follows the new view before it is shown.
    editor.RepaintAll();
    viewport()->update();
    m_rulers->Redraw();
}

CTool* CDesignWnd::CurrentTool() const { return StageReady() ? GetStageEditor().GetCurrentTool() : nullptr; }

bool CDesignWnd::IsTextEditing() const { return GetEditingTextTool() != nullptr; }

// Null unless the current tool is the text tool and an edit is open in it. Key handling, input
// methods and the double click all depend on this distinction, since a selected text tool without
// an edit behaves like any other tool.
CTextTool* CDesignWnd::GetEditingTextTool() const {
    if (!StageReady()) return nullptr;
    auto* text = dynamic_cast<CTextTool*>(CurrentTool());
    return text && text->IsEditing() ? text : nullptr;
}

int CDesignWnd::GetClientWidth() const { return viewport()->width(); }

int CDesignWnd::GetClientHeight() const { return viewport()->height(); }

void CDesignWnd::ShowGuideLine(std::optional<int> position, bool horizontal) {
    m_guideLine = position;
    m_guideLineHorizontal = horizontal;
    viewport()->update();
}

// ------------------------------------------------------------- painting

void CDesignWnd::paintEvent(QPaintEvent* event) {
    if (!m_viewBound) return;
    // The first paint settles the question of size. Later resizes keep the origin the user has
    // scrolled to instead of centring the stage again.
    m_centrePending = false;
    QPainter painter(viewport());
    CStageEditor& editor = GetStageEditor();
    if (m_templateBuild || !editor.HasState()) {
        // The low byte is red: a colour of 0x336699 gives red 0x99, green 0x66 and blue 0x33. The
        // grey 0xC0C0C0 stands in when there is no editor state to ask.
        const std::uint32_t work = editor.HasState() ? editor.GetWorkAreaColor() : 0xC0C0C0;
        painter.fillRect(viewport()->rect(), QColor(work & 0xFF, (work >> 8) & 0xFF, (work >> 16) & 0xFF));
    }
    if (editor.HasState()) {
        QtPainter stage(painter, event->rect(), m_canvasImage);
        // While this is set, BeginPaint and BeginPaintArea do nothing. A request the editor makes
        // from inside Paint would otherwise start a repaint within the running one.
        m_painter = &stage;
        editor.Paint(&stage);
        m_painter = nullptr;
    }
    if (m_guideLine) {
        // The dragged guide inverts what it crosses, in pure blue.
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(QColor(0, 0, 255), 0));
        if (m_guideLineHorizontal)
            painter.drawLine(0, *m_guideLine, viewport()->width(), *m_guideLine);
        else
            painter.drawLine(*m_guideLine, 0, *m_guideLine, viewport()->height());
    }
}

// Returns null in every case, so the caller has nothing to draw on and relies on the paint event.
// With a bound and visible viewport repaint() has painted before this returns; otherwise an update
// is only queued. During a paint the request is dropped.
IStagePainter* CDesignWnd::BeginPaint() {
    // The stage is drawn only from the paint event: a request from outside
    // becomes an immediate repaint of the viewport.
    if (!m_painter && m_viewBound && viewport()->isVisible()) viewport()->repaint();
    else if (!m_painter) viewport()->update();
    return nullptr;
}

IStagePainter* CDesignWnd::BeginPaintArea(const CPixelRect& area) {
    // The viewport keeps its pixels between paints: only the area is asked
    // for, and the paint event's painter is clipped to it.
    const QRect rect(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
    // A QRect built from two points includes its bottom right corner, so an area from 10 to 20
    // asks for eleven columns.
    if (!m_painter && m_viewBound && viewport()->isVisible()) viewport()->repaint(rect);
    else if (!m_painter) viewport()->update(rect);
    return nullptr;
}

void CDesignWnd::EndPaint(IStagePainter*) {}

void CDesignWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_rulers->setGeometry(0, 0, viewport()->geometry().right() + 1, viewport()->geometry().bottom() + 1);
    CStageEditor& editor = GetStageEditor();
    // The next document's stage starts at this size: its canvas is made
    // once, not made and then made again when the view is reset.
    if (g_instance == this) editor.SetInitialViewSize(viewport()->width(), viewport()->height());
    // Before ResetView has bound the view, a resize changes nothing but the stored initial size
    // above.
    if (!m_viewBound || !StageReady()) return;
    editor.SetViewSize(viewport()->width(), viewport()->height());
    // The stage was reset before the window was shown, so its default origin was worked out for a
    // size that did not count. It is worked out again for each new size until the first paint
    // clears the flag.
    if (m_centrePending) {
        CViewState view;
        editor.GetDefaultViewState(view, 1);
        editor.SetViewState(&view, false);
        editor.RepaintAll();
        m_rulers->Redraw();
    }
    viewport()->update();
}

// ------------------------------------------------------------ scrolling

bool CDesignWnd::GetScrollBar(bool vertical, CScrollBarInfo& info) {
    // Translates Qt's range, whose maximum is the last reachable position, into one whose maximum
    // includes the page. A bar from 0 to 900 with a page of 100 is reported as 900 + 100 − 1 =
    // 999. SetScrollBar reverses this: 999 − 100 + 1 = 900.
    const QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    info.minimum = bar->minimum();
    info.page = bar->pageStep();
    info.maximum = bar->maximum() + std::max(info.page, 1) - 1;
    info.position = bar->value();
    return true;
}

void CDesignWnd::SetScrollBar(bool vertical, const CScrollBarInfo& info, bool) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // Changing the range or value makes Qt call scrollContentsBy. The flag stops that call from
    // scrolling the editor a second time for a position the editor itself has just set.
    m_settingBars = true;
    bar->setPageStep(std::max(info.page, 1));
    // When the content is smaller than the page the computed maximum falls below the minimum.
    // Taking the larger of the two leaves a bar with a single position.
    bar->setRange(info.minimum, std::max(info.minimum, info.maximum - std::max(info.page, 1) + 1));
    bar->setValue(info.position);
    m_settingBars = false;
}

void CDesignWnd::scrollContentsBy(int dx, int dy) {
    if (m_settingBars || !StageReady()) return;
    CStageEditor& editor = GetStageEditor();
    CViewState before;
    editor.GetViewState(before);
    // Qt passes the old position minus the new one, so the sign is turned. A bar going from 100 to
    // 110 arrives as −10 and scrolls the editor by 10.
    if (dx) editor.ScrollHorizontal(-dx);
    if (dy) editor.ScrollVertical(-dy);
    CViewState after;
    editor.GetViewState(after);
    // The shown pixels move with the stage image; only the uncovered strip
    // is painted again.
    const int movedX = RoundHalfAway((after.originX - before.originX) / 20);
    const int movedY = RoundHalfAway((after.originY - before.originY) / 20);
    if (movedX || movedY)
        viewport()->scroll(movedX, movedY);
}

// Works out the target from the bar's present state and sets it on the bar. The change of value
// brings Qt to scrollContentsBy, which moves the stage, and the repaint then shows the result at
// once. No target, or one equal to the position, does nothing.
void CDesignWnd::OnScroll(bool vertical, int code, int thumb) {
    CScrollBarInfo info;
    GetScrollBar(vertical, info);
    const std::optional<int> target = ScrollTarget(code, info, thumb);
    if (!target || *target == info.position) return;
    (vertical ? verticalScrollBar() : horizontalScrollBar())->setValue(*target);
    viewport()->repaint();
}

void CDesignWnd::wheelEvent(QWheelEvent* event) {
    CScrollBarInfo info;
    GetScrollBar(true, info);
    const int target = WheelTarget(event->angleDelta().y(), info);
    // At the end of the range the event is ignored rather than accepted, so Qt can offer it to the
    // parent widget.
    if (target == info.position) {
        event->ignore();
        return;
    }
    verticalScrollBar()->setValue(target);
    viewport()->repaint();
    event->accept();
}

// ---------------------------------------------------------------- mouse

std::optional<CGuideHit> CDesignWnd::HitGuide(const QPoint& point) const {
    if (!StageReady()) return std::nullopt;
    CStageEditor& editor = GetStageEditor();
    const CTool* tool = editor.GetCurrentTool();
    // Guides react only while the rulers are shown and the current tool has at least one of the
    // flags in 0xA0. For other tools a press on a guide goes on to the path handles and the tool.
    if (!editor.AreRulersShown() || !tool || !(tool->GetFlags() & 0xA0)) return std::nullopt;
    std::int32_t x = point.x() * 20, y = point.y() * 20;
    editor.ViewToStage(x, y);
    return HitTestGuides(editor.GetGuides(), x, y, editor.GetZoomPercent());
}

// The tracker is in place before Track runs and is taken back when Track refuses the gesture.
// Later moves then go to hovering again instead of to a tracker that never started.
void CDesignWnd::StartTracker(CMouseTracker* tracker, const QPoint& point) {
    m_tracker = tracker;
    if (!tracker->Track(point.x(), point.y())) m_tracker = nullptr;
}

void CDesignWnd::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const std::uint32_t flags = KeyFlags(event->modifiers(), event->buttons());
    CTool* tool = CurrentTool();
    if (event->button() == Qt::LeftButton) {
        if (std::optional<CGuideHit> guide = HitGuide(point)) {
            m_guideMover.SetGuide(guide->position, guide->horizontal);
            StartTracker(&m_guideMover, point);
            return;
        }
        if (StageReady())
            if (CMouseTracker* path = GetEffectPathEditor().DragEffectPathPoint(point.x(), point.y())) {
                // DragEffectPathPoint has already started the drag, so the tracker is stored
                // directly and StartTracker, which would call Track again, is not used.
                m_tracker = path;
                return;
            }
        if (!tool) return;
        CTwipsPoint model;
        tool->ClientToModel(model, point.x(), point.y());
        // The tool is the tracker during its own press and stays so only if it began to track.
        // Otherwise the release reaches it through the second branch of mouseReleaseEvent, as
        // OnLButtonUp.
        m_tracker = tool;
        tool->OnLButtonDown(flags, model);
        if (!tool->IsTracking()) m_tracker = nullptr;
        // The pen and the path pen end on a right click: the first press
        // says so once.
        if (StageReady()) {
            const int id = GetStageEditor().GetCurrentToolId();
            if (id == kToolPen || id == kToolPathPen) ShowDrawToolTip(viewport(), point, id == kToolPen);
        }
        return;
    }
    if (event->button() != Qt::RightButton || !StageReady()) return;
    CStageEditor& editor = GetStageEditor();
    CUpdateLock lock;
    if (tool) {
        CTwipsPoint model;
        tool->ClientToModel(model, point.x(), point.y());
        // A tool that takes the right press for itself, returning true, gets no context menu
        // afterwards.
        if (tool->OnRButtonDown(flags, model)) {
            m_menuFlag = false;
            return;
        }
    }
    // With any other tool the right press only switches back to the transform tool. The menu needs
    // a second right press.
    if (editor.GetCurrentToolId() != kToolTransform) {
        editor.SetTool(kToolTransform, true);
        m_menuFlag = false;
        return;
    }
    const CStagePos hit = editor.HitTestObject(CTwipsPoint(point.x() * 20, point.y() * 20));
    // An object outside the selection becomes the only target before the menu opens. A press on an
    // object already selected leaves a multiple selection as it is, so the menu commands can work
    // on all of it.
    if (hit.IsValid() && !editor.GetSelection().Contains(hit)) {
        CStageObjectList list;
        list.Add(hit);
        editor.PrepareTargets(list, true, true);
    }
    // Set even when no object was hit, so the menu also opens over an empty place.
    // contextMenuEvent clears it when it opens the menu.
    m_menuFlag = true;
}

void CDesignWnd::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const std::uint32_t flags = KeyFlags(event->modifiers(), event->buttons());
    if (event->button() == Qt::LeftButton) {
        if (m_tracker) {
            CMouseTracker* tracker = m_tracker;
            // Cleared before the tracker finishes. The drop may run a command or move the focus,
            // and focusOutEvent would otherwise cancel a gesture that is already ending.
            m_tracker = nullptr;
            tracker->TrackButtonUp(flags, point.x(), point.y());
        } else if (CTool* tool = CurrentTool()) {
            // A release that no gesture took (the pen's first point).
            CTwipsPoint model;
            tool->ClientToModel(model, point.x(), point.y());
            tool->OnLButtonUp(flags, model);
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (CTool* tool = CurrentTool()) {
            CTwipsPoint model;
            tool->ClientToModel(model, point.x(), point.y());
            tool->OnRButtonUp(flags, model);
        }
    }
}

void CDesignWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double click in place of the second press. For the other buttons it is treated as
    // an ordinary press, so two quick right clicks count as two.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    CTool* tool = CurrentTool();
    if (!StageReady()) return;
    CStageEditor& editor = GetStageEditor();
    const int id = editor.GetCurrentToolId();
    // The pens and an open text edit receive the double click directly. Otherwise the curve of the
    // selected effect is tried first, then the objects, and the tool hears of it only when neither
    // was hit.
    const bool toolFirst = id == kToolPen || id == kToolPathPen || (id == kToolText && IsTextEditing());
    if (!toolFirst && GetEffectPathEditor().IsOnEffectPath(CTwipsPoint(point.x() * 20, point.y() * 20))) {
        CInstance* instance = GetFirstSelectedInstance();
        CEffectInstance* effect = GetSelectedTimelineEffect();
        // If the curve was hit but the object or effect is missing, the double click goes on to
        // the object test below.
        if (instance && effect) {
            ConfigureEffect(*instance, effect);
            return;
        }
    }
    if (!toolFirst) {
        const CStagePos hit = editor.HitTestObject(CTwipsPoint(point.x() * 20, point.y() * 20));
        if (hit.IsValid()) {
            // A text opens for editing once the text tool can edit in place;
            // any other object ends the double click here.
            return;
        }
    }
    if (tool) {
        CTwipsPoint model;
        tool->ClientToModel(model, point.x(), point.y());
        tool->OnLButtonDblClk(KeyFlags(event->modifiers(), event->buttons()), model);
    }
}

void CDesignWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_tracker) {
        m_tracker->TrackMouseMove(KeyFlags(event->modifiers(), event->buttons()), point.x(), point.y());
        // A tracker may end during a move. Dropping it here means the next move is handled as
        // hovering again.
        if (!m_tracker->IsTracking()) m_tracker = nullptr;
        return;
    }
    // A mark of zero size shows the pointer's own position on the rulers. During a drag
    // OnTrackRect supplies the tracked rectangle instead.
    m_rulers->ShowTrackRect(point.x(), point.y(), 0, 0);
    UpdateHoverTip(point);
    UpdateCursor(point);
}

// The first that applies decides: a guide, a pending copy of effects, a path handle, then the
// tool. The start of this order matches mousePressEvent, so the cursor over a guide announces what
// a press there will do.
void CDesignWnd::UpdateCursor(const QPoint& point) {
    if (!StageReady()) {
        viewport()->unsetCursor();
        return;
    }
    CStageEditor& editor = GetStageEditor();
    if (std::optional<CGuideHit> guide = HitGuide(point)) {
        SetCursor(editor.GetCursor(guide->horizontal ? 140 : 139));
        // SetCursor falls back to the default cursor for a null handle. When the library has no
        // cursor for the guide, Qt's split cursor replaces that default.
        if (!editor.GetCursor(guide->horizontal ? 140 : 139))
            viewport()->setCursor(guide->horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
        return;
    }
    if (m_copyEffects.HasSource()) {
        viewport()->setCursor(Qt::PointingHandCursor);
        return;
    }
    if (GetEffectPathEditor().SetEffectPathCursor(point.x(), point.y())) return;
    if (CTool* tool = CurrentTool())
        if (tool->DispatchSetCursor(KeyFlags(QApplication::keyboardModifiers(), Qt::NoButton), point.x(), point.y()))
            return;
    viewport()->unsetCursor();
}

void CDesignWnd::SetCursor(CCursorHandle cursor) {
    if (cursor)
        viewport()->setCursor(*static_cast<const QCursor*>(cursor));
    else
        viewport()->unsetCursor();
}

void CDesignWnd::StartCaretTimer(std::function<void()> tick) {
    // Stopping first also drops the old callback. When blinking is switched off or no callback is
    // given, the method then leaves no timer running from an earlier edit.
    StopCaretTimer();
    // Half the flash time per phase; a flash time of 0 or less means no blinking.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash <= 0 || !tick) return;
    m_caretTick = std::move(tick);
    if (!m_caretTimer) {
        m_caretTimer = new QTimer(this);
        // Connected once and calls whatever callback is current, so starting the timer again needs
        // no new connection.
        connect(m_caretTimer, &QTimer::timeout, this, [this] {
            if (m_caretTick) m_caretTick();
        });
    }
    // A flash time of 1000 ms gives a tick every 500 ms. Very short flash times are held at 50 ms
    // per tick.
    m_caretTimer->start(std::max(50, flash / 2));
}

void CDesignWnd::StopCaretTimer() {
    if (m_caretTimer) m_caretTimer->stop();
    m_caretTick = nullptr;
}

// Prepares the tip's text and area while the pointer moves; viewportEvent shows it when Qt asks
// for a tool tip. The setting is on unless the profile says 0.
void CDesignWnd::UpdateHoverTip(const QPoint& point) {
    if (!StageReady() || GetAppProfile().GetProfileInt("Options", "Show Design Window Tips", 1) == 0) return;
    CStageEditor& editor = GetStageEditor();
    const CStagePos hit = editor.HitTestObject(CTwipsPoint(point.x() * 20, point.y() * 20));
    auto* instance = hit.IsValid() ? static_cast<CInstance*>(hit.GetOwner()) : nullptr;
    if (!instance || !instance->element) {
        // Forgetting the element makes a return to the same object build its tip anew.
        m_hoveredElement = nullptr;
        m_tipText.clear();
        QToolTip::hideText();
        return;
    }
    // Moves within the same object end here, so neither the text nor the area is computed again
    // for each of them.
    if (instance->element == m_hoveredElement || !instance->visible) return;
    QToolTip::hideText();
    m_tipText.clear();
    m_hoveredElement = instance->element;
    const std::string text = HoverTipText(instance->element->typeCode, IsGroupElement(instance->element),
                                          instance->name, std::string());
    if (text.empty()) return;
    m_tipText = QString::fromStdString(text);
    CTwipsRect bounds;
    hit.GetBounds(bounds);
    CAffineMatrix matrix;
    hit.GetMatrix(matrix);
    // All four corners are transformed because the object's matrix may rotate it, and then two
    // opposite corners would not bound it. Each corner goes from object to stage to view twips and
    // is divided by 20 for pixels; the united one-pixel squares form the box.
    CTwipsPoint corners[4] = {{bounds.xmin, bounds.ymin}, {bounds.xmax, bounds.ymin}, {bounds.xmax, bounds.ymax},
                              {bounds.xmin, bounds.ymax}};
    QRect rect;
    for (CTwipsPoint& corner : corners) {
        matrix.TransformPoint(corner.x, corner.y);
        editor.StageToView(corner.x, corner.y);
        rect = rect.united(QRect(corner.x / 20, corner.y / 20, 1, 1));
    }
    // Five more pixels at the bottom keep the tip valid slightly below the object.
    m_tipRect = rect.adjusted(0, 0, 0, 5);
}

bool CDesignWnd::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The area is checked again because the pointer may have left the object since the text
        // was prepared. Returning true tells Qt the event is handled in either case.
        if (!m_tipText.isEmpty() && m_tipRect.contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_tipText, viewport(), m_tipRect, 30000);
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CDesignWnd::contextMenuEvent(QContextMenuEvent* event) {
    // Opens only after a right press that mousePressEvent left for the menu, and only with the
    // pointer inside the viewport. The flag is used up by one menu.
    if (!m_menuFlag || !viewport()->rect().contains(viewport()->mapFromGlobal(event->globalPos()))) return;
    m_menuFlag = false;
    QMenu* menu = BuildContextMenu(IsTextEditing());
    // popup() returns at once, so the menu cannot be deleted here. It deletes itself when it
    // closes, together with its submenus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* CDesignWnd::BuildContextMenu(bool editingText) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Menu%1").arg(editingText ? 365 : 300));
    m_lastMenuId = editingText ? 365 : 300;
    // Adds the actions for a list of ids, with 0 as a separator. The window's own action comes
    // first, then the one m_lookup supplies, and an id neither knows is left out.
    const auto add = [&](QMenu* into, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0) {
                into->addSeparator();
                continue;
            }
            QAction* action = GetAction(id);
            if (!action && m_lookup) action = m_lookup(id);
            if (!action) continue;
            bool enabled = true, checked = false;
            // UpdateCommand answers false for ids that are not the canvas's own. Actions from
            // m_lookup then keep the enabled and checked state they already have.
            if (UpdateCommand(id, enabled, checked)) {
                action->setEnabled(enabled);
                if (action->isCheckable()) action->setChecked(checked);
            }
            into->addAction(action);
        }
    };
    if (editingText) {
        add(menu, {CanvasCommandId::kUndo, CanvasCommandId::kRedo, 0, EditCommandId::kCut, EditCommandId::kCopy,
                   EditCommandId::kPaste, EditCommandId::kDelete, 0, CanvasCommandId::kSelectAll});
        return menu;
    }
    add(menu, {EditCommandId::kCut, EditCommandId::kCopy, EditCommandId::kPaste, EditCommandId::kDelete, 0});
    add(menu->addMenu(tr("&Align")), {AlignCommandId::kAlignLeft, AlignCommandId::kAlignCenter, AlignCommandId::kAlignTop,
                                       AlignCommandId::kAlignRight, AlignCommandId::kAlignMiddle,
                                       AlignCommandId::kAlignBottom});
    add(menu->addMenu(tr("&Z-Order")), {EditCommandId::kBringToFront, EditCommandId::kSendToBack,
                                         EditCommandId::kBringForward, EditCommandId::kSendBackward});
    add(menu->addMenu(tr("&Group")), {EditCommandId::kGroup, EditCommandId::kUngroup});
    add(menu->addMenu(tr("&Lock")), {EditCommandId::kLock, EditCommandId::kUnlock});
    add(menu, {EditCommandId::kBreakApart, 0, CanvasCommandId::kChangeButtonText, kSaveElementToFileCommandId, 0,
               CanvasCommandId::kAddEffect, CanvasCommandId::kSaveEffectSettings,
               CanvasCommandId::kApplyEffectSettings, CanvasCommandId::kCopyEffects, 0,
               CanvasCommandId::kSetAsBackground});
    add(menu->addMenu(tr("Change &Background")), {CanvasCommandId::kEmptyBackground,
                                                   CanvasCommandId::kRestoreBackground,
                                                   CanvasCommandId::kBackgroundPosition});
    return menu;
}

// ------------------------------------------------------------- keyboard

bool CDesignWnd::event(QEvent* event) {
    // Tab and Shift+Tab walk the scene's objects instead of the focus chain.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Turns one arrow key into a move of the selection along one axis. Any other key leaves without a
// move, which is why keyPressEvent may call this for every key while something is selected.
void CDesignWnd::Nudge(int key, int repeat) {
    CStageEditor& editor = GetStageEditor();
    const int step = m_nudge.GetStep();
    std::int32_t dx = 0, dy = 0;
    switch (key) {
    case kVkLeft: dx = -step * repeat; break;
    case kVkUp: dy = -step * repeat; break;
    case kVkRight: dx = step * repeat; break;
    case kVkDown: dy = step * repeat; break;
    default: return;
    }
    // The nudge moves as a drag of the selection does; nudges of the same
    // selection join one undo step.
    editor.MoveSelection(dx, dy, 0);
}

void CDesignWnd::keyPressEvent(QKeyEvent* event) {
    const int vk = VirtualKey(event);
    CTool* tool = CurrentTool();
    // A running drag takes every key that has a virtual code, Esc included, before text,
    // accelerators or nudging see it. If the key ends the gesture, the tracker is dropped at once.
    if (m_tracker && vk) {
        m_tracker->TrackKeyDown(KeyFlags(event->modifiers(), QApplication::mouseButtons()), vk);
        if (!m_tracker->IsTracking()) m_tracker = nullptr;
        return;
    }
    if (CTextTool* text = EditingTextTool(); text && OnTextToolKey(*text, event)) return;
    // While a text is being edited no key goes further than this. Accelerators such as Delete
    // therefore cannot act on the selected object in the middle of typing.
    if (IsTextEditing()) {
        if (tool) tool->OnKeyDown(vk, 1, 0);
        return;
    }
    if (const int id = AcceleratorCommand(event)) {
        // OnCommand answers true for a known command even when it is disabled, so the key is used
        // up. For an unknown id it answers false, and m_lookup's action is tried, then alignment.
        // When none applies the key continues below.
        if (OnCommand(id)) return;
        QAction* action = m_lookup ? m_lookup(id) : nullptr;
        if (action) {
            action->trigger();
            return;
        }
        if (const int align = GetAlignType(id); align && StageReady() && CanAlignSelection()) {
            AlignObjects(GetStageEditor().GetSelection(), align);
            return;
        }
    }
    if (!StageReady()) return;
    CStageEditor& editor = GetStageEditor();
    // Qt sends a separate event for each automatic repeat of a held key, so each one counts once.
    const int repeat = 1;
    if (!editor.GetSelection().IsEmpty()) {
        Nudge(vk, repeat);
        // The four arrow codes are consecutive, 0x25 to 0x28. Arrows end with the nudge, while
        // other keys go on to the tool.
        if (vk >= kVkLeft && vk <= kVkDown) return;
    } else {
        // With nothing selected the arrows scroll the stage by one line instead.
        switch (vk) {
        case kVkLeft: OnScroll(false, kScrollLineUp); return;
        case kVkUp: OnScroll(true, kScrollLineUp); return;
        case kVkRight: OnScroll(false, kScrollLineDown); return;
        case kVkDown: OnScroll(true, kScrollLineDown); return;
        default: break;
        }
    }
    if (tool) tool->OnKeyDown(vk, repeat, 0);
    QAbstractScrollArea::keyPressEvent(event);
}

CTextTool* CDesignWnd::EditingTextTool() const {
    CTextTool* text = GetEditingTextTool();
    if (!text) return nullptr;
    // A composition still open when the edit ends is committed as it stands.
    text->SetCompleteComposition([] {
        if (QInputMethod* method = QGuiApplication::inputMethod()) method->commit();
    });
    return text;
}

// Typing, the caret keys, Esc, undo and redo inside the edit.
bool CDesignWnd::OnTextToolKey(CTextTool& text, QKeyEvent* event) {
    const std::uint32_t flags = (event->modifiers() & Qt::ShiftModifier) ? std::uint32_t{kMouseShift} : 0;
    if (event->matches(QKeySequence::Undo)) {
        text.Undo();
        return true;
    }
    // The platform's own redo key may be another one, such as Ctrl+Shift+Z, so Ctrl+Y is accepted
    // beside it.
    if (event->matches(QKeySequence::Redo) || event->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y)) {
        text.Redo();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        text.GetTextEditor().SelectAll();
        text.Refresh();
        return true;
    }
    // The edit keys the frame's actions did not take (disabled at the
    // moment) reach the edited text all the same.
    IEditWindows& windows = GetEditWindows();
    if (event->matches(QKeySequence::Copy)) {
        windows.TextEditorCopy();
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        windows.TextEditorCut();
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        windows.TextEditorPaste();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Escape: text.OnChar(kKeyEscape, 1, flags); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: text.OnChar(13, 1, flags); return true;
    case Qt::Key_Backspace: text.OnChar(8, 1, flags); return true;
    case Qt::Key_Delete:
        text.GetTextEditor().DeleteForward();
        text.Refresh();
        return true;
    case Qt::Key_End: text.OnKeyDown(TextKey::kEnd, 1, flags); return true;
    case Qt::Key_Home: text.OnKeyDown(TextKey::kHome, 1, flags); return true;
    case Qt::Key_Left: text.OnKeyDown(TextKey::kLeft, 1, flags); return true;
    case Qt::Key_Up: text.OnKeyDown(TextKey::kUp, 1, flags); return true;
    case Qt::Key_Right: text.OnKeyDown(TextKey::kRight, 1, flags); return true;
    case Qt::Key_Down: text.OnKeyDown(TextKey::kDown, 1, flags); return true;
    default: break;
    }
    const QString typed = event->text();
    // Keys without text and combinations with Ctrl or Alt are not typing. The false result makes
    // keyPressEvent pass them to the tool's OnKeyDown.
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    // Control characters below 32 are left out. The loop runs over UTF-16 units, so a character
    // beyond U+FFFF reaches OnChar in two calls: U+1F600 as 0xD83D, then 0xDE00.
    for (QChar c : typed)
        if (c.unicode() >= 32) text.OnChar(c.unicode(), 1, flags);
    return true;
}

void CDesignWnd::inputMethodEvent(QInputMethodEvent* event) {
    CTextTool* text = EditingTextTool();
    if (!text) {
        QAbstractScrollArea::inputMethodEvent(event);
        return;
    }
    const std::u16string commit = event->commitString().toStdU16String();
    const std::u16string preedit = event->preeditString().toStdU16String();
    // One event can carry finished text and a new composition, so the commit goes in before the
    // next preedit is shown. When both are empty while a composition is shown, the input method
    // has withdrawn it, and committing the empty string ends it.
    if (!commit.empty() || (preedit.empty() && text->IsCompositionShown())) text->CommitComposition(commit);
    if (!preedit.empty()) text->SetPreedit(preedit);
    event->accept();
}

QVariant CDesignWnd::inputMethodQuery(Qt::InputMethodQuery query) const {
    CTextTool* text = EditingTextTool();
    if (!text) return QAbstractScrollArea::inputMethodQuery(query);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        // The caret in the viewport, in this widget's coordinates.
        const CPixelRect caret = text->GetCaretPixelRect();
        const QPoint at = viewport()->mapTo(this, QPoint(caret.left, caret.top));
        // The height is at least 1, so the input method gets a usable rectangle even for a caret
        // without height.
        return QRect(at, QSize(1, std::max(1, caret.bottom - caret.top)));
    }
    case Qt::ImFont: {
        const CTextFormat& format = text->GetTextEditor().currentFormat;
        QFont font(QString::fromStdString(format.face));
        // The format's size is in twips: 240 gives a font of 12 pixels. The lower limit of 1 is
        // needed because Qt does not accept a pixel size of 0.
        font.setPixelSize(std::max(1, format.size / 20));
        font.setBold(format.bold != 0);
        font.setItalic(format.italic != 0);
        return font;
    }
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void CDesignWnd::keyReleaseEvent(QKeyEvent* event) {
    const int vk = VirtualKey(event);
    // Releases follow the same rule as presses: a running drag takes each key that has a virtual
    // code, and the tool gets the rest.
    if (m_tracker && vk) {
        m_tracker->TrackKeyUp(KeyFlags(event->modifiers(), QApplication::mouseButtons()), vk);
        return;
    }
    if (CTool* tool = CurrentTool()) tool->OnKeyUp(vk, 1, 0);
}

void CDesignWnd::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!StageReady()) return;
    {
        // The lock ends with this block, before the viewport is asked to paint.
        CUpdateLock lock;
        if (CTool* tool = CurrentTool()) tool->OnSetFocus();
    }
    // The frames take the focused pens at the next paint: focus moves
    // before other work (a command that replaces the document) as often
    // as not, and an immediate paint would show what that work replaces.
    viewport()->update();
}

void CDesignWnd::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (m_tracker) {
        CMouseTracker* tracker = m_tracker;
        // Losing the focus cancels the drag, and a guide being moved goes back to its place. The
        // member is cleared first so that nothing the cancel sets off can reach the tracker again.
        m_tracker = nullptr;
        tracker->TrackCancel(0);
    }
    if (StageReady()) {
        {
            CUpdateLock lock;
            if (CTool* tool = CurrentTool()) tool->OnKillFocus();
        }
        viewport()->update();
    }
    // A pending copy of effects ends with the focus, and UpdateCursor then no longer shows its
    // pointing hand.
    if (m_copyEffects.HasSource()) m_copyEffects.Forget();
}

// ------------------------------------------------------- tracking marks

void CDesignWnd::OnTrackRect(int message, const CPixelRect& rect) {
    // Only the begin and move messages change the marks; others leave the last ones in place. The
    // rulers expect a position and a size, so the edges are subtracted.
    if (message == kTrackBegun || message == kTrackMoved)
        m_rulers->ShowTrackRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// ------------------------------------------------------------------ drops

void CDesignWnd::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CDesignWnd::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CDesignWnd::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    if (QWidget* frame = window()) frame->activateWindow();
    setFocus(Qt::OtherFocusReason);
    // Copied out of the event because the queued call runs after the event and its data are gone.
    // URLs that do not name local files are left out.
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    const QPoint point = viewport()->mapFrom(this, event->position().toPoint());
    event->acceptProposedAction();
    // The files go in once the drop has ended: a long conversion then keeps
    // neither the drag's source waiting for its answer nor the drop inside
    // its progress window's loop.
    QMetaObject::invokeMethod(
        this, [paths, point] { DropFiles(paths, point.x(), point.y()); }, Qt::QueuedConnection);
}

// --------------------------------------------------------------- commands

void CDesignWnd::OnSelectSignal() { m_copyEffects.OnSelectSignal(); }

// The result says whether the canvas knows the id, and enabled whether it can run now. These are
// separate so that a disabled command is still recognised as the canvas's own. An id added here
// needs its case in OnCommand too, and checked is false for all but kCopyEffects.
bool CDesignWnd::UpdateCommand(int id, bool& enabled, bool& checked) const {
    using namespace CanvasCommandId;
    checked = false;
    const bool stage = StageReady();
    const bool editing = IsTextEditing();
    switch (id) {
    case kSelectAll:
    case kTextHome:
    case kTextEnd: enabled = stage; return true;
    case kBackspace: enabled = editing; return true;
    case kUndo: enabled = stage && GetStageEditor().GetCommandManager().CanUndo(); return true;
    case kRedo: enabled = stage && GetStageEditor().GetCommandManager().CanRedo(); return true;
    case kPreviousInstance:
    case kNextInstance: enabled = CanSelectNextInstance(); return true;
    case kSaveEffectSettings: enabled = CanSaveEffectSettings(); return true;
    case kApplyEffectSettings: enabled = CanApplyEffectSettings(); return true;
    case kChangeButtonText: enabled = CanChangeButtonText(); return true;
    case kAddEffect: enabled = stage && GetCanvasWindows().CanSelectEffect(); return true;
    case kCopyEffects:
        enabled = CCopyEffects::IsEnabled();
        checked = m_copyEffects.HasSource();
        return true;
    case kSetAsBackground: enabled = CanSetAsBackground(); return true;
    case kEmptyBackground:
    case kRestoreBackground:
    case kBackgroundPosition: enabled = HasSceneBackground(); return true;
    default: return false;
    }
}

bool CDesignWnd::OnCommand(int id) {
    using namespace CanvasCommandId;
    bool enabled = false, checked = false;
    if (!UpdateCommand(id, enabled, checked)) return false;
    // A disabled command counts as handled, so keyPressEvent does not offer its key to anything
    // else.
    if (!enabled) return true;
    switch (id) {
    case kSelectAll: GetStageEditor().SelectAll(); break;
    case kBackspace:
    case kTextHome:
    case kTextEnd: break;
    case kUndo:
    case kRedo: {
        // The action found through m_lookup is preferred for undo and redo. The command manager is
        // called directly only when there is no such action.
        QAction* frameAction = m_lookup ? m_lookup(id == kUndo ? EditCommandId::kUndo : EditCommandId::kRedo) : nullptr;
        if (frameAction)
            frameAction->trigger();
        else if (id == kUndo)
            GetStageEditor().GetCommandManager().Undo();
        else
            GetStageEditor().GetCommandManager().Redo();
        break;
    }
    case kPreviousInstance: SelectNextInstance(false); break;
    case kNextInstance: SelectNextInstance(true); break;
    case kSaveEffectSettings: SaveEffectSettingsCommand(); break;
    case kApplyEffectSettings: ApplyEffectSettingsCommand(); break;
    case kChangeButtonText: ChangeButtonText(); break;
    case kAddEffect: GetCanvasWindows().SelectEffect(); break;
    case kCopyEffects: m_copyEffects.OnCommand(); break;
    case kSetAsBackground: SetAsBackground(); break;
    case kEmptyBackground: EmptyBackground(); break;
    case kRestoreBackground: RestoreBackground(); break;
    case kBackgroundPosition: PositionBackground(); break;
    default: return false;
    }
    // Reached after each command that was carried out, so the commands above need not ask for a
    // repaint of the viewport themselves.
    viewport()->update();
    return true;
}
