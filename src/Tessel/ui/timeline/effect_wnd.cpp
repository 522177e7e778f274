/*
 * Shows a scene's effects and sounds as rows of bars over a frame grid and turns mouse, key and
 * menu input into commands. The model holds geometry, selection and drag state; the window paints
 * from it, asks it what a press hit, and executes the command it hands back when a drag ends.
 * Signals about the scene and the stage come back through listeners that lay out again, copy the
 * stage's selection or just repaint. One tracker at a time owns the mouse, from the press to
 * FinishTracking. Painting copies cached pixmaps found by a key of what was drawn, so a new visual
 * input must join its key.
 */
#include "Tessel/ui/timeline/effect_wnd.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <array>
#include <cstring>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/timeline/effect_icons.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/timeline/replace_effect_command.h"
#include "TesselCom/tesselcom.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {
// A COLORREF (0x00BBGGRR) as a colour.
QColor Ref(unsigned value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// Asked for on each use instead of kept as a constant, because the skin can change while the
// window is open. Ref takes red from the low byte: 0xFFECDD is red 0xDD, green 0xEC, blue 0xFF.
QColor NamesBackground() { return GetSkinType() == 1 ? Ref(0xFFECDD) : Ref(0xD6D6D6); }
const QColor kGridBase = Ref(0xDCDCDC);
const QColor kSceneFrames = Ref(0xFAFAFA);
const QColor kFifthInScene = Ref(0xE6E6E6);
const QColor kFifthBeyond = Ref(0xCDCDCD);
const QColor kGridLine = Ref(0xBEBEBE);
const QColor kBelowRows = Ref(0xC0C0C0);
const QColor kCell = Ref(0xFFFFFF);
const QColor kSelectedHeader = Ref(0xCC9673);
const QColor kSelectedRow = Ref(0xC46A31);
const QColor kRowLine = Ref(0x9B918C);
const QColor kBarLabel = Ref(0x2D2525);
const QColor kSelectedBarLabel = Ref(0x646464);

// Converted by width and height because the right and bottom of a TimelineRect are exclusive, as
// LayoutPanel sets them, while QRect::right() is the last pixel inside.
QRect ToQ(const TimelineRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The most pixel rows of the grid's background copied at once; the raster
// engine copies fewer than 96 on the calling thread.
constexpr int kBandRows = 64;

// A cache key of numbers, and a text after them: the numbers' own bytes,
// two to a character. A paint makes such a key for every cell and bar in
// view, and formatting the numbers as text cost more than the look-up.
template <std::size_t N>
QString NumbersKey(const std::array<qint64, N>& numbers, const QString& text = QString()) {
    QString key;
    key.reserve(static_cast<qsizetype>(sizeof numbers / sizeof(QChar)) + text.size());
    // Two numbers are 16 bytes and so 8 characters. The count is fixed for each kind of key, so
    // the text starts at a fixed place and cannot run into the numbers. The result serves only for
    // comparing; it is not readable text.
    key.append(reinterpret_cast<const QChar*>(numbers.data()), static_cast<qsizetype>(sizeof numbers / sizeof(QChar)));
    key.append(text);
    return key;
}

// Our own bar artwork: a rounded band with a highlight, keyed on magenta.
QPixmap MakeBar(int width, int height, QColor fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, fill.lighter(140));
    gradient.setColorAt(1, fill.darker(115));
    p.setBrush(gradient);
    p.setPen(fill.darker(160));
    // The half-pixel offset puts the one-pixel outline on pixel centres, so antialiasing does not
    // smear it over two rows.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 3, 3);
    return QPixmap::fromImage(image);
}

}  // namespace

// Gives the cell of m_typeIcons and the string id of the name shown for an unnamed object. The
// icon must stay below 14, the number of cells LoadPictures cuts. An instance without an element,
// or with a type not listed, takes the last return.
TimelineElementLook TimelineElementLookOf(const CInstance& instance) {
    const CElement* element = instance.element;
    if (element) {
        switch (element->typeCode) {
        case ElementType::kText:
            return {4, 272};
        case ElementType::kButton:
            return {3, 278};
        case ElementType::kComponent:
            return {13, 478};
        case ElementType::kMovieClip:
        case ElementType::kMovieClip2: {
            // A failed cast gives null, and the object then looks like an ordinary clip, not a
            // group.
            const auto* clip = dynamic_cast<const CMovieClipElement*>(element);
            return clip && clip->isGroup ? TimelineElementLook{8, 275} : TimelineElementLook{2, 277};
        }
        default:
            break;
        }
    }
    return {1, 274};
}

namespace {
// Empty when the sound info or its sound is missing, so the painters can use the result without
// tests of their own.
std::string SoundName(const CSceneSound& sound) {
    return sound.soundInfo && sound.soundInfo->sound ? sound.soundInfo->sound->name : std::string();
}
}  // namespace

// Ties one reaction to one named signal for the object's lifetime: connected in the constructor,
// disconnected in the destructor. A name the registry does not find leaves m_signal null and the
// listener without effect. The window keeps its listeners in m_listeners, and the signal must
// still exist when they are destroyed.
class CEffectWnd::Listener : public CSignalListener {
public:
    Listener(CEffectWnd* window, const char* name, std::function<void(std::intptr_t)> reaction)
        : m_window(window), m_reaction(std::move(reaction)) {
        m_signal = CSignalRegistry::Instance()->Find(name);
        if (m_signal) m_signal->Connect(this);
    }
    ~Listener() override {
        if (m_signal) m_signal->Disconnect(this);
    }
    void OnSignal(std::intptr_t argument) override {
        // A notification from another thread is answered on the window's.
        if (QThread::currentThread() != m_window->thread()) {
            // The reaction is copied into the queued call because the listener may be gone when it
            // runs. With the window as context, Qt drops the call if the window is destroyed
            // first.
            QMetaObject::invokeMethod(m_window, [reaction = m_reaction, argument] { reaction(argument); },
                                      Qt::QueuedConnection);
            return;
        }
        m_reaction(argument);
    }

private:
    CEffectWnd* m_window;
    CSignal* m_signal = nullptr;
    std::function<void(std::intptr_t)> m_reaction;
};

CEffectWnd::CEffectWnd(QWidget* parent) : CTabPanelWnd(parent) {
    setObjectName(QStringLiteral("CEffectWnd"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the window before a paint, so PaintAll has to fill the areas itself,
    // down to the corner between the scroll bars.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The destructor writes this value back. It may not fit the present window, so LayoutPanel
    // clamps it once a size is known.
    m_model.geometry.splitter = GetAppProfile().GetProfileInt("Timeline", "Splitter Pos", 150);
    m_model.geometry.scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    SetTimelineShowAll(GetAppOptions().showAllElementsInTimeline);
    // The model does not know the window; it asks for a repaint through this callback. The
    // argument is ignored and the whole window is updated.
    m_model.onInvalidate = [this](bool) { update(); };
    configure = [](CInstance& instance, CEffectInstance* effect) { return ConfigureEffect(instance, effect); };

    auto relayout = [this](std::intptr_t) { RecalcLayout(); };
    // Another scene drops the timeline's selection, whereas another movie takes over whatever the
    // stage has selected.
    m_listeners.push_back(std::make_unique<Listener>(this, "ChangeCurrentScene2", [this](std::intptr_t) {
        RecalcLayout();
        m_model.ClearSelection();
    }));
    m_listeners.push_back(std::make_unique<Listener>(this, "ChangeMainMovie2", [this](std::intptr_t) {
        RecalcLayout();
        SyncSelectionFromStage();
    }));
    m_listeners.push_back(std::make_unique<Listener>(this, "ModifyCurrentScene2", [this](std::intptr_t) {
        // HandleGridPressDone fires this same signal. Without the test the window would answer its
        // own notification and replace its selection with the stage's.
        if (m_syncing) return;
        RecalcLayout();
        SyncSelectionFromStage();
    }));
    m_listeners.push_back(std::make_unique<Listener>(this, "ChangeEffect", relayout));
    m_listeners.push_back(std::make_unique<Listener>(this, "Select", [this](std::intptr_t) { SyncSelectionFromStage(); }));
    m_listeners.push_back(std::make_unique<Listener>(this, "ChangeSceneSound", relayout));
    // A rename changes no row and no geometry, so a repaint is enough; the new text gives a new
    // cache key by itself.
    m_listeners.push_back(std::make_unique<Listener>(this, "RenameSymbol", [this](std::intptr_t) { update(); }));
    m_listeners.push_back(std::make_unique<Listener>(this, "RenameInstance", [this](std::intptr_t) { update(); }));
    m_listeners.push_back(std::make_unique<Listener>(this, "ChangeSkin", [this](std::intptr_t) {
        ApplySkinPictures();
        update();
    }));

    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_hbar->setSingleStep(5);
    m_vbar->setSingleStep(1);
    // User scrolling goes from the bar to the model here. SyncScrollBars carries the other
    // direction and blocks these signals meanwhile.
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) { m_model.SetHpos(value); });
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int value) { m_model.SetVpos(value); });
    m_menuButton = new QToolButton(this);
    m_menuButton->setIconSize(QSize(17, 19));
    m_menuButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_menuButton->setCheckable(true);
    m_menuButton->setAutoRaise(true);
    // It shows a picture only: readers of the screen take the name of what
    // its menu sets.
    m_menuButton->setAccessibleName(tr("Frame Width"));
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        std::unique_ptr<QMenu> menu = MakeZoomMenu();
        // Taking the menu's width off the button's right edge makes the menu open to the left,
        // flush with the button. exec waits for the menu to close; only then is the checked look
        // removed.
        menu->exec(mapToGlobal(m_menuButton->geometry().bottomRight()) - QPoint(menu->sizeHint().width(), 0));
        m_menuButton->setChecked(false);
    });

    // The first index of m_bars follows this order: 0 and 1 are the summary bar of an expanded and
    // a collapsed row, 2 and 3 an effect in its own row and inside a collapsed one, 4 and 5 the
    // same for sounds. The second index is 1 for the darker, selected look, so m_bars[3][1] is a
    // selected effect in a collapsed object.
    const QColor effect(0x6A, 0x9F, 0xD8), summary(0x8C, 0x8C, 0xA8), sound(0x7C, 0xB8, 0x6C);
    const struct {
        int width, height;
        QColor color;
    } bars[6] = {{155, 16, summary}, {155, 7, summary}, {150, 16, effect}, {150, 9, effect}, {149, 16, sound}, {150, 9, sound}};
    for (int i = 0; i < 6; ++i) {
        m_bars[i][0] = MakeBar(bars[i].width, bars[i].height, bars[i].color);
        m_bars[i][1] = MakeBar(bars[i].width, bars[i].height, bars[i].color.darker(135));
    }
    LoadPictures();
    ApplySkinPictures();
    m_rulerFont = font();
    m_rulerFont.setPixelSize(9);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CEffectWnd::OnTimer);
}

void CEffectWnd::LoadPictures() {
    const QImage expand = LoadPicture(4444), types = LoadPicture(4387), sounds = LoadPicture(4441);
    for (int i = 0; i < 2; ++i) m_expandIcons[i] = StripImage(expand, i, 16);
    for (int i = 0; i < 14; ++i) m_typeIcons[i] = StripImage(types, i, 16);
    for (int i = 0; i < 3; ++i) m_soundIcons[i] = StripImage(sounds, i, 16);
    m_soundHeader = LoadPicture(435);
    m_rulerMarks[0] = LoadPicture(507);
    m_rulerMarks[1] = LoadPicture(508);
    // The ids run downwards here. PaintNames draws cell 1 for a visible or locked object and cell
    // 0 for a hidden or unlocked one.
    m_marks[0] = LoadPicture(510);
    m_marks[1] = LoadPicture(509);
    m_missingEffect = LoadPicture(4442);
}

// Needs m_menuButton, so the constructor calls it only after making the button. ChangeSkin calls
// it again.
void CEffectWnd::ApplySkinPictures() {
    // The menu button's picture belongs to the skin.
    m_menuButton->setIcon(QIcon(QPixmap::fromImage(LoadPicture(static_cast<int>(GetSkinColors().SkinTimelineButtonBitmap)))));
}

// The reference points into m_effectIcons or at m_missingEffect. Use it before asking for another
// icon, since an insertion may move the cached ones; PaintNames draws it within the same row.
const QImage& CEffectWnd::EffectIcon(const CEffectInstance& effect) {
    const CEffectList::Entry* entry = effect.installed;
    if (!entry) return m_missingEffect;
    // An installed effect shows its own icon; the entries name theirs by
    // their index in the effect list's images.
    auto found = m_effectIcons.find(entry->imageIndex);
    if (found == m_effectIcons.end()) found = m_effectIcons.insert(entry->imageIndex, EffectListImage(entry));
    return found.value();
}

CEffectWnd::~CEffectWnd() {
    GetAppProfile().WriteProfileInt("Timeline", "Splitter Pos", m_model.geometry.splitter);
}

void CEffectWnd::SyncScrollBars() {
    const ScrollBarState frames = m_model.FrameBar();
    const ScrollBarState rows = m_model.RowBar();
    // setRange alone can change a bar's value when the range shrinks. Unblocked, that clamped
    // value would be written into the model before setValue has read the model's own position.
    const QSignalBlocker hold(m_hbar), holdRows(m_vbar);
    m_hbar->setRange(frames.minimum, frames.maximum);
    m_hbar->setPageStep(frames.page);
    m_hbar->setValue(m_model.geometry.hpos);
    m_vbar->setRange(rows.minimum, rows.maximum);
    // A panel too low for a full row would give a page of zero; one row is the least a page click
    // moves.
    m_vbar->setPageStep(std::max(1, rows.page));
    m_vbar->setValue(m_model.geometry.vpos);
}

void CEffectWnd::RecalcLayout() {
    // The model goes first because the scroll bars take their ranges and positions from it.
    m_model.RecalcLayout();
    SyncScrollBars();
    update();
}

void CEffectWnd::LayoutPanel() {
    // Qualified on purpose: the plain name means this class's own RecalcLayout, which refreshes
    // the model and not the panel's frame.
    CTabPanelWnd::RecalcLayout();
    const QRect content = GetContentRect();
    // With no room the old geometry stays, so the splitter is not clamped to a width of nothing
    // and lost.
    if (content.width() <= 0 || content.height() <= 0) return;
    TimelineGeometry& g = m_model.geometry;
    g.top = content.top();
    // The geometry wants the first pixel outside. A content area 300 wide from x 0 has right()
    // 299, so g.right becomes 300.
    g.right = content.right() + 1;
    g.bottom = content.bottom() + 1;
    g.splitter = ClampSplitterForLayout(g.splitter, g.right, g.scrollBar);
    m_hbar->setGeometry(ToQ(g.HScroll()));
    m_vbar->setGeometry(ToQ(g.VScroll()));
    m_menuButton->setGeometry(ToQ(g.MenuButton()));
}

void CEffectWnd::resizeEvent(QResizeEvent* event) {
    CTabPanelWnd::resizeEvent(event);
    // The geometry must be set before the rows are laid out in it. EnsureSelectionVisible may
    // scroll afterwards, which is why the bars are synchronised once more at the end, and also
    // when there is no scene.
    LayoutPanel();
    if (m_model.GetScene()) {
        RecalcLayout();
        m_model.EnsureSelectionVisible();
    }
    SyncScrollBars();
}

void CEffectWnd::SetActive(bool active) {
    // The tool bar calls this on every UpdateButtons, so an unchanged state must not cost a
    // repaint.
    if (active == m_active) return;
    m_active = active;
    update();
}

void CEffectWnd::OnOptionsChanged() {
    SetTimelineShowAll(GetAppOptions().showAllElementsInTimeline);
    RecalcLayout();
}

void CEffectWnd::SyncSelectionFromStage() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    const CStageObjectList& selection = editor.GetSelection();
    CInstance* single = nullptr;
    // An instance is looked up only for exactly one selected object. For none or several the model
    // gets null and tells the cases apart by the count.
    if (selection.GetCount() == 1)
        for (CStagePos pos : selection) GetSelItemInstance(single, pos);
    m_model.SyncSelectionFromStage(selection.GetCount(), single);
}

// ---------------------------------------------------------------- painting

void CEffectWnd::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PaintAll(painter, event->rect());
}

// Areas are painted first and the marks of a running drag last, so that the marks lie on top.
// Painters are skipped when their area lies outside the clip, which keeps small updates cheap.
void CEffectWnd::PaintAll(QPainter& p, const QRect& clip) {
    const TimelineGeometry& g = m_model.geometry;
    p.setClipRect(clip);
    const QColor names = NamesBackground();
    // Each area is filled once, by its own painter where it has one.
    if (m_model.GetScene()) {
        if (ToQ(g.Grid()).intersects(clip)) PaintGrid(p);
        if (ToQ(g.Names()).intersects(clip)) PaintNames(p);
    } else {
        p.fillRect(ToQ(g.Grid()).intersected(clip), names);
        p.fillRect(ToQ(g.Names()).intersected(clip), names);
    }
    p.fillRect(ToQ(g.MenuButton()).intersected(clip), names);
    p.fillRect(QRect(g.right - g.scrollBar, g.bottom - g.scrollBar, g.scrollBar, g.scrollBar).intersected(clip), names);
    if (ToQ(g.NamesRuler()).intersects(clip)) {
        p.fillRect(ToQ(g.NamesRuler()), names);
        p.setPen(kGridLine);
        const int y = g.top + g.rulerHeight - 1;
        p.drawLine(0, y, g.splitter - 4, y);
        // The two 16-pixel headings use the same offsets, 33 and 16 from the right, as the marks
        // in PaintNames, so they stand above their columns. A splitter at 150 gives r = 147 and
        // headings from x 114 and x 131.
        const int r = g.splitter - 3;
        DrawIcon(p, QRect(r - 33, g.top, 16, g.rulerHeight), m_rulerMarks[0]);
        DrawIcon(p, QRect(r - 16, g.top, 16, g.rulerHeight), m_rulerMarks[1]);
    }
    if (ToQ(g.FrameRuler()).intersects(clip)) PaintFrameRuler(p);
    PaintBottomStrip(p);
    if (ToQ(g.SplitterBand()).intersects(clip)) {
        const QRect band = ToQ(g.SplitterBand());
        p.fillRect(band, names);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(band.left(), band.top(), band.left(), band.bottom());
        p.drawLine(band.right(), band.top(), band.right(), band.bottom());
    }
    // The drags' drawn state: the moving splitter band and insertion marks.
    if (m_tracker == Tracker::kSplitter && m_splitterBand >= 0) {
        // XOR with white inverts what lies below, so the band shows on light and dark parts alike.
        // The mode is set back at once because the marks below use the same painter.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(m_splitterBand - 3, g.top, 6, g.bottom - g.top), Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_tracker == Tracker::kEffectOrder && m_model.EffectMarkShown()) {
        const TimelineRect cell = g.NameRow(m_model.GetEffectInsertRow());
        p.setPen(palette().color(QPalette::Highlight));
        p.drawLine(cell.left + 3, cell.top, cell.right - 3, cell.top);
        p.drawLine(cell.left + 3, cell.top + 1, cell.right - 3, cell.top + 1);
    }
    if (m_tracker == Tracker::kObjectOrder && m_model.GetObjectMarkPlacement() != 0) {
        const TimelineRect r = m_model.GetObjectMarkRect();
        // Placement 1 marks the top edge of the target, another non-zero value its bottom edge.
        // The mark is two pixels high, which is why the lower one starts at bottom - 3.
        const int y = m_model.GetObjectMarkPlacement() == 1 ? r.top : r.bottom - 3;
        p.setPen(palette().color(QPalette::Highlight));
        p.drawLine(r.left + 3, y, r.right - 3, y);
        p.drawLine(r.left + 3, y + 1, r.right - 3, y + 1);
    }
}

void CEffectWnd::PaintBottomStrip(QPainter& p) {
    const TimelineGeometry& g = m_model.geometry;
    // Under the names column and under the grid (where the frame scroll bar
    // covers it): the names background with a sunken edge along the top,
    // one line of the button shadow.
    const QRect strips[2] = {ToQ(g.BottomStrip()), ToQ(g.HScroll())};
    for (const QRect& strip : strips) {
        if (strip.isEmpty()) continue;
        p.fillRect(strip, NamesBackground());
        p.fillRect(QRect(strip.left(), strip.top(), strip.width(), 1), palette().color(QPalette::Dark));
    }
}

void CEffectWnd::PaintFrameRuler(QPainter& p) {
    const TimelineGeometry& g = m_model.geometry;
    const QRect ruler = ToQ(g.FrameRuler());
    if (ruler.isEmpty()) return;
    // The ruler changes only as the frames scroll or the window resizes:
    // composed once for a position and size, then copied.
    const QColor background = NamesBackground();
    // The ruler is composed in device pixels so it stays sharp on scaled screens. The key holds
    // whole numbers, so a ratio of 1.25 enters it as 1250.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString key = NumbersKey(std::array<qint64, 7>{g.hpos, g.frameWidth, ruler.left(), ruler.width(),
                                                          ruler.height(), background.rgb(),
                                                          static_cast<qint64>(ratio * 1000)});
    if (key != m_rulerKey || m_ruler.isNull()) {
        m_rulerKey = key;
        QImage image(ruler.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        QPainter rp(&image);
        // Shifts the image's origin so that ComposeFrameRuler can work in window coordinates.
        rp.translate(-ruler.topLeft());
        ComposeFrameRuler(rp, ruler, background);
        // The painter must let go of the image before it is converted.
        rp.end();
        m_ruler = QPixmap::fromImage(image);
    }
    p.drawPixmap(ruler.topLeft(), m_ruler);
}

void CEffectWnd::ComposeFrameRuler(QPainter& p, const QRect& ruler, const QColor& background) {
    const TimelineGeometry& g = m_model.geometry;
    p.save();
    p.setClipRect(ruler, Qt::IntersectClip);
    p.fillRect(ruler, background);
    p.setPen(kGridLine);
    p.drawLine(ruler.left(), g.top + g.rulerHeight - 1, ruler.right(), g.top + g.rulerHeight - 1);
    p.setFont(m_rulerFont);
    p.setPen(Qt::black);
    const int columns = g.VisibleFrameCount();
    // A member used again for each ruler, which saves allocating the list anew.
    m_lines.clear();
    for (int k = 1; k < columns; ++k) {
        const int x = g.GridLeft() + k * g.frameWidth;
        m_lines.append(QLine(x, g.top + g.rulerHeight - 5, x, g.top + g.rulerHeight - 3));
    }
    p.drawLines(m_lines);
    for (int k = 0; k < columns; ++k) {
        // Frames are numbered from 1, columns from 0. Scrolled to hpos 7, column 2 is frame 7 + 2
        // + 1 = 10 and gets a number, as frame 1 and the multiples of 5 do.
        const int n = g.hpos + k + 1;
        if (n != 1 && n % 5 != 0) continue;
        const QStaticText& number = StaticText(QString::number(n), -1, m_rulerFont);
        const int x = g.GridLeft() + k * g.frameWidth + g.frameWidth / 2 - static_cast<int>(number.size().width()) / 2;
        p.drawStaticText(x, g.top + 2, number);
    }
    p.restore();
}

void CEffectWnd::DrawStretchBar(QPainter& p, int x, int y, int width, int height, const QPixmap& bitmap, bool alpha,
                                int cap) {
    if (bitmap.isNull() || width <= 0 || height <= 0) return;
    // Bars of one size look alike: the composed bar is kept and copied, so
    // a paint costs one blit per bar. Very long bars are drawn in place.
    if (width > 2048) {
        ComposeStretchBar(p, x, y, width, height, bitmap, alpha, cap);
        return;
    }
    // The frame width belongs in the key although the bar's width is there already, because
    // ComposeStretchBar derives the width of the end pieces from it.
    const QString key = NumbersKey(std::array<qint64, 6>{bitmap.cacheKey(), width, height, alpha ? 1 : 0, cap,
                                                          m_model.geometry.frameWidth});
    auto found = m_barCache.find(key);
    if (found == m_barCache.end()) {
        // Emptying the whole cache is a plain way to bound it; bars still in view are composed
        // again on their next paint.
        if (m_barCache.size() > 512) m_barCache.clear();
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ComposeStretchBar(painter, 0, 0, width, height, bitmap, alpha, cap);
        painter.end();
        found = m_barCache.insert(key, QPixmap::fromImage(image));
    }
    p.drawPixmap(x, y, found.value());
}

void CEffectWnd::ComposeStretchBar(QPainter& p, int x, int y, int width, int height, const QPixmap& bitmap, bool alpha,
                                   int cap) {
    // Width of each end piece: half a frame, but at least cap. With frames of 10 pixels, cap 4 and
    // a bitmap 150 wide, d is 5 and the middle m is 142 columns. A bar of 1500 leaves 1490 between
    // its ends, filled by a tile of 1420 and one of 70 taken from 7 source columns.
    const int d = std::max(m_model.geometry.frameWidth / 2, cap);
    const int sw = bitmap.width(), sh = bitmap.height();
    p.save();
    // Used for the small bars in a collapsed row, so that overlapping ones show through each
    // other.
    if (alpha) p.setOpacity(160.0 / 255.0);
    p.drawPixmap(QRect(x, y, d, height), bitmap, QRect(0, 0, cap, sh));
    p.drawPixmap(QRect(x + width - d, y, d, height), bitmap, QRect(sw - cap, 0, cap, sh));
    // The middle columns stretched ten times over, tile after tile; the
    // last tile is cut to what remains.
    const int m = sw - 2 * cap;
    int remaining = width - 2 * d;
    // The test of m ends the loop for a bitmap no wider than its two ends, where each tile would
    // be zero wide and remaining would not shrink. A bar no longer than 2 * d has no middle at
    // all.
    for (int tx = x + d; remaining > 0 && m > 0; tx += 10 * m) {
        const int tile = std::min(10 * m, remaining);
        // A last tile under 10 pixels would divide down to no source column, hence at least one.
        p.drawPixmap(QRect(tx, y, tile, height), bitmap, QRect(cap, 0, std::max(1, tile / 10), sh));
        remaining -= tile;
    }
    p.restore();
}

void CEffectWnd::DrawBarLabel(QPainter& p, const QString& text, QColor color, const QRect& rect) {
    if (rect.width() <= 0 || rect.width() > 2048) return;
    const QString key = NumbersKey(std::array<qint64, 2>{color.rgb(), rect.width()}, text);
    auto found = m_labelCache.find(key);
    if (found == m_labelCache.end()) {
        if (m_labelCache.size() > 1024) m_labelCache.clear();
        // Only the text's own box is kept, so copying it blends no more
        // than the letters need.
        const QStaticText& label = StaticText(text, rect.width(), p.font());
        // An empty text measures zero, and a painter cannot work on an image without pixels.
        const QSize size = label.size().toSize().expandedTo(QSize(1, 1));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter lp(&image);
        lp.setFont(p.font());
        lp.setPen(color);
        lp.drawStaticText(QPointF(0, 0), label);
        lp.end();
        found = m_labelCache.insert(key, QPixmap::fromImage(image));
    }
    const QPixmap& pixmap = found.value();
    // The pixmap is only as large as the elided text, so it is centred in the bar here and not
    // when composed.
    p.drawPixmap(rect.left() + (rect.width() - pixmap.width()) / 2, rect.top() + (rect.height() - pixmap.height()) / 2,
                 pixmap);
}

void CEffectWnd::DrawIcon(QPainter& p, const QRect& rect, const QImage& picture) {
    if (picture.isNull()) return;
    // The picture keeps its own size; one larger than the cell sticks out evenly on both sides
    // instead of being scaled.
    p.drawImage(QPoint(rect.left() + (rect.width() - picture.width()) / 2,
                       rect.top() + (rect.height() - picture.height()) / 2),
                picture);
}

void CEffectWnd::DrawGlyph(QPainter& p, const QRect& rect, const QString& glyph) {
    const QStaticText& text = StaticText(glyph, -1, p.font());
    const QSizeF size = text.size();
    p.drawStaticText(QPointF(rect.left() + (rect.width() - size.width()) / 2, rect.top() + (rect.height() - size.height()) / 2),
                     text);
}

// Returns the laid-out text for a width and font, elided on the right to fit; a negative width
// means no limit. The reference points into m_texts, and a later call may insert into or empty
// that cache, so finish with it before asking for the next text.
const QStaticText& CEffectWnd::StaticText(const QString& text, int width, const QFont& font) {
    // The font's key is long to make: it is made again only when the font
    // differs from the last one asked for.
    if (font != m_textFont || m_textFontKey.isEmpty()) {
        m_textFont = font;
        m_textFontKey = font.key();
    }
    const QString key = QString::number(width) + QLatin1Char('|') + m_textFontKey + QLatin1Char('|') + text;
    auto found = m_texts.find(key);
    if (found != m_texts.end()) return found.value();
    // Only what is in view gets here, so the cache stays small; it is
    // emptied when it grows past a few screens of texts.
    if (m_texts.size() > 2000) m_texts.clear();
    const QString shown = width < 0 ? text : QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
    QStaticText label(shown);
    // Otherwise Qt may take a name that contains tags for rich text and hide part of it.
    label.setTextFormat(Qt::PlainText);
    // Does the layout now, for this font. Callers pass the font their painter has, because drawing
    // with another one would lay the text out again.
    label.prepare(QTransform(), font);
    return m_texts.insert(key, label).value();
}

void CEffectWnd::PaintGrid(QPainter& p) {
    const TimelineGeometry& g = m_model.geometry;
    const QRect grid = ToQ(g.Grid());
    const CTimelineRows rows = m_model.GetRows();
    const int total = rows.GetTotalRowCount();
    p.save();
    p.setClipRect(grid, Qt::IntersectClip);
    const int cols = g.VisibleFrameCount();
    const int gridTop = g.GridTop();
    // Height in pixels of the rows below the scroll position, cut to the grid: 10 rows of 18
    // pixels scrolled by 3 use 7 * 18 = 126.
    const int used = std::min(g.rowHeight * std::max(0, total - g.vpos), grid.height());
    const int sceneFrames = m_model.GetScene()->GetFrameCount(false);
    // Visible columns that still belong to the scene. With 40 frames, hpos 30 and 25 columns that
    // is 10; scrolled past the end it is 0 and the whole strip takes the colours used beyond the
    // scene.
    const int inScene = std::clamp(sceneFrames - g.hpos, 0, cols);
    // Every row shows the same columns: one row's strip (backgrounds,
    // fifth-frame tints, column lines and its top line) is made once and
    // tiled down the rows, so the cost follows the columns, not the rows.
    // It is kept repeated over a band of kBandRows pixel rows at most and
    // copied band after band: the raster engine hands a taller copy to its
    // thread pool in parts, and the hand-over costs more than the copy.
    const QString stripKey = NumbersKey(std::array<qint64, 5>{g.hpos, g.frameWidth, inScene, grid.width(), g.rowHeight});
    if (stripKey != m_stripKey) {
        m_stripKey = stripKey;
        // Whole rows only, or the pattern would break where two bands meet: rows of 18 pixels give
        // 64 / 18 = 3 and a band of 54. A row higher than 64 still gets a band of one.
        const int bandRows = g.rowHeight * std::max(1, kBandRows / std::max(1, g.rowHeight));
        QImage strip(std::max(1, grid.width()), std::max(1, bandRows), QImage::Format_RGB32);
        QPainter sp(&strip);
        const int sceneWidth = inScene * g.frameWidth;
        sp.fillRect(QRect(0, 0, sceneWidth, g.rowHeight), kSceneFrames);
        sp.fillRect(QRect(sceneWidth, 0, strip.width() - sceneWidth, g.rowHeight), kGridBase);
        for (int i = 0; i < cols; ++i) {
            const int x = i * g.frameWidth;
            // Picks the frames the ruler numbers: column 2 at hpos 7 gives 9 % 5 = 4 and is frame
            // 10.
            if ((i + g.hpos) % 5 == 4)
                sp.fillRect(QRect(x + 1, 0, g.frameWidth - 1, g.rowHeight), i < inScene ? kFifthInScene : kFifthBeyond);
            sp.fillRect(QRect(x, 0, 1, g.rowHeight), kGridLine);
        }
        sp.fillRect(QRect(0, 0, strip.width(), 1), kGridLine);
        sp.end();
        // The first row's pixels down the band.
        const std::size_t rowBytes = static_cast<std::size_t>(strip.bytesPerLine()) * g.rowHeight;
        // Lines of the image lie one after another in memory, so a finished row can be copied as
        // one block of rowHeight lines.
        for (int y = g.rowHeight; y + g.rowHeight <= strip.height(); y += g.rowHeight)
            std::memcpy(strip.scanLine(y), strip.constScanLine(0), rowBytes);
        m_strip = QPixmap::fromImage(strip);
    }
    // The strip is made at least one pixel high, so the loop always advances. The last band is cut
    // to the rows that remain.
    for (int y = 0; y < used; y += m_strip.height()) {
        const int rows = std::min(m_strip.height(), used - y);
        p.drawPixmap(QRect(grid.left(), gridTop + y, grid.width(), rows), m_strip, QRect(0, 0, grid.width(), rows));
    }
    // The line under the last row, then the area below it.
    if (used < grid.height()) {
        p.fillRect(QRect(grid.left(), gridTop + used, grid.width(), 1), kGridLine);
        p.fillRect(QRect(grid.left(), gridTop + used + 1, grid.width(), grid.bottom() - gridTop - used), kBelowRows);
    }

    const TimelineSelection& sel = m_model.GetSelection();
    const bool labels = GetAppOptions().showTimelineObjectName;
    const int last = g.LastVisibleRow(total);
    const CSceneBase* scene = m_model.GetScene();
    auto barX = [&](FrameSpan span) { return g.FrameX(span.start); };
    // Starts at the scrolled row and stops after the last visible one, so the cost follows the
    // window's height and not the number of rows. GetRowAt and GetNextRow give an absent row at
    // the end.
    for (TimelineRow row = rows.GetRowAt(g.vpos); !row.IsAbsent() && row.index <= last; row = rows.GetNextRow(row)) {
        const int top = g.RowTop(row.index);
        switch (row.kind) {
        case TimelineRowKind::kSoundHeader: {
            const FrameSpan span = m_model.GetSoundsBarSpan();
            const bool selected = sel.kind == TimelineSelectionKind::kSoundRow;
            const bool expanded = scene->soundsExpanded != 0;
            // A negative start means there is nothing to span, so no summary bar is drawn.
            if (span.start >= 0)
                DrawStretchBar(p, barX(span), top, span.length * g.frameWidth, expanded ? g.rowHeight : 7,
                               m_bars[expanded ? 0 : 1][selected], false, 4);
            // A collapsed header shows a 7-pixel summary with the sounds as thin bars below it.
            // When expanded, the sounds have rows of their own and the summary takes the full
            // height. Instance rows with their effects follow the same scheme.
            if (!expanded)
                for (const auto& sound : scene->sounds) {
                    const FrameSpan s = m_model.SoundSpanShown(sound.get());
                    const bool on = selected || (sel.kind == TimelineSelectionKind::kSceneSound && sel.sound == sound.get());
                    DrawStretchBar(p, barX(s), top + 7, s.length * g.frameWidth, g.rowHeight - 9, m_bars[5][on], true, 8);
                }
            break;
        }
        case TimelineRowKind::kSound: {
            const FrameSpan s = m_model.SoundSpanShown(row.sound);
            const bool on = sel.kind == TimelineSelectionKind::kSoundRow ||
                            (sel.kind == TimelineSelectionKind::kSceneSound && sel.sound == row.sound);
            const int width = s.length * g.frameWidth;
            DrawStretchBar(p, barX(s), top + 1, width, g.rowHeight - 2, m_bars[4][on], false, 8);
            if (labels)
                DrawBarLabel(p, QString::fromStdString(SoundName(*row.sound)), on ? kSelectedBarLabel : kBarLabel,
                             QRect(barX(s) + 8, top, width - 16, g.rowHeight));
            break;
        }
        case TimelineRowKind::kInstance: {
            const FrameSpan span = m_model.GetObjectBarSpan(row.instance);
            const bool selected = sel.kind == TimelineSelectionKind::kInstanceRow && sel.instance == row.instance;
            const bool expanded = row.instance->expanded != 0;
            if (span.start >= 0)
                DrawStretchBar(p, barX(span), top, span.length * g.frameWidth, expanded ? g.rowHeight : 7,
                               m_bars[expanded ? 0 : 1][selected], false, 4);
            if (!expanded)
                for (const auto& effect : row.instance->effects) {
                    const FrameSpan s = m_model.EffectSpanShown(row.instance, effect.get());
                    const bool on = selected || (sel.kind == TimelineSelectionKind::kEffect &&
                                                 sel.instance == row.instance && sel.effect == effect.get());
                    DrawStretchBar(p, barX(s), top + 7, s.length * g.frameWidth, g.rowHeight - 9, m_bars[3][on], true, 4);
                }
            break;
        }
        case TimelineRowKind::kEffect: {
            const FrameSpan s = m_model.EffectSpanShown(row.instance, row.effect);
            // Selecting an object's row lights up its effects too, while selecting one effect
            // lights only that one.
            const bool on = (sel.kind == TimelineSelectionKind::kInstanceRow && sel.instance == row.instance) ||
                            (sel.kind == TimelineSelectionKind::kEffect && sel.effect == row.effect);
            const int width = s.length * g.frameWidth;
            DrawStretchBar(p, barX(s), top + 1, width, g.rowHeight - 2, m_bars[2][on], false, 4);
            // An effect of a single frame gets no label, since its bar is just frameWidth wide.
            // Longer ones lose 5 pixels on each side to the rounded ends.
            if (labels && width > g.frameWidth + 5)
                DrawBarLabel(p, QString::fromStdString(row.effect->GetName()), on ? kSelectedBarLabel : kBarLabel,
                             QRect(barX(s) + 5, top, width - 10, g.rowHeight));
            break;
        }
        case TimelineRowKind::kNone:
            break;
        }
    }
    // Without rows the grid carries a hint text, unless the inset of one cell on each side leaves
    // no room for it.
    if (total == 0) {
        const QRect hint = grid.adjusted(g.frameWidth, g.rowHeight, -g.frameWidth, -g.rowHeight);
        if (!hint.isEmpty()) {
            p.setPen(Qt::black);
            p.drawText(hint, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(LoadStringId(8069)));
        }
    }
    p.restore();
}

void CEffectWnd::PaintNames(QPainter& p) {
    const TimelineGeometry& g = m_model.geometry;
    const QRect names = ToQ(g.Names());
    p.save();
    p.setClipRect(names, Qt::IntersectClip);
    p.fillRect(names, NamesBackground());
    const CTimelineRows rows = m_model.GetRows();
    const TimelineSelection& sel = m_model.GetSelection();
    const int last = g.LastVisibleRow(rows.GetTotalRowCount());
    const CSceneBase* scene = m_model.GetScene();
    // The switch only collects what the cell shows; drawing follows below, and only when the cell
    // is not in the cache. PaintGrid walks the same rows, which keeps names and bars level.
    for (TimelineRow row = rows.GetRowAt(g.vpos); !row.IsAbsent() && row.index <= last; row = rows.GetNextRow(row)) {
        const QRect cell = ToQ(g.NameRow(row.index));
        bool selected = false;
        QColor background = kCell;
        QString text;
        int textLeft = cell.left() + 16;
        int textRight = cell.right();
        // The expand icon at the left edge (-1 none), then a second picture
        // at iconX with a name naming it for the cache.
        int expand = -1;
        const QImage* picture = nullptr;
        int iconX = 16;
        QString pictureKey;
        switch (row.kind) {
        case TimelineRowKind::kSoundHeader:
            selected = sel.kind == TimelineSelectionKind::kSoundRow;
            background = selected ? kSelectedHeader : kCell;
            expand = scene->soundsExpanded ? 1 : 0;
            picture = &m_soundHeader;
            pictureKey = QStringLiteral("h");
            text = QString::fromStdString(LoadStringId(8017));
            textLeft = cell.left() + 16 + m_soundHeader.width() + 2;
            break;
        case TimelineRowKind::kSound: {
            selected = sel.kind == TimelineSelectionKind::kSoundRow ||
                       (sel.kind == TimelineSelectionKind::kSceneSound && sel.sound == row.sound);
            background = selected ? kSelectedRow : kCell;
            // A missing sound info makes the cast give null, and the row then takes picture 2 like
            // any sound that is not MP3.
            const auto* element = dynamic_cast<const CSoundElement*>(
                row.sound->soundInfo ? row.sound->soundInfo->sound : nullptr);
            const int type = element && element->soundFormat == kSoundMp3 ? 1 : 2;
            iconX = 16 + m_soundHeader.width();
            picture = &m_soundIcons[type];
            pictureKey = QStringLiteral("s%1").arg(type);
            text = QString::fromStdString(SoundName(*row.sound));
            textLeft = cell.left() + iconX + 16 + 2;
            break;
        }
        case TimelineRowKind::kInstance: {
            selected = sel.kind == TimelineSelectionKind::kInstanceRow && sel.instance == row.instance;
            background = selected ? kSelectedHeader : kCell;
            // An object without effects has nothing to open, so it keeps -1 and gets no expand
            // icon.
            if (!row.instance->effects.empty()) expand = row.instance->expanded ? 1 : 0;
            const TimelineElementLook look = TimelineElementLookOf(*row.instance);
            picture = &m_typeIcons[look.icon];
            pictureKey = QStringLiteral("t%1").arg(look.icon);
            text = QString::fromStdString(row.instance->name.empty() ? LoadStringId(look.defaultName)
                                                                      : row.instance->name);
            textLeft = cell.left() + 32;
            // Keeps 34 pixels free on the right, because the first of the two marks begins 33
            // pixels from the edge.
            textRight = cell.right() + 1 - 34;
            break;
        }
        case TimelineRowKind::kEffect: {
            selected = (sel.kind == TimelineSelectionKind::kInstanceRow && sel.instance == row.instance) ||
                       (sel.kind == TimelineSelectionKind::kEffect && sel.effect == row.effect);
            background = selected ? kSelectedRow : kCell;
            iconX = 32;
            picture = &EffectIcon(*row.effect);
            // The picture enters the key by name. Effects that are not installed share one picture
            // and therefore the name "e-".
            pictureKey = row.effect->installed ? QStringLiteral("e%1").arg(row.effect->installed->imageIndex)
                                               : QStringLiteral("e-");
            text = QString::fromStdString(row.effect->GetName());
            textLeft = cell.left() + 32 + 16 + 2;
            break;
        }
        case TimelineRowKind::kNone:
            break;
        }
        // A cell looks as its texts, marks and colours say: composed once,
        // then copied while it looks the same.
        const int flags = row.kind == TimelineRowKind::kInstance
                              ? (row.instance->visible ? 1 : 0) + (row.instance->locked ? 2 : 0)
                              : -1;
        // flags is 1 for visible plus 2 for locked on an object row, so 3 means both, and -1 on
        // other rows. The length of pictureKey keeps it apart from the text: icon 1 with the name
        // "2x" and icon 12 with the name "x" both join to "t12x".
        const QString key = NumbersKey(std::array<qint64, 9>{static_cast<int>(row.kind), background.rgb(), selected ? 1 : 0,
                                                             cell.width(), textLeft - cell.left(),
                                                             textRight - cell.left(), flags, expand, pictureKey.size()},
                                       pictureKey + text);
        auto found = m_cellCache.find(key);
        if (found == m_cellCache.end()) {
            if (m_cellCache.size() > 1024) m_cellCache.clear();
            QImage image(cell.size(), QImage::Format_RGB32);
            QPainter cp(&image);
            // A new image painter starts with a default font; the window's font makes the text fit
            // the width it was elided for.
            cp.setFont(p.font());
            const QRect local(0, 0, cell.width(), cell.height());
            const int left = textLeft - cell.left(), right = textRight - cell.left();
            cp.fillRect(local, background);
            cp.setPen(selected ? Qt::white : Qt::black);
            if (expand >= 0) DrawIcon(cp, QRect(0, 0, 16, local.height()), m_expandIcons[expand]);
            if (picture)
                DrawIcon(cp, QRect(iconX, 0, std::max(16, picture->width()), local.height()), *picture);
            const QRect textRect(left, 0, std::max(0, right - left), local.height());
            if (textRect.width() > 0) {
                const QStaticText& label = StaticText(text, textRect.width(), cp.font());
                cp.drawStaticText(QPointF(textRect.left(), (textRect.height() - label.size().height()) / 2), label);
            }
            // Either both marks are drawn or neither, so a picture that failed to load leaves no
            // half-filled pair.
            if (row.kind == TimelineRowKind::kInstance && !m_marks[0].isNull() && !m_marks[1].isNull()) {
                // Each mark stretched to 16 pixels by the row height.
                const int r = local.width();
                cp.drawImage(QRect(r - 33, 0, 16, local.height()), m_marks[row.instance->visible ? 1 : 0]);
                cp.drawImage(QRect(r - 16, 0, 16, local.height()), m_marks[row.instance->locked ? 1 : 0]);
            } else if (row.kind == TimelineRowKind::kSound || row.kind == TimelineRowKind::kEffect) {
                cp.setPen(kRowLine);
                cp.drawLine(iconX, local.height() - 1, local.width() - 1, local.height() - 1);
            }
            cp.end();
            found = m_cellCache.insert(key, QPixmap::fromImage(image));
        }
        p.drawPixmap(cell.topLeft(), found.value());
    }
    p.restore();
}

// ------------------------------------------------------------ mouse and keys

void CEffectWnd::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    SetActive(true);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // A right press selects only in the names column.
        const PressTarget target = m_model.ClassifyLeftPress(pos.x(), pos.y());
        // Only the selection changes here; the menu itself is built in contextMenuEvent. A right
        // press in the grid leaves the selection alone and just announces the press.
        if (!target.inGrid) {
            if (target.action == PressAction::kEffectOrder) m_model.SelectEffect(target.instance, target.effect);
            if (target.action == PressAction::kSelectSound) m_model.SelectSceneSound(target.sound);
            if (target.action == PressAction::kSelectSoundRow || target.action == PressAction::kToggleSounds)
                m_model.SelectSoundRow();
        } else {
            HandleGridPressDone();
        }
        return;
    }
    if (event->button() != Qt::LeftButton || m_tracker != Tracker::kNone) return;
    m_lastPos = pos;
    // Tested before the model is asked, so that the band between names and grid wins over the
    // cells beside it.
    if (ToQ(m_model.geometry.SplitterBand()).contains(pos)) {
        m_tracker = Tracker::kSplitter;
        m_splitterBand = m_model.geometry.splitter;
        // Moves and the release must arrive even when the pointer leaves the window.
        // FinishTracking gives the mouse back.
        grabMouse();
        update();
        return;
    }
    const PressTarget target = m_model.ClassifyLeftPress(pos.x(), pos.y());
    switch (target.action) {
    case PressAction::kToggleSounds:
        m_model.SelectSoundRow();
        m_model.ExpandSounds(!m_model.GetScene()->soundsExpanded);
        // Opening or closing rows changes their number, and with it the range of the row bar.
        SyncScrollBars();
        break;
    case PressAction::kSelectSoundRow:
        m_model.SelectSoundRow();
        break;
    case PressAction::kSelectSound:
        m_model.SelectSceneSound(target.sound);
        break;
    case PressAction::kToggleObject:
        m_model.ExpandObject(target.instance, !target.instance->expanded);
        SyncScrollBars();
        break;
    case PressAction::kLockObject:
        // The lock command is given only the new state and no object, so the object has to be
        // selected before it runs. The show command names its instance and does not need that
        // order.
        m_model.SelectObject(target.instance);
        m_model.Execute(std::make_unique<CLockCommand>(!target.instance->locked));
        break;
    case PressAction::kShowObject:
        m_model.Execute(std::make_unique<CShowInstanceCommand>(target.instance, !target.instance->visible));
        m_model.SelectObject(target.instance);
        break;
    case PressAction::kObjectOrder:
        m_model.SelectObject(target.instance);
        if (m_model.BeginObjectOrder(target.row)) m_tracker = Tracker::kObjectOrder;
        break;
    case PressAction::kEffectOrder:
        m_model.SelectEffect(target.instance, target.effect);
        if (m_model.BeginEffectOrder(m_model.GetRows().FindEffectRow(target.instance, target.effect)))
            m_tracker = Tracker::kEffectOrder;
        break;
    case PressAction::kDragObject:
        if (m_model.BeginBarDrag(BarDragKind::kObject, target, pos.x(), pos.y())) m_tracker = Tracker::kBar;
        break;
    case PressAction::kDragEffect:
        if (m_model.BeginBarDrag(BarDragKind::kEffect, target, pos.x(), pos.y())) m_tracker = Tracker::kBar;
        break;
    case PressAction::kDragAllSounds:
        if (m_model.BeginBarDrag(BarDragKind::kAllSounds, target, pos.x(), pos.y())) m_tracker = Tracker::kBar;
        break;
    case PressAction::kDragSound:
        if (m_model.BeginBarDrag(BarDragKind::kSound, target, pos.x(), pos.y())) m_tracker = Tracker::kBar;
        break;
    case PressAction::kNone:
        break;
    }
    if (m_tracker == Tracker::kBar) setCursor(Qt::SizeHorCursor);
    // A press that started no bar drag is finished already and is announced now. For a bar drag
    // FinishTracking does this after the release.
    if (target.inGrid && m_tracker == Tracker::kNone) HandleGridPressDone();
}

// Tells the other listeners that the current scene was touched. m_syncing is up only while Fire
// runs and keeps this window's own listener from reacting. The signal may not be registered, hence
// the null test.
void CEffectWnd::HandleGridPressDone() {
    m_syncing = true;
    if (CSignal* signal = CSignalRegistry::Instance()->Find("ModifyCurrentScene2")) signal->Fire(0);
    m_syncing = false;
}

void CEffectWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    SetActive(true);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    if (ToQ(m_model.geometry.SplitterBand()).contains(pos)) return;
    const PressTarget target = m_model.ClassifyLeftPress(pos.x(), pos.y());
    if (target.row.IsAbsent()) return;
    if (!target.inGrid) {
        switch (target.row.kind) {
        case TimelineRowKind::kInstance:
            // On an object's row only the part that can be dragged opens the settings; its expand
            // icon and marks do not, and neither does a locked object.
            if (target.action != PressAction::kObjectOrder || target.instance->locked) return;
            break;
        case TimelineRowKind::kEffect:
            m_model.SelectEffect(target.instance, target.effect);
            if (target.instance->locked) return;
            break;
        case TimelineRowKind::kSound:
            m_model.SelectSceneSound(target.sound);
            break;
        case TimelineRowKind::kSoundHeader:
            // The header stands for the sounds as a group and has no sheet of its own, so it is
            // only selected.
            m_model.SelectSoundRow();
            return;
        case TimelineRowKind::kNone:
            return;
        }
    } else if (target.instance && target.instance->locked) {
        return;
    }
    // Works on the model's selection and takes no target, which is why effect and sound rows were
    // selected above.
    OnTimeLineConfig();
}

void CEffectWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_lastPos = pos;
    switch (m_tracker) {
    case Tracker::kBar:
        m_model.DragMove(pos.x());
        if (m_model.GetAutoScroll() != AutoScroll::kNone) {
            // The timer goes on scrolling while the pointer rests at the edge. It is started only
            // when idle, because a restart on each move would keep putting off the next tick. Bars
            // scroll every 15 ms, an effect's reordering every 200 ms, since it steps by whole
            // rows.
            if (!m_timer.isActive()) m_timer.start(15);
        } else {
            m_timer.stop();
        }
        SyncScrollBars();
        return;
    case Tracker::kEffectOrder:
        // The order of the two calls matters: EffectOrderMove updates the mark that
        // EffectMarkShown then reports.
        setCursor(m_model.EffectOrderMove(pos.y()) && m_model.EffectMarkShown() ? Qt::DragMoveCursor
                                                                                 : Qt::ForbiddenCursor);
        if (m_model.GetAutoScroll() != AutoScroll::kNone) {
            if (!m_timer.isActive()) m_timer.start(200);
        } else {
            m_timer.stop();
        }
        update();
        return;
    case Tracker::kObjectOrder:
        m_model.ObjectOrderMove(pos.y());
        setCursor(m_model.GetObjectMarkPlacement() ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        SyncScrollBars();
        update();
        return;
    case Tracker::kSplitter:
        // Only the drawn band follows the mouse. The geometry keeps the old position until the
        // release, so cancelling needs no undoing.
        m_splitterBand = ClampSplitterForDrag(pos.x(), m_model.geometry.right, m_model.geometry.scrollBar);
        update();
        return;
    case Tracker::kNone:
        break;
    }
    UpdateCursor(pos);
    UpdateTooltip(pos);
}

void CEffectWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    switch (m_tracker) {
    case Tracker::kBar:
        // The argument is evaluated first, so the model ends its drag while m_tracker still names
        // it. What comes back is the change as a command, and FinishTracking accepts null for no
        // change.
        FinishTracking(m_model.EndBarDrag());
        break;
    case Tracker::kEffectOrder:
        FinishTracking(m_model.EndEffectOrder());
        break;
    case Tracker::kObjectOrder:
        FinishTracking(m_model.EndObjectOrder());
        break;
    case Tracker::kSplitter:
        // Must be read before FinishTracking, which resets m_splitterBand to -1. LayoutPanel then
        // clamps the new position and moves the scroll bars before the rows are laid out.
        m_model.geometry.splitter = m_splitterBand;
        FinishTracking(nullptr);
        LayoutPanel();
        RecalcLayout();
        break;
    case Tracker::kNone:
        break;
    }
}

// The common end of a drag, finished or cancelled. The kind is noted first because the tracker is
// cleared before the rest runs.
void CEffectWnd::FinishTracking(std::unique_ptr<CCommand> command) {
    const bool bar = m_tracker == Tracker::kBar;
    // Has to come before releaseMouse and Execute: both can bring an ungrab, focus or deactivate
    // event, and CancelTracking must then find nothing to cancel.
    m_tracker = Tracker::kNone;
    m_splitterBand = -1;
    m_timer.stop();
    releaseMouse();
    unsetCursor();
    if (command) m_model.Execute(std::move(command));
    // Follows the command, so listeners see the scene as the drag has left it.
    if (bar) HandleGridPressDone();
    update();
}

// The model takes back its drag state first, then the window's part ends without a command. A
// splitter drag has changed nothing in the model, so dropping the band is enough.
void CEffectWnd::CancelTracking() {
    if (m_tracker == Tracker::kNone) return;
    if (m_tracker == Tracker::kBar) m_model.CancelBarDrag();
    if (m_tracker == Tracker::kEffectOrder || m_tracker == Tracker::kObjectOrder) m_model.CancelReorder();
    FinishTracking(nullptr);
}

void CEffectWnd::keyPressEvent(QKeyEvent* event) {
    // During a drag any key cancels, not just Escape, and it has no other effect.
    if (m_tracker != Tracker::kNone) {
        CancelTracking();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        OnTimeLineRemove();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        // The operation numbers are 0 copy, 1 cut and 2 paste, the same as in AddClipboardItems.
        // The key counts as handled even when the operation is not available, so the base class
        // does not see it.
        if (CanEditClipboard(0)) CopyFromFocusedWindow();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (CanEditClipboard(1)) CutFromFocusedWindow();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (CanEditClipboard(2)) PasteToFocusedWindow();
        return;
    }
    CTabPanelWnd::keyPressEvent(event);
}

void CEffectWnd::focusOutEvent(QFocusEvent* event) {
    CancelTracking();
    CTabPanelWnd::focusOutEvent(event);
}

bool CEffectWnd::event(QEvent* event) {
    // Losing the mouse grab or the active window means the release may not arrive, so the drag is
    // given up. The event still goes on to the base class.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) CancelTracking();
    return CTabPanelWnd::event(event);
}

void CEffectWnd::OnTimer() {
    if (m_tracker == Tracker::kNone) {
        m_timer.stop();
        return;
    }
    if (m_model.TimerTick()) {
        SyncScrollBars();
        // After a scroll the contents have moved under a pointer that stands still, so the drag is
        // worked out again from the last position. That may scroll too, hence the second
        // SyncScrollBars.
        if (m_tracker == Tracker::kBar) m_model.DragMove(m_lastPos.x());
        if (m_tracker == Tracker::kEffectOrder) m_model.EffectOrderMove(m_lastPos.y());
        SyncScrollBars();
        update();
    }
}

void CEffectWnd::wheelEvent(QWheelEvent* event) {
    const int notches = m_wheel.Add(event->angleDelta().y());
    // When the model does not use the notches, the event goes to the base class instead of being
    // swallowed.
    if (m_model.Wheel(notches)) {
        SyncScrollBars();
        event->accept();
        return;
    }
    CTabPanelWnd::wheelEvent(event);
}

void CEffectWnd::contextMenuEvent(QContextMenuEvent* event) {
    setFocus(Qt::MouseFocusReason);
    SetActive(true);
    const QPoint pos = event->pos();
    if (ToQ(m_model.geometry.SplitterBand()).contains(pos) || !m_model.GetScene()) return;
    const PressTarget target = m_model.ClassifyLeftPress(pos.x(), pos.y());
    if (target.row.IsAbsent()) return;
    if (!target.inGrid) {
        if (target.row.kind == TimelineRowKind::kEffect) m_model.SelectEffect(target.instance, target.effect);
        if (target.row.kind == TimelineRowKind::kSound) m_model.SelectSceneSound(target.sound);
        if (target.row.kind == TimelineRowKind::kSoundHeader) m_model.SelectSoundRow();
    }
    const bool sounds = target.row.kind == TimelineRowKind::kSound || target.row.kind == TimelineRowKind::kSoundHeader;
    std::unique_ptr<QMenu> menu = MakeContextMenu(sounds);
    // Returns when the menu has closed. Its command may have removed the row's object by then, so
    // from target only inGrid is read afterwards.
    menu->exec(event->globalPos());
    if (target.inGrid) HandleGridPressDone();
}

// The first match wins: the splitter band, then the bar zones of the grid, then a filled row in
// the names column. Without a scene only the band has a cursor of its own.
void CEffectWnd::UpdateCursor(const QPoint& pos) {
    const TimelineGeometry& g = m_model.geometry;
    if (ToQ(g.SplitterBand()).contains(pos)) {
        setCursor(Qt::SplitHCursor);
        return;
    }
    if (!m_model.GetScene()) {
        unsetCursor();
        return;
    }
    const BarZone zone = m_model.GridCursorZone(pos.x(), pos.y());
    if (zone == BarZone::kMiddle) setCursor(Qt::SizeAllCursor);
    else if (zone != BarZone::kNone) setCursor(Qt::SizeHorCursor);
    else if (ToQ(g.Names()).contains(pos) && g.RowFromY(pos.y()) <= g.LastVisibleRow(m_model.GetRows().GetTotalRowCount()))
        setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

void CEffectWnd::UpdateTooltip(const QPoint& pos) {
    if (!GetAppOptions().showTimelineTips || !m_model.GetScene()) return;
    // Only the height counts, so the tip of an effect or sound appears over its whole row, name
    // and grid alike.
    const TimelineRow row = m_model.GetRows().GetRowAt(m_model.geometry.RowFromY(pos.y()));
    const void* target = row.kind == TimelineRowKind::kEffect ? static_cast<const void*>(row.effect)
                         : row.kind == TimelineRowKind::kSound ? static_cast<const void*>(row.sound)
                                                               : nullptr;
    // Setting the tip again on each move would be wasted work. The address serves only for this
    // comparison and is not followed here.
    if (target == m_tipTarget) return;
    m_tipTarget = target;
    const CMovie* movie = GetDocumentMovie();
    // Without a document movie the times in the tips are worked out at 12 frames per second.
    const double rate = movie ? movie->frameRate : 12.0;
    QString tip;
    if (row.kind == TimelineRowKind::kEffect) tip = QString::fromStdString(row.effect->GetToolTip(rate));
    if (row.kind == TimelineRowKind::kSound) tip = QString::fromStdString(row.sound->GetTipText(rate));
    setToolTip(tip);
}

// ------------------------------------------------------------------ commands

void CEffectWnd::OnTimeLineRemove() {
    // The Delete key, the tool bar and the menus all come here, and the first two do not ask
    // beforehand.
    if (m_model.CanRemove()) m_model.Execute(m_model.MakeRemoveCommand());
}

// The selection decides what opens. The settings sheet and the sound dialogs are installed
// separately, so each is tested; for the sounds header and an empty selection nothing happens.
void CEffectWnd::OnTimeLineConfig() {
    const TimelineSelection& sel = m_model.GetSelection();
    switch (sel.kind) {
    case TimelineSelectionKind::kEffect:
        if (sel.instance && configure) configure(*sel.instance, m_model.ConfigEffect());
        break;
    case TimelineSelectionKind::kInstanceRow:
        // An object of one effect: that effect's sheet, which holds the
        // object's common page as well.
        if (sel.instance && !sel.instance->effects.empty() && configure)
            configure(*sel.instance, m_model.ConfigEffect());
        break;
    case TimelineSelectionKind::kSceneSound:
        if (sel.sound && m_soundDialogs) m_soundDialogs->ShowProperties(*sel.sound);
        break;
    default:
        break;
    }
}

void CEffectWnd::OnTimeLineReplace() {
    // A copy, unlike the reference in OnTimeLineConfig, because the dialog runs an event loop in
    // which the selection can change.
    const TimelineSelection sel = m_model.GetSelection();
    if (!m_model.CanReplace() || !sel.instance || !m_selectDialog) return;
    const CEffectList::Entry* chosen = nullptr;
    ComPtr<ITSL_Parameters> parameters;
    // Cancelling, choosing no effect or getting no parameters leaves the document untouched, since
    // no command exists yet.
    if (!m_selectDialog->Run(sel.effect->installed, sel.effect->parameters.Get(), chosen, parameters) || !chosen ||
        !parameters)
        return;
    // The object's common parameters and the effect itself change in one command, so they are
    // undone together.
    auto composite = std::make_unique<CCompositeCommand>(CReplaceEffectCommand::kType);
    ComPtr<ITSL_Parameters> common = CreateParameterSet();
    if (common && sel.instance->commonParameters) {
        // The dialog returns a single set for both. Parameters of class 2 go to the object's
        // common set, those of class 0 to the new effect.
        CopyParametersOfClass(parameters.Get(), 2, common.Get());
        composite->AppendCommand(
            std::make_unique<CSetEffectParametersCommand>(sel.instance->commonParameters.Get(), common.Get()));
    }
    ComPtr<ITSL_Parameters> own = CreateParameterSet();
    if (own) CopyParametersOfClass(parameters.Get(), 0, own.Get());
    composite->AppendCommand(std::make_unique<CReplaceEffectCommand>(sel.effect, chosen->clsid, own.Get()));
    m_model.Execute(std::move(composite));
}

void CEffectWnd::OnLock() {
    const int lock = m_model.lockState ? m_model.lockState() : 3;
    // Goes on for 4 and 6, so a mixed selection ends up fully locked. Without the callback the
    // state counts as 3, nothing selected.
    if (lock == 5 || lock == 3) return;
    m_model.Execute(std::make_unique<CLockCommand>(true));
    update();
}

void CEffectWnd::OnUnlock() {
    const int lock = m_model.lockState ? m_model.lockState() : 3;
    // The mirror of OnLock: goes on for 5 and 6, as with none locked there is nothing to undo.
    if (lock == 4 || lock == 3) return;
    m_model.Execute(std::make_unique<CLockCommand>(false));
    update();
}

void CEffectWnd::SetFrameWidth(int width) {
    // The ruler, grid strip and bar caches have the frame width in their keys, so none of them
    // needs clearing.
    m_model.geometry.frameWidth = width;
    update();
}

std::unique_ptr<QMenu> CEffectWnd::MakeZoomMenu() {
    // The menu has both a parent and a unique_ptr. That works because a child deleted first takes
    // itself off its parent's list.
    auto menu = std::make_unique<QMenu>(this);
    // Belongs to the menu and goes with it. Such a group is exclusive by default, so only one
    // width is checked.
    auto* group = new QActionGroup(menu.get());
    const struct {
        const char* text;
        int width;
    } items[] = {{"Narrow", kFrameWidthNarrow}, {"Normal", kFrameWidthNormal}, {"Wide", kFrameWidthWide}};
    for (const auto& item : items) {
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setCheckable(true);
        action->setChecked(GetFrameWidth() == item.width);
        group->addAction(action);
        const int width = item.width;
        connect(action, &QAction::triggered, this, [this, width] { SetFrameWidth(width); });
    }
    return menu;
}

// Built anew for each right click, so enabling is decided once, from the state at that moment.
// Sound rows get a shorter menu without reordering, replacing or locking.
std::unique_ptr<QMenu> CEffectWnd::MakeContextMenu(bool sounds) {
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](const char* text, bool enabled, std::function<void()> slot) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, std::move(slot));
        return action;
    };
    if (sounds) {
        add("Pla&y Sound", m_model.CanPlaySound(), [this] {
            if (m_soundDialogs && m_model.GetSelection().sound) m_soundDialogs->PlaySound(*m_model.GetSelection().sound);
        });
        menu->addSeparator();
        AddClipboardItems(*menu, false);
        add("&Remove", m_model.CanRemove(), [this] { OnTimeLineRemove(); });
        menu->addSeparator();
        add("&Sound Info...", m_model.CanConfig(), [this] { OnTimeLineConfig(); });
        return menu;
    }
    AddClipboardItems(*menu, true);
    add("&Remove", m_model.CanRemove(), [this] { OnTimeLineRemove(); });
    menu->addSeparator();
    add("Move &Up", m_model.CanMoveUp(), [this] { OnTimeLineMoveUp(); });
    add("Move Do&wn", m_model.CanMoveDown(), [this] { OnTimeLineMoveDown(); });
    menu->addSeparator();
    // The dialog is installed from outside, so without it the item stays grey even where the model
    // would allow a replacement.
    add("R&eplace...", m_model.CanReplace() && m_selectDialog, [this] { OnTimeLineReplace(); });
    add("Confi&g...", m_model.CanConfig(), [this] { OnTimeLineConfig(); });
    menu->addSeparator();
    add("Lock", m_model.CanLock(), [this] { OnLock(); });
    add("Unlock", m_model.CanUnlock(), [this] { OnUnlock(); });
    return menu;
}

void CEffectWnd::AddClipboardItems(QMenu& menu, bool ownItems) {
    // The object menu's items also ask that nothing selected is locked.
    const bool unlocked = !ownItems || (m_model.lockState && m_model.lockState() == 4);
    const struct {
        const char* text;
        int operation;
    } items[] = {{"Cu&t", 1}, {"&Copy", 0}, {"&Paste", 2}};
    for (const auto& item : items) {
        QAction* action = menu.addAction(QString::fromLatin1(item.text));
        action->setEnabled(unlocked && CanEditClipboard(item.operation));
        // Only the number is captured, because items is gone when the action is triggered.
        const int operation = item.operation;
        connect(action, &QAction::triggered, this, [operation] {
            // Asked again since the clipboard or the selection may have changed while the menu was
            // open.
            if (!CanEditClipboard(operation)) return;
            if (operation == 0) CopyFromFocusedWindow();
            if (operation == 1) CutFromFocusedWindow();
            if (operation == 2) PasteToFocusedWindow();
        });
    }
}
