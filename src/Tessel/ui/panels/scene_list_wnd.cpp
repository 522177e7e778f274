/*
 * Draws the movie's scenes as two vertical film strips, one for main and one for background
 * scenes, and puts both behind the tabs of one panel with a toolbar. A row holds a record with a
 * borrowed scene pointer and a thumbnail rendered on first paint. Menu, key, toolbar and drag
 * actions become commands run by the stage editor's command manager, and named signals then bring
 * rows, selection and thumbnails back in line with the document. Scene pointers are read only
 * after the movie's serial has been compared with the one the rows were filled from. The panel
 * turns list selections and tab changes into current-scene commands, and refreshes the toolbar
 * whenever a list emits commandDone.
 */
#include "Tessel/ui/panels/scene_list_wnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/clipboard_blocks.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/ui/controls/key_notify_edit.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

// Set by the constructors and cleared by the destructors only while they still point at the object
// being destroyed, so a successor created earlier stays registered. None of them owns its window.
CSceneListWnd* g_sceneList = nullptr;
CSceneListWnd* g_bkSceneList = nullptr;
CScenePanelWnd* g_panel = nullptr;

constexpr int kMarginLeft = 12, kMarginTop = 25, kMarginRight = 12, kMarginBottom = 25, kSpacingY = 6;
constexpr int kRenameDelayMs = 200, kScrollDelayMs = 150, kEdgeZone = 15;

// Takes the colour as 0xRRGGBB and forces full opacity. The movie's background colour in
// RenderThumbnail is split the other way round, lowest byte first, so it must not be passed here.
QColor Rgb(std::uint32_t rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

// Compares byte by byte, so a character stored in several bytes is not folded as one character.
// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Visits one kind only, so for the callers a name used by a main scene does not clash with the
// same name on a background scene.
template <typename F>
void ForEachSceneOfKind(const CMovie& movie, bool background, F f) {
    if (background)
        for (const auto& scene : movie.bkScenes) f(*scene);
    else
        for (const auto& scene : movie.scenes) f(*scene);
}

CCommandManager& Commands() { return GetStageEditor().GetCommandManager(); }

}  // namespace

// ------------------------------------------------------------ the rules

int SceneFilmMargin(int width) { return width >= 250 ? 10 : static_cast<int>(width * 0.004 * 10.0); }

// Size of one film hole, growing with the strip until it is 250 wide. A width of 100 gives 100 *
// 0.004 * 8 + 1 = 4.2, cut to 4. The added 1 keeps the result above zero for narrow strips, which
// matters because paintEvent divides by it.
int ScenePerforationSize(int width) { return width >= 250 ? 8 : static_cast<int>(width * 0.004 * 8.0 + 1.0); }

// Scales the movie's height to the available width. A 550 x 400 movie in 150 pixels gives 400 *
// 150 / 550 = 109. The product is made in 64 bits because two 32-bit factors can overflow, and the
// result is held to 1..300, so a very tall movie cannot push the other rows out of view and a row
// never collapses to nothing.
int SceneThumbnailHeight(std::int32_t movieWidth, std::int32_t movieHeight, int avail) {
    if (movieWidth <= 0 || movieHeight <= 0) return 1;
    const auto h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(movieHeight)) *
                   static_cast<std::uint32_t>(std::max(avail, 0)) / static_cast<std::uint32_t>(movieWidth);
    return static_cast<int>(std::clamp<std::uint64_t>(h, 1, 300));
}

// Takes the lowest free number, so gaps are filled: with numbers 1 and 3 in use the new scene gets
// 2. The check ignores case, as CheckSceneRename does, so a generated name would also pass as a
// rename.
std::string MakeNewSceneName(const CMovie& movie, bool background) {
    const std::string base = (background ? std::string("Aux") : std::string()) + LoadStringId(342);
    for (int n = 1;; ++n) {
        const std::string name = base + " " + std::to_string(n);
        bool used = false;
        ForEachSceneOfKind(movie, background, [&](const CSceneBase& s) { used = used || SameIgnoringCase(s.name, name); });
        if (!used) return name;
    }
}

// The start frame counts from 0 and is shown from 1: at 12 frames a second, start 24 is shown as
// frame 25 and 2.0 seconds. A rate of zero or less is replaced by 12, which keeps the divisions
// defined. The arguments must stay in the order and of the types that the format in string 341
// expects.
std::string FormatSceneTip(const CMovie& movie, const CSceneBase& scene) {
    const std::int32_t start =
        scene.IsMainScene() ? movie.GetSceneStartFrame(static_cast<const CScene*>(&scene)) : -1;
    const std::int32_t frames = scene.GetFrameCount(false);
    const double rate = movie.frameRate > 0 ? movie.frameRate : 12.0;
    return FormatText(LoadStringId(341).c_str(), scene.name.substr(0, 255), start + 1, start / rate, frames,
                      frames / rate);
}

// The scene itself is left out of the duplicate search and the last comparison is exact, so
// changing only the case of a name, such as "intro" to "Intro", counts as a rename. An empty text
// leaves the old name, and a clash is reported before anything else.
SceneRenameCheck CheckSceneRename(const CMovie& movie, const CSceneBase& scene, const std::string& text) {
    if (text.empty()) return SceneRenameCheck::kNothing;
    bool taken = false;
    ForEachSceneOfKind(movie, !scene.IsMainScene(), [&](const CSceneBase& other) {
        taken = taken || (&other != &scene && SameIgnoringCase(other.name, text));
    });
    if (taken) return SceneRenameCheck::kDuplicate;
    return text == scene.name ? SceneRenameCheck::kNothing : SceneRenameCheck::kRename;
}

// Turns a drop beside a row into the index the scene has after it was taken out of the list.
// Moving 1 before row 3 gives 3, less one for the gap left behind, so 2. Moving 3 after row 1
// gives 2 unchanged. A drop on either side of the scene itself would change nothing and gives -1.
int SceneMoveTarget(int from, int item, bool before) {
    int target = before ? item : item + 1;
    if (target == from || target == from + 1) return -1;
    if (target > from) --target;
    return target;
}

// ------------------------------------------------------------ the lists

struct CSceneListWnd::Record {
    // Borrowed from the movie and not cleared when the movie goes away. Read it through GetScene,
    // or after HoldsDocumentScenes, as DrawItem does.
    CSceneBase* scene = nullptr;
    // A null image means the picture must be rendered again. Dropping it is how the notification
    // handlers mark a row as out of date.
    QImage thumbnail;
};

CSceneListWnd* GetSceneListWnd() { return g_sceneList; }
// The cast holds only if every list built with the background flag is a CBkSceneListWnd, since the
// base constructor is what stores the pointer.
CBkSceneListWnd* GetBkSceneListWnd() { return static_cast<CBkSceneListWnd*>(g_bkSceneList); }
CSceneListWnd* GetSceneListOfKind(std::int32_t kind) {
    return kind == CSceneBase::kMainKind ? g_sceneList : g_bkSceneList;
}

// The buttons are made before the list is registered and filled, because OnMainMovieChanged ends
// in PlaceButtons, which moves all three of them.
CSceneListWnd::CSceneListWnd(QWidget* parent, bool background)
    : CFlexListCtrl(parent, background ? 293 : 292, kFlexStyleAlwaysScrollBar), m_background(background) {
    setObjectName(background ? QStringLiteral("CBkSceneListWnd") : QStringLiteral("CSceneListWnd"));
    setAccessibleName(QString::fromStdString(LoadStringId(background ? 433 : 432)));
    SetMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    SetItemSpacing(0, kSpacingY);
    SetBkColor(palette().color(QPalette::Base));
    // The bar is hidden but still holds the scroll position: the two arrow buttons trigger its
    // steps, and the drag timer changes its value directly.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    // Picture buttons: normal, pressed, hover and disabled pictures.
    auto button = [this](int id, const QString& text, int firstPicture) {
        auto* b = new CEBitmapBtn(viewport());
        b->setObjectName(QString::number(id));
        b->setAccessibleName(text);
        b->setToolTip(text);
        // A click on these buttons leaves the focus where it is, so a rename box does not close by
        // losing focus. The scroll handlers therefore end the rename themselves.
        b->setFocusPolicy(Qt::NoFocus);
        b->LoadPngImages(firstPicture, firstPicture + 1, firstPicture + 2, firstPicture + 3);
        b->resize(26, 26);
        return b;
    };
    m_addButton = button(1000, QStringLiteral("Add Scene"), 545);
    m_upButton = button(1001, QStringLiteral("Scroll Up"), 553);
    m_downButton = button(1002, QStringLiteral("Scroll Down"), 549);
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { OnInsertNewScene(); });
    m_upButton->setAutoRepeat(true);
    m_downButton->setAutoRepeat(true);
    m_upButton->setAutoRepeatInterval(kScrollDelayMs);
    m_downButton->setAutoRepeatInterval(kScrollDelayMs);
    connect(m_upButton, &QAbstractButton::clicked, this, [this] {
        EndRename(false);
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    });
    connect(m_downButton, &QAbstractButton::clicked, this, [this] {
        EndRename(false);
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });

    // The background list hears each notification twice, as before; both
    // answers are idempotent.
    const char* names[4] = {"ChangeMainMovie2", "ChangeMovieProperties", "ChangeCurrentScene2", "ModifyCurrentScene2"};
    m_listeners[0] = std::make_unique<CScopedSignalListener>(names[0], [this](std::intptr_t) { OnMainMovieChanged(); });
    m_listeners[1] =
        std::make_unique<CScopedSignalListener>(names[1], [this](std::intptr_t a) { OnMoviePropertiesChanged(a); });
    m_listeners[2] =
        std::make_unique<CScopedSignalListener>(names[2], [this](std::intptr_t) { OnCurrentSceneChanged(); });
    m_listeners[3] =
        std::make_unique<CScopedSignalListener>(names[3], [this](std::intptr_t) { OnCurrentSceneModified(); });

    if (background)
        g_bkSceneList = this;
    else
        g_sceneList = this;
    // Fills the list at once, since a document that is already open will not announce itself again
    // to a list created later.
    OnMainMovieChanged();
}

// The listeners go first so that no signal reaches a list being torn down. Clearing the rename row
// makes EndRename return at once when OnDeleteItem calls it. The rows are deleted here because
// OnDeleteItem frees the records, and the base destructor can no longer reach this class's version
// of it.
CSceneListWnd::~CSceneListWnd() {
    for (auto& listener : m_listeners) listener.reset();
    m_renameItem = -1;
    DeleteAllItems();
    if (g_sceneList == this) g_sceneList = nullptr;
    if (g_bkSceneList == this) g_bkSceneList = nullptr;
}

// Changes only what the list shows, not the movie. An index outside the rows is moved to the
// nearest end. The Add button hangs below the last row, so it is placed again, and commandDone
// lets the panel update its toolbar.
void CSceneListWnd::InsertScene(int index, CSceneBase* scene) {
    InsertItem(std::clamp(index, 0, GetItemCount()), new Record{scene, {}});
    PlaceButtons();
    emit commandDone();
}

void CSceneListWnd::RemoveScene(int index) {
    DeleteItem(index, true);
    PlaceButtons();
    emit commandDone();
}

// Looks through GetScene, so a list still filled from an earlier movie does not compare its old
// pointers.
int CSceneListWnd::FindScene(const CSceneBase* scene) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetScene(i) == scene) return i;
    return -1;
}

bool CSceneListWnd::HoldsDocumentScenes() const {
    // By the movie's serial, not its address: a new document's movie may be
    // made where the previous one was freed.
    const CMovie* movie = GetDocumentMovie();
    // Serial 0 is what OnMainMovieChanged stores when there is no document, so it must not count
    // as a match.
    return movie && m_movieSerial != 0 && movie->GetSerial() == m_movieSerial;
}

// The gate to the scene pointers. Between the loss of a movie and the refill of the list the
// records point at scenes that may be gone, and callers then get null. GetSelectedScene can pass a
// negative index, so this relies on GetItemData giving null for it.
CSceneBase* CSceneListWnd::GetScene(int index) const {
    if (!HoldsDocumentScenes()) return nullptr;
    auto* record = static_cast<Record*>(GetItemData(index));
    return record ? record->scene : nullptr;
}

CSceneBase* CSceneListWnd::GetSelectedScene() const { return GetScene(GetSingleSelection()); }

const QImage* CSceneListWnd::GetThumbnail(int index) const {
    auto* record = static_cast<Record*>(GetItemData(index));
    return record && !record->thumbnail.isNull() ? &record->thumbnail : nullptr;
}

// Only marks the pictures as missing. DrawItem renders those in view on the next paint, so a long
// list does not pay for rows that are scrolled away.
void CSceneListWnd::DropThumbnails() {
    for (int i = 0; i < GetItemCount(); ++i) static_cast<Record*>(GetItemData(i))->thumbnail = QImage();
    viewport()->update();
}

// The rename box and the waiting rename both address their row by index, and a deletion shifts the
// indexes, so both are cancelled even if another row is the one going. Then the record allocated
// with the row is freed.
void CSceneListWnd::OnDeleteItem(int index) {
    EndRename(false);
    m_renameTimer.stop();
    m_renameWaiting = -1;
    delete static_cast<Record*>(GetItemData(index));
}

// ------------------------------------------------------------ notifications

void CSceneListWnd::OnMainMovieChanged() {
    EndRename(false);
    DeleteAllItems();
    CMovie* movie = GetDocumentMovie();
    // Stored only after the old rows are gone. Set earlier, it would make HoldsDocumentScenes
    // accept records that point into the previous movie.
    m_movieSerial = movie ? movie->GetSerial() : 0;
    if (!movie) return;
    if (m_background)
        for (std::size_t i = 0; i < movie->bkScenes.size(); ++i)
            InsertItem(static_cast<int>(i), new Record{movie->bkScenes[i].get(), {}});
    else
        for (std::size_t i = 0; i < movie->scenes.size(); ++i)
            InsertItem(static_cast<int>(i), new Record{movie->scenes[i].get(), {}});
    const int current = FindScene(movie->currentScene);
    if (current >= 0) SelectItem(current, false);
    UpdateItemSize();
    PlaceButtons();
}

void CSceneListWnd::OnMoviePropertiesChanged(std::intptr_t argument) {
    // Argument 1 is what the panel sends when the mask display is switched. Background scenes are
    // drawn without any other scene, so their thumbnails do not depend on it.
    if (m_background && argument == 1) return;
    UpdateItemSize();
    DropThumbnails();
}

void CSceneListWnd::OnCurrentSceneChanged() {
    EndRename(false);
    m_renameTimer.stop();
    m_renameWaiting = -1;
    CMovie* movie = GetDocumentMovie();
    if (!movie) return;
    // The selection follows the document. If the current scene belongs to the other list it is not
    // found here, and this list's selection is dropped, so the two lists do not both show a
    // selected scene.
    const int current = FindScene(movie->currentScene);
    if (current >= 0) {
        if (GetSingleSelection() != current) {
            ClearSelection();
            SelectItem(current, false);
        }
    } else if (GetSingleSelection() >= 0) {
        DeselectItem(GetSingleSelection());
    }
    viewport()->update();
}

void CSceneListWnd::OnCurrentSceneModified() {
    CMovie* movie = GetDocumentMovie();
    if (!movie || !movie->currentScene) return;
    auto drop = [this](int index) {
        if (auto* record = static_cast<Record*>(GetItemData(index))) record->thumbnail = QImage();
        InvalidateItem(index);
    };
    // True when the changed scene is of this list's kind: for a main scene, true differs from the
    // main list's false. The selected row is taken to be the current scene, which
    // OnCurrentSceneChanged sees to.
    if (movie->currentScene->IsMainScene() != m_background) {
        if (GetSingleSelection() >= 0) drop(GetSingleSelection());
        return;
    }
    // From here on only the main list is concerned, and only with the mask display on, because
    // RenderThumbnail draws the used background scenes in no other case. This is also what allows
    // the cast to CScene below.
    if (m_background || !GetStageEditor().GetMaskDisplay()) return;
    // A background scene changed: the scenes that show it under their own.
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* scene = static_cast<CScene*>(GetScene(i));
        if (std::find(scene->usedBkScenes.begin(), scene->usedBkScenes.end(), movie->currentScene) !=
            scene->usedBkScenes.end())
            drop(i);
    }
}

// ------------------------------------------------------------ geometry

void CSceneListWnd::UpdateItemSize() {
    CMovie* movie = GetDocumentMovie();
    if (!movie) return;
    const int width = viewport()->width();
    m_filmMargin = SceneFilmMargin(width);
    // With a 250 wide viewport the film margin is 10, so 250 - 24 - 20 - 6 leaves 200. A 550 x 400
    // movie then gets h = 145, and the item becomes 226 wide and 165 plus the font height tall.
    // After DrawItem has taken off label and frame, the picture area is 202 x 148, close to the
    // movie's proportions.
    const int avail = std::max(0, width - kMarginLeft - kMarginRight - 2 * m_filmMargin - 6);
    const int h = SceneThumbnailHeight(movie->width, movie->height, avail);
    const int fontHeight = QFontMetrics(font()).height();
    SetItemSize(std::max(avail, 1) + 2 * m_filmMargin + 6, fontHeight + h + 20);
}

// Shrinks the label to the measured name and centres it in the item, capped at the item's width
// less 2. Painting, the rename box and the click that starts a rename all use this rectangle, so a
// click beside a short name does not start a rename.
QRect CSceneListWnd::GetLabelRect(int index) const {
    const QRect item = GetItemRect(index);
    const QFontMetrics metrics(font());
    QRect label(item.left() + 1, 0, std::max(0, item.width() - 2), metrics.height());
    label.moveBottom(item.bottom() - 11);
    const QString name = QString::fromStdString(GetScene(index) ? GetScene(index)->name : std::string());
    const int width = std::min(label.width(), metrics.horizontalAdvance(name) + 2);
    return QRect(label.center().x() - width / 2, label.top(), width, label.height());
}

// Has to run after each change of rows, size or scroll position, because the Add button follows
// the last row and the arrows' enabled state follows the scroll value. The buttons are 26 square,
// hence the 13 for centring.
void CSceneListWnd::PlaceButtons() {
    const int w = viewport()->width(), h = viewport()->height();
    m_upButton->move(w / 2 - 13, 0);
    m_downButton->move(w / 2 - 13, h - 26);
    const int count = GetItemCount();
    if (count == 0) {
        m_addButton->move(w / 2 - 13, 46);
        m_addButton->show();
    } else {
        const QRect last = GetItemRect(count - 1);
        m_addButton->move(last.center().x() - 13, last.bottom() + 20);
        // The Add button starts 20 below the last row and is 26 high, and the Scroll Down button
        // takes the lowest 26 pixels: 20 + 26 + 26 = 72. With less room the two would overlap, so
        // the Add button is hidden.
        m_addButton->setVisible(h - last.bottom() >= 72);
    }
    const int row = GetScrollRow();
    m_upButton->setEnabled(row > 0);
    m_downButton->setEnabled(row < verticalScrollBar()->maximum());
}

void CSceneListWnd::resizeEvent(QResizeEvent* event) {
    // A resize commits the typed name before the rows move, whereas scrolling throws it away. The
    // base class then has to take the new size before the items are measured and the buttons
    // placed.
    EndRename(true);
    CFlexListCtrl::resizeEvent(event);
    UpdateItemSize();
    PlaceButtons();
}

void CSceneListWnd::scrollContentsBy(int dx, int dy) {
    // The rename box was placed over its row before the scroll and does not belong to any other
    // row, so the rename is given up first.
    EndRename(false);
    CFlexListCtrl::scrollContentsBy(dx, dy);
    PlaceButtons();
}

// Finds the row nearest to a height, among the rows in view only, and tells which half was hit. It
// fails only for an empty list. Above the first or below the last visible row, that row is taken.
bool CSceneListWnd::FindDropPosition(int y, int& item, bool& before) const {
    const int count = GetItemCount();
    if (count == 0) return false;
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        const QRect r = GetItemRect(i);
        if (r.bottom() >= 0 && r.top() < viewport()->height()) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) first = last = std::clamp(GetScrollRow(), 0, count - 1);
    // Each row also claims 3 pixels of the 6 pixel gap on either side. If one row ends at 199 and
    // the next starts at 206, then 200 to 202 count for the upper row and 203 to 205 for the
    // lower, and no height between rows is left without an owner.
    const int half = (kSpacingY + 1) / 2;
    item = first;
    if (y < GetItemRect(first).top()) {
        item = first;
    } else if (y > GetItemRect(last).bottom()) {
        item = last;
    } else {
        for (int i = first; i <= last; ++i) {
            const QRect r = GetItemRect(i);
            const int top = i == first ? r.top() : r.top() - half;
            const int bottom = i == last ? r.bottom() : r.bottom() + half;
            if (y >= top && y <= bottom) {
                item = i;
                break;
            }
        }
    }
    const QRect r = GetItemRect(item);
    before = y < r.center().y();
    return true;
}

// ------------------------------------------------------------ drawing

QImage CSceneListWnd::RenderThumbnail(const CSceneBase& scene, const QSize& area) const {
    // The result has the requested size even when nothing can be drawn. DrawItem compares sizes to
    // decide whether to render again, so a smaller image would be rendered anew on every paint.
    QImage out(area, QImage::Format_ARGB32_Premultiplied);
    out.fill(palette().color(QPalette::Base));
    CMovie* movie = GetDocumentMovie();
    if (!movie || area.isEmpty() || movie->width <= 0 || movie->height <= 0) return out;
    const int h = area.height();
    // The width follows from the height and is rounded down to an even number of at least 2. For
    // an area 148 high and a 550 x 400 movie, 148 * 550 / 400 is 203, halved to 101 and doubled to
    // 202. The product is made in 64 bits against overflow.
    const int w = std::max(1, static_cast<int>(static_cast<std::int64_t>(h) * movie->width / movie->height / 2)) * 2;
    CRasterCanvas canvas;
    // A document made from a template shows white, as its stage does.
    const CTesselDoc* document = GetDocument();
    const bool fromTemplate = document && document->GetTemplateInfo();
    // A negative colour means none is set, and white is used. Otherwise the lowest byte is passed
    // on as the first colour component.
    const std::uint32_t bgr = fromTemplate || movie->backgroundColor < 0
                                  ? 0xFFFFFFu
                                  : static_cast<std::uint32_t>(movie->backgroundColor);
    canvas.SetColor(CColor(std::uint8_t(bgr & 0xFF), std::uint8_t((bgr >> 8) & 0xFF), std::uint8_t((bgr >> 16) & 0xFF), 255));
    canvas.SetScreenLayout(true);
    canvas.SetSize(w, h);
    canvas.Clear();
    // The two scales are kept apart because the rounding of the width can make them differ
    // slightly.
    const float sx = static_cast<float>(w) / movie->width, sy = static_cast<float>(h) / movie->height;
    auto drawInstance = [&](const CInstance& instance, float alphaScale) {
        if (!instance.element) return;
        // The outline must be ensured before it is fetched. An element that still has none is
        // skipped without giving up the rest of the scene.
        EnsureElementOutline(instance.element);
        CStagePos outline = GetElementOutline(instance.element);
        if (!outline.Get()) return;
        CAffineMatrix m;
        MatrixToAffineMatrix(instance.matrix, m);
        // The thumbnail scale applies after the instance's own matrix, so everything that yields x
        // (a, c, tx) takes sx and everything that yields y (b, d, ty) takes sy.
        canvas.SetMatrix(CAffineMatrix(m.a * sx, m.b * sy, m.c * sx, m.d * sy,
                                       static_cast<std::int32_t>(std::lround(m.tx * sx)),
                                       static_cast<std::int32_t>(std::lround(m.ty * sy))));
        // Works on a copy, since the fading is for the picture only and must not reach the
        // document. An instance with alpha 0.5 in a background scene drawn at 0.3 ends up at 0.15.
        CCxform cxform = instance.cxform;
        cxform.alphaMul *= alphaScale;
        CFixedCxform fixed;
        CxformToFixedCxform(cxform, fixed);
        canvas.SetColorTransform(fixed);
        RenderObjectTree(outline, canvas);
    };
    auto draw = [&](const CSceneBase& from, float alphaScale) {
        for (const auto& instance : from.instances)
            if (instance) drawInstance(*instance, alphaScale);
    };
    if (scene.IsMainScene()) {
        const auto& main = static_cast<const CScene&>(scene);
        if (main.background && main.background->GetContent()) drawInstance(*main.background->GetContent(), 1.0f);
        // A null entry stands for the scene's own instances.
        bool ownDrawn = false;
        // The order of this list is the drawing order: background scenes before the null entry lie
        // beneath the scene's own instances, those after it lie on top.
        for (CBkScene* used : main.usedBkScenes) {
            if (!used) {
                draw(scene, 1.0f);
                ownDrawn = true;
            } else if (GetStageEditor().GetMaskDisplay()) {
                draw(*used, 0.3f);
            }
        }
        // Without a null entry the scene's own instances have not been drawn yet, so they come
        // last, above the background scenes.
        if (!ownDrawn) draw(scene, 1.0f);
    } else {
        draw(scene, 1.0f);
    }
    QPainter(&out).drawImage(QPoint((area.width() - w) / 2, 0), CanvasImage(canvas));
    return out;
}

void CSceneListWnd::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        const int w = viewport()->width(), h = viewport()->height();
        const CSkinColors& skin = GetSkinColors();
        painter.fillRect(viewport()->rect(), Rgb(skin.SkinPanelBack));
        const int c = ScenePerforationSize(w);
        const int n = c > 0 ? h / c : 0;
        // Holes are c pixels square and repeat every 3 * c. The first one, at -c, lies just above
        // the viewport, so the first visible hole starts at 2 * c. For a strip 250 wide, c is 8
        // and the visible holes start at 16, 40, 64 and so on.
        if (n > 0) {
            for (int k = 0; k < (n - 1) / 3 + 1; ++k) {
                const int y = -c + 3 * c * k;
                painter.fillRect(c, y, c, c, Rgb(skin.SkinThumbnailColor1));
                painter.fillRect(w - 2 * c, y, c, c, Rgb(skin.SkinThumbnailColor1));
            }
        }
        // Keeps the rows and the drop marker out of the bottom margin, where the Scroll Down
        // button sits.
        painter.setClipRect(QRect(0, 0, w, std::max(0, h - kMarginBottom)));
        for (int i = 0; i < GetItemCount(); ++i) {
            const QRect r = GetItemRect(i);
            if (r.bottom() < 0 || r.top() > h) continue;
            DrawItem(painter, i, r);
        }
        // The marker is a double line in the gap between rows with bars at both ends. The gap is
        // 6, so "after" a row ending at 199 is drawn at 202 and "before" the next, starting at
        // 206, at 203: nearly the same place for the same drop.
        if (m_dragging && m_markerItem >= 0) {
            const QRect r = GetItemRect(m_markerItem);
            const int y = m_markerBefore ? r.top() - kSpacingY / 2 : r.bottom() + kSpacingY / 2;
            painter.setPen(palette().color(QPalette::Highlight));
            painter.drawLine(r.left(), y, r.right(), y);
            painter.drawLine(r.left(), y + 1, r.right(), y + 1);
            painter.drawLine(r.left() - 1, y - 1, r.left() - 1, y + 3);
            painter.drawLine(r.right() + 1, y - 1, r.right() + 1, y + 3);
            painter.drawLine(r.left() - 2, y - 2, r.left() - 2, y + 4);
            painter.drawLine(r.right() + 2, y - 2, r.right() + 2, y + 4);
        }
    }
    event->accept();
}

void CSceneListWnd::DrawItem(QPainter& painter, int index, const QRect& cell) {
    auto* record = static_cast<Record*>(GetItemData(index));
    // A repaint can arrive while the rows still belong to an earlier movie. The record's scene
    // pointer is used directly below, so nothing is drawn then.
    if (!record || !HoldsDocumentScenes()) return;
    const bool selected = FindInSelection(index);
    const bool focused = hasFocus();
    const CSkinColors& skin = GetSkinColors();
    const QRect label = GetLabelRect(index);
    // The row being renamed leaves its name out, because the edit box stands in its place.
    if (index != m_renameItem) {
        painter.setPen(Rgb(selected && focused ? skin.SkinThumbnailColor3 : skin.SkinThumbnailColor2));
        const QString name = painter.fontMetrics().elidedText(QString::fromStdString(record->scene->name),
                                                              Qt::ElideRight, std::max(0, cell.width() - 2));
        // The label is as narrow as the measured name, so the text gets the full cell width
        // instead. It stays centred on the same spot and is not cut by small differences in
        // measuring.
        painter.drawText(label.adjusted(-cell.width(), 0, cell.width(), 0) & cell, Qt::AlignCenter | Qt::TextSingleLine,
                         name);
        if (selected && focused) {
            painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(label.adjusted(-1, -1, 0, 0));
        }
    }
    QRect frame(cell.left() + m_filmMargin, cell.top(), cell.width() - 2 * m_filmMargin, 0);
    frame.setBottom(label.top() - 3);
    if (frame.width() <= 0 || frame.height() <= 0) return;
    if (selected) {
        painter.setPen(focused ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.drawRect(frame.adjusted(1, 1, -2, -2));
    } else {
        painter.setPen(QColor(145, 155, 156));
        painter.drawRect(frame.adjusted(1, 1, -2, -2));
    }
    const QRect image = frame.adjusted(2, 2, -2, -2);
    if (image.isEmpty()) return;
    // A dropped thumbnail has size 0 x 0 and so differs from any area that gets this far. The same
    // test renders the picture again after the list was resized.
    if (record->thumbnail.size() != image.size()) record->thumbnail = RenderThumbnail(*record->scene, image.size());
    painter.drawImage(image.topLeft(), record->thumbnail);
}

QString CSceneListWnd::GetItemName(int index) {
    const CSceneBase* scene = GetScene(index);
    return scene ? QString::fromStdString(scene->name) : QString();
}

bool CSceneListWnd::GetItemTip(int index, QString& text) {
    CSceneBase* scene = GetScene(index);
    CMovie* movie = GetDocumentMovie();
    if (!scene || !movie) return false;
    text = QString::fromStdString(FormatSceneTip(*movie, *scene));
    return true;
}

// ------------------------------------------------------------ commands

bool CSceneListWnd::Execute(std::unique_ptr<CCommand> command) {
    if (!GetDocumentMovie()) return false;
    const bool done = Commands().Execute(std::move(command));
    // Sent whether or not the command succeeded, so the panel updates its toolbar either way.
    emit commandDone();
    return done;
}

// Puts the insertion and the switch to the new scene into one composite command, so the command
// manager receives them as a single step.
bool CSceneListWnd::InsertNew(int index, bool scrollAfter) {
    CMovie* movie = GetDocumentMovie();
    if (!movie) return false;
    auto composite = std::make_unique<CCompositeCommand>(CInsertSceneCommand::kType);
    const std::string name = MakeNewSceneName(*movie, m_background);
    std::unique_ptr<CCommand> insert;
    if (m_background)
        insert = std::make_unique<CInsertBkSceneCommand>(name, index);
    else
        insert = std::make_unique<CInsertSceneCommand>(name, index);
    if (!composite->AddCommand(std::move(insert))) return false;
    // Relies on AddCommand having already carried out the insertion and on the list showing the
    // new row. Appending to 3 rows passes index 3, and the count must be 4 by now for shown to be
    // 3 and GetScene to return the new scene.
    const int shown = std::clamp(index, 0, GetItemCount() - 1);
    composite->AddCommand(std::make_unique<CSetCurrentSceneCommand>(GetScene(shown), m_background, m_background));
    if (!Execute(std::move(composite))) return false;
    EnsureVisible(shown);
    if (scrollAfter) {
        const CFlexListGeometry geometry = GetGeometry();
        const int pitch = GetItemRect(0).height() + kSpacingY;
        // Once there are as many rows as fit, the list moves on one further step to make room
        // below the new row. With a viewport of 500 and a pitch of 150, (500 - 50) / 150 gives 3,
        // so this begins with the third row.
        if (pitch > 0 && geometry.GetRowCount() >= (viewport()->height() - kMarginTop - kMarginBottom) / pitch)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    PlaceButtons();
    return true;
}

bool CSceneListWnd::OnInsertNewScene() {
    const bool done = InsertNew(GetItemCount(), true);
    // Gives the list the focus even if the insertion failed. Through focusInEvent this also
    // announces the selected scene's properties.
    setFocus();
    return done;
}

bool CSceneListWnd::OnInsertScene() {
    const int selected = GetSingleSelection();
    // The new scene goes before the selected one and pushes it down. With no selection it is
    // appended.
    return InsertNew(selected >= 0 ? selected : GetItemCount(), false);
}

// Here "to" is the index after the scene has been taken out, as SceneMoveTarget computes it. The
// move is one composite command: no current scene, remove, insert the same scene object at the new
// place, make it current again.
bool CSceneListWnd::MoveTo(int from, int to) {
    CSceneBase* scene = GetScene(from);
    if (!scene || to < 0 || to >= GetItemCount() || to == from) return false;
    auto composite = std::make_unique<CCompositeCommand>(196);
    // The current scene is cleared first, so that the scene is not the current one while it is out
    // of the movie.
    composite->AddCommand(std::make_unique<CSetCurrentSceneCommand>(nullptr, m_background, false));
    composite->AddCommand(std::make_unique<CRemoveSceneCommand>(scene, false));
    if (m_background)
        composite->AddCommand(std::make_unique<CInsertBkSceneCommand>(scene, to, false));
    else
        composite->AddCommand(std::make_unique<CInsertSceneCommand>(scene, to, false));
    composite->AddCommand(std::make_unique<CSetCurrentSceneCommand>(scene, m_background, m_background));
    if (!Execute(std::move(composite))) return false;
    EnsureVisible(FindScene(scene));
    return true;
}

bool CSceneListWnd::OnMoveUp() {
    const int i = GetSingleSelection();
    return i >= 1 && MoveTo(i, i - 1);
}

bool CSceneListWnd::OnMoveDown() {
    const int i = GetSingleSelection();
    return i >= 0 && i < GetItemCount() - 1 && MoveTo(i, i + 1);
}

bool CSceneListWnd::OnDuplicateScene() {
    CSceneBase* scene = GetSelectedScene();
    if (!scene) return false;
    // Copies by writing the scene to a block in memory and reading it back as a new scene at the
    // end. This does not go through Execute, so commandDone has to be emitted here.
    ClipboardBlock block;
    if (FAILED(SaveSceneToBlock(*scene, block))) return false;
    const bool done = SUCCEEDED(InsertSceneFromGlobal(block, GetItemCount()));
    emit commandDone();
    return done;
}

bool CSceneListWnd::DropScene(int from, int item, bool before, bool copy) {
    CSceneBase* scene = GetScene(from);
    if (!scene || item < 0 || item >= GetItemCount()) return false;
    if (copy) {
        ClipboardBlock block;
        if (FAILED(SaveSceneToBlock(*scene, block))) return false;
        // A copy leaves the source in place, so the index needs no correction: before row 2
        // inserts at 2, after it at 3. Copying a scene right beside itself is allowed, unlike a
        // move there.
        const bool done = SUCCEEDED(InsertSceneFromGlobal(block, before ? item : item + 1));
        emit commandDone();
        return done;
    }
    const int target = SceneMoveTarget(from, item, before);
    if (target < 0) {
        QApplication::beep();
        return false;
    }
    return MoveTo(from, target);
}

// The one place that decides what can be done now. The toolbar and the context menu ask it for
// their enabled states, and RunCommand asks it again before acting.
bool CSceneListWnd::IsCommandEnabled(int id) const {
    if (!HoldsDocumentScenes()) return false;
    const int count = GetItemCount();
    const int selected = GetSingleSelection();
    CMovie* movie = GetDocumentMovie();
    switch (id) {
    case kNewScene: return movie != nullptr;
    case kInsertScene: return movie && (!m_background || selected >= 0);
    case kMoveUp: return selected >= 1;
    case kMoveDown: return selected >= 0 && selected < count - 1;
    case kDuplicate: return GetSelectedScene() != nullptr;
    case kCopy: return CanEditClipboard(kClipboardCopy);
    case kPaste: return CanEditClipboard(kClipboardPaste);
    // The main list may not be emptied, so cutting needs at least two main scenes. The last
    // background scene may be cut.
    case kCut: return m_background ? CanEditClipboard(kClipboardCut) && count > 0 : count > 1;
    case kDelete:
        if (!movie || !movie->currentScene) return false;
        // The kind of the current scene sets the limit here: a main scene needs a second one
        // beside it, a background scene does not.
        return movie->currentScene->IsMainScene() ? count >= 2 : count >= 1;
    case kRename: return selected >= 0;
    default: return false;
    }
}

bool CSceneListWnd::RunCommand(int id) {
    // Asked again because F2 and Delete come here without passing a disabled button or menu entry.
    if (!IsCommandEnabled(id)) return false;
    switch (id) {
    case kNewScene: return OnInsertNewScene();
    case kInsertScene: return OnInsertScene();
    case kMoveUp: return OnMoveUp();
    case kMoveDown: return OnMoveDown();
    case kDuplicate: return OnDuplicateScene();
    // Copy, cut, paste and delete act on the window that has the focus, so the list must have it
    // before they are run. The last three return true without reporting what they achieved.
    case kCopy: return CopyFromFocusedWindow();
    case kCut: CutFromFocusedWindow(); return true;
    case kPaste: PasteToFocusedWindow(); return true;
    case kDelete: DeleteFromFocusedWindow(); return true;
    case kRename: BeginRename(); return true;
    default: return false;
    }
}

// ------------------------------------------------------------ renaming

void CSceneListWnd::BeginRename() {
    const int index = GetSingleSelection();
    CSceneBase* scene = GetScene(index);
    if (!scene) return;
    // The box is made on the first rename and then reused, so its signals are connected only once.
    if (!m_renameBox) {
        m_renameBox = new CKeyNotifyEdit(viewport(), 1);
        m_renameBox->setAccessibleName(QStringLiteral("Scene name"));
        m_renameBox->setMaxLength(255);
        m_renameBox->setTextMargins(3, 0, 3, 0);
        connect(m_renameBox, &CKeyNotifyEdit::notify, this,
                [this](int, int code) { EndRename(code == CKeyNotifyEdit::kNotifyEnter); });
        // Qt sends editingFinished both for Enter and for loss of focus. While the box still has
        // the focus it was Enter, which the notify handler above deals with, so only a real loss
        // of focus commits here.
        connect(m_renameBox, &QLineEdit::editingFinished, this, [this] {
            if (m_renameBox && !m_renameBox->hasFocus()) EndRename(true);
        });
        connect(m_renameBox, &QLineEdit::textChanged, this, [this] {
            if (m_renameItem < 0) return;
            const QRect label = GetLabelRect(m_renameItem);
            const QRect item = GetItemRect(m_renameItem);
            const int maxWidth = item.width() - 2;
            const int width =
                std::min(maxWidth, m_renameBox->fontMetrics().horizontalAdvance(m_renameBox->text()) + 6 + 6);
            m_renameBox->setGeometry(item.center().x() - width / 2, label.top() - 2, width, label.height() + 4);
        });
    }
    // Set before the text, because the textChanged handler that places the box does nothing while
    // no row is being renamed.
    m_renameItem = index;
    m_renameBox->setText(QString::fromStdString(scene->name));
    // Sent by hand because setText sends nothing when the text stays the same, and the box would
    // then keep its old place and size.
    emit m_renameBox->textChanged(m_renameBox->text());
    m_renameBox->show();
    m_renameBox->selectAll();
    m_renameBox->setFocus();
    InvalidateItem(index);
}

// Closes the rename box, with or without taking over its text. Many handlers call this just in
// case, so it returns at once when no rename is running.
void CSceneListWnd::EndRename(bool commit) {
    if (m_renameItem < 0 || m_endingRename || !m_renameBox) return;
    // Guards against running again from inside: showing a message or hiding the box takes its
    // focus and raises editingFinished, and the rename command can set off signals whose handlers
    // also end the rename. Every way out below has to clear it.
    m_endingRename = true;
    const int index = m_renameItem;
    CSceneBase* scene = GetScene(index);
    CMovie* movie = GetDocumentMovie();
    if (commit && scene && movie) {
        const std::string text = m_renameBox->text().toStdString();
        switch (CheckSceneRename(*movie, *scene, text)) {
        // A name in use keeps the rename open: the old name is put back and selected for another
        // try, and m_renameItem stays set.
        case SceneRenameCheck::kDuplicate:
            ShowMessage(LoadStringId(468), MessageBoxType::Warning);
            m_renameBox->setText(QString::fromStdString(scene->name));
            m_renameBox->selectAll();
            m_renameBox->setFocus();
            m_endingRename = false;
            return;
        case SceneRenameCheck::kRename:
            // The rename is closed before the command runs, so whatever repaints or reacts to the
            // command finds no row in editing.
            m_renameItem = -1;
            m_renameBox->hide();
            Execute(std::make_unique<CRenameSceneCommand>(scene, text));
            break;
        case SceneRenameCheck::kNothing: break;
        }
    }
    m_renameItem = -1;
    // Read before the box is hidden, since hiding takes the focus away. If the user has already
    // moved on to another window, the list must not pull the focus back.
    const bool hadFocus = m_renameBox->hasFocus();
    m_renameBox->hide();
    m_renameBox->clear();
    if (hadFocus) setFocus();
    InvalidateItem(index);
    m_endingRename = false;
}

// ------------------------------------------------------------ input

void CSceneListWnd::mousePressEvent(QMouseEvent* event) {
    if (IsRenaming()) EndRename(true);
    const QPoint p = event->position().toPoint();
    const int hit = HitTest(p.x(), p.y());
    if (event->button() == Qt::RightButton) {
        // A right click first selects the row under it, so that the context menu acts on that row.
        // Code 0 goes out before the selection moves, which gives the panel the chance to end text
        // editing on the stage.
        if (hit >= 0 && GetSingleSelection() != hit) {
            emit notify(0);
            ClearSelection();
            SelectItem(hit, true);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) return CFlexListCtrl::mousePressEvent(event);
    // Has to be worked out before the base class moves the selection and before setFocus. Only a
    // click on a row that was already selected, in a list that already had the focus, may start a
    // rename.
    m_renameCandidate = hit >= 0 && GetSingleSelection() == hit && hasFocus() ? hit : -1;
    CFlexListCtrl::mousePressEvent(event);
    setFocus();
    m_dragItem = hit;
    m_dragging = false;
    m_pressPoint = p;
}

void CSceneListWnd::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragItem < 0 || !(event->buttons() & Qt::LeftButton)) return CFlexListCtrl::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    if (!m_dragging) {
        // Less than the drag distance on both axes is still a click. Moving far enough on either
        // one starts the drag, which also rules out a rename.
        if (std::abs(p.x() - m_pressPoint.x()) < QApplication::startDragDistance() &&
            std::abs(p.y() - m_pressPoint.y()) < QApplication::startDragDistance())
            return;
        m_dragging = true;
        m_renameCandidate = -1;
    }
    KillClickTimer();
    setCursor((event->modifiers() & Qt::ControlModifier) ? Qt::DragCopyCursor : Qt::DragMoveCursor);
    int item = -1;
    bool before = false;
    if (FindDropPosition(p.y(), item, before) && (item != m_markerItem || before != m_markerBefore)) {
        m_markerItem = item;
        m_markerBefore = before;
        viewport()->update();
    }
    // In a viewport 400 high, a pointer above 15 scrolls up and one below 385 scrolls down. The
    // timer is touched only when the zone changes, since restarting it on each move would hold
    // back its first tick.
    const int direction = p.y() < kEdgeZone ? 1 : p.y() > viewport()->height() - kEdgeZone ? 2 : 0;
    if (direction != m_scrollDirection) {
        m_scrollDirection = direction;
        if (direction)
            m_scrollTimer.start(kScrollDelayMs, this);
        else
            m_scrollTimer.stop();
    }
    event->accept();
}

void CSceneListWnd::mouseReleaseEvent(QMouseEvent* event) {
    // The drag state is copied and then cleared before the drop is carried out, because the drop
    // runs commands that rebuild rows and repaint, and these must not find a drag still going on.
    const bool dragged = m_dragging && event->button() == Qt::LeftButton;
    const int from = m_dragItem;
    m_dragItem = -1;
    m_dragging = false;
    m_scrollTimer.stop();
    m_scrollDirection = 0;
    unsetCursor();
    if (dragged) {
        const int item = m_markerItem;
        const bool before = m_markerBefore;
        m_markerItem = -1;
        viewport()->update();
        if (item >= 0) DropScene(from, item, before, (event->modifiers() & Qt::ControlModifier) != 0);
        event->accept();
        return;
    }
    CFlexListCtrl::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    // The rename waits 200 ms after a click on the name itself. A deleted row or a change of the
    // current scene cancels it in the meantime.
    if (event->button() == Qt::LeftButton && m_renameCandidate >= 0 && GetLabelRect(m_renameCandidate).contains(p)) {
        m_renameWaiting = m_renameCandidate;
        m_renameTimer.start(kRenameDelayMs, this);
    }
    m_renameCandidate = -1;
}

void CSceneListWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_renameTimer.timerId()) {
        m_renameTimer.stop();
        // The selection may have moved during the delay, and BeginRename works on the selected
        // row, so it must still be the one clicked.
        if (m_renameWaiting >= 0 && GetSingleSelection() == m_renameWaiting) BeginRename();
        m_renameWaiting = -1;
        return;
    }
    if (event->timerId() == m_scrollTimer.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        if (m_scrollDirection == 1 && bar->value() > 0) bar->setValue(bar->value() - 1);
        if (m_scrollDirection == 2) bar->setValue(bar->value() + 1);
        // Scrolling moves the rows under a resting pointer and no mouse move arrives, so the drop
        // position is worked out again from the cursor.
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        int item = -1;
        bool before = false;
        if (FindDropPosition(p.y(), item, before)) {
            m_markerItem = item;
            m_markerBefore = before;
        }
        viewport()->update();
        return;
    }
    CFlexListCtrl::timerEvent(event);
}

void CSceneListWnd::keyPressEvent(QKeyEvent* event) {
    // A drag swallows all keys. Escape drops the pressed row as well as the drag, so later moves
    // and the release cause no drop. Ctrl only changes the cursor here; whether the scene is
    // copied is decided by the modifiers at release.
    if (m_dragging) {
        if (event->key() == Qt::Key_Escape) {
            m_dragging = false;
            m_dragItem = -1;
            m_markerItem = -1;
            m_scrollTimer.stop();
            unsetCursor();
            viewport()->update();
        } else if (event->key() == Qt::Key_Control) {
            setCursor(Qt::DragCopyCursor);
        }
        event->accept();
        return;
    }
    if (!IsRenaming()) {
        if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
            RunCommand(kRename);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            RunCommand(kDelete);
            event->accept();
            return;
        }
    }
    CFlexListCtrl::keyPressEvent(event);
}

void CSceneListWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    auto add = [&](int id, const QString& text) {
        QAction* action = menu.addAction(text);
        // The state is read once while the menu is built. RunCommand checks it again when an entry
        // is chosen.
        action->setEnabled(IsCommandEnabled(id));
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    };
    add(kNewScene, tr("Add Scene"));
    add(kInsertScene, tr("Insert Scene"));
    add(kDuplicate, tr("Duplicate Scene"));
    menu.addSeparator();
    add(kCut, tr("Cut"));
    add(kCopy, tr("Copy"));
    add(kPaste, tr("Paste"));
    add(kDelete, tr("Delete\tDel"));
    menu.addSeparator();
    add(kRename, tr("Rename...\tF2"));
    menu.exec(event->globalPos());
    event->accept();
}

void CSceneListWnd::focusInEvent(QFocusEvent* event) {
    CFlexListCtrl::focusInEvent(event);
    if (GetSingleSelection() >= 0) {
        InvalidateItem(GetSingleSelection());
        // Tells the properties panel to turn to the pages for this kind of scene. Without a
        // selection there is nothing to show and no signal is sent.
        FireNamedSignal(m_background ? "BkScenePropSet" : "ScenePropSet", 0);
    }
}

void CSceneListWnd::focusOutEvent(QFocusEvent* event) {
    CFlexListCtrl::focusOutEvent(event);
    // The frame and the name of a selected row look different without the focus, so that row has
    // to be repainted.
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}

// ------------------------------------------------------------ the panel

CScenePanelWnd* GetScenePanelWnd() { return g_panel; }

CScenePanelWnd::CScenePanelWnd(QWidget* parent) : CTabPanelWnd(parent) {
    setObjectName(QStringLiteral("CScenePanelWnd"));
    m_lists[0] = new CSceneListWnd(this);
    m_lists[1] = new CBkSceneListWnd(this);
    m_lists[1]->hide();
    m_tabs = new CTabCtrlEx(this, 291, kTabPlacementTop);
    m_tabs->SetMargins(5, 5);
    m_tabs->AddItem(QString::fromStdString(LoadStringId(432)));
    m_tabs->AddItem(QString::fromStdString(LoadStringId(433)));
    m_tabs->SetCurSel(0, false, true);
    // Connected after the first tab was set, so that OnTabChanged cannot run before the toolbar it
    // updates exists.
    connect(m_tabs, &CTabCtrlEx::selChange, this, &CScenePanelWnd::OnTabChanged);

    m_maskDisplay = new CEBitmapBtn(this);
    m_maskDisplay->setObjectName(QStringLiteral("2008"));
    m_maskDisplay->setAccessibleName(tr("Mask Display"));
    m_maskDisplay->setToolTip(tr("Mask Display"));
    // Checkable only so that readers of the window see the state; the
    // button shows its own check, which the panel sets.
    m_maskDisplay->setCheckable(true);
    m_maskDisplay->setFocusPolicy(Qt::NoFocus);
    m_maskDisplay->LoadPngImages(558, 557, 558, 557);
    // The mask display is on unless the profile says otherwise. The stage editor is told right
    // away, so that thumbnails and stage start out alike.
    const bool mask = GetAppProfile().GetProfileInt("Scene Set", "Mask Display", 1) != 0;
    m_maskDisplay->setChecked(mask);
    m_maskDisplay->SetCheck(mask);
    GetStageEditor().SetMaskDisplay(mask ? 1 : 0);
    connect(m_maskDisplay, &QAbstractButton::clicked, this, [this] {
        // The click toggled the state; the handler inverts it itself.
        m_maskDisplay->setChecked(!m_maskDisplay->isChecked());
        OnToggleMaskDisplay();
    });

    // The toolbar keeps Qt's buttons (they carry the commands' names,
    // tooltips and enabled states, and screen readers read them), but the
    // panel paints the bar and every button itself: the pictures of a strip
    // over the panel colour, the hot and pressed backgrounds under them.
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("59392"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(kToolImageSide, kToolImageSide));
    m_toolBar->layout()->setSpacing(0);
    m_toolBar->setContentsMargins(0, 0, 0, 0);
    m_toolBar->installEventFilter(this);
    m_toolStrips[0] = LoadPicture(590);
    m_toolStrips[1] = LoadPicture(624);
    m_toolBacks[0] = LoadPicture(639);
    m_toolBacks[1] = LoadPicture(572);
    struct Tool {
        int id;
        const char* text;
    };
    // The order is fixed by the picture strips: the first tool takes cell 0, the next cell 1, and
    // so on. DrawToolButton finds the cell by the action's position in the toolbar, so a separator
    // or a tool put in between would shift the pictures after it.
    const Tool tools[] = {{CSceneListWnd::kNewScene, "Add Scene"},
                          {CSceneListWnd::kInsertScene, "Insert Scene"},
                          {CSceneListWnd::kDelete, "Delete Scene"},
                          {CSceneListWnd::kMoveUp, "Move Up"},
                          {CSceneListWnd::kMoveDown, "Move Down"}};
    int cell = 0;
    for (const Tool& tool : tools) {
        // The icon is what the toolbar's overflow menu shows.
        QIcon icon(QPixmap::fromImage(StripImage(m_toolStrips[0], cell, kToolImageSide)));
        icon.addPixmap(QPixmap::fromImage(StripImage(m_toolStrips[1], cell, kToolImageSide)), QIcon::Disabled);
        ++cell;
        QAction* action = m_toolBar->addAction(icon, tr(tool.text));
        action->setData(tool.id);
        action->setToolTip(tr(tool.text));
        if (QWidget* button = m_toolBar->widgetForAction(action)) {
            button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
            button->installEventFilter(this);
        }
        const int id = tool.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (CSceneListWnd* list = GetCurrentList()) {
                // Delete works on the focused window, and a click on the toolbar does not have to
                // give the list the focus.
                if (id == CSceneListWnd::kDelete) list->setFocus();
                list->RunCommand(id);
            }
            UpdateCommands();
        });
    }
    for (CSceneListWnd* list : m_lists) {
        connect(list, &CFlexListCtrl::notify, this, [this, list](int code) { OnListNotify(list, code); });
        connect(list, &CSceneListWnd::commandDone, this, &CScenePanelWnd::UpdateCommands);
    }
    // The toolbar follows the document, the current scene and clipboard
    // edits made elsewhere.
    int n = 0;
    for (const char* name : {"ChangeMainMovie2", "ChangeCurrentScene2", "ChangeMovieProperties"})
        m_listeners[n++] = std::make_unique<CScopedSignalListener>(name, [this](std::intptr_t) { UpdateCommands(); });
    g_panel = this;
    UpdateCommands();
}

CScenePanelWnd::~CScenePanelWnd() {
    // No signal may reach UpdateCommands once the panel is going down. The lists are deleted here,
    // while the panel's members still exist, instead of being left to the base class as child
    // widgets.
    for (auto& listener : m_listeners) listener.reset();
    GetAppProfile().WriteProfileInt("Scene Set", "Mask Display", m_maskDisplay->GetCheck());
    if (g_panel == this) g_panel = nullptr;
    delete m_lists[0];
    delete m_lists[1];
}

int CScenePanelWnd::GetCurrentTab() const { return m_tabs->GetCurSel(); }

CSceneListWnd* CScenePanelWnd::GetCurrentList() const { return GetCurrentTab() == 1 ? m_lists[1] : m_lists[0]; }

// Switches the view only: it shows the right list itself and issues no command. OnTabChanged, by
// contrast, also changes the current scene.
void CScenePanelWnd::SelectTab(int index) {
    if (index < 0 || index >= m_tabs->GetItemCount() || index == m_tabs->GetCurSel()) return;
    m_tabs->SetCurSel(index, false);
    m_lists[0]->setVisible(index == 0);
    m_lists[1]->setVisible(index == 1);
    UpdateCommands();
}

void CScenePanelWnd::OnTabChanged(int index) {
    CSceneListWnd* shown = GetList(index);
    m_lists[0]->setVisible(index != 1);
    m_lists[1]->setVisible(index == 1);
    // Taking the focus also sends the list's properties signal, so the properties panel follows
    // the tab.
    shown->setFocus();
    if (CMovie* movie = GetDocumentMovie()) {
        if (index == 1) {
            // Returns to the background scene used last, or to the first one. If the movie has
            // none, the current scene stays as it was. The main tab below follows the same order.
            if (movie->lastBkScene || !movie->bkScenes.empty())
                Commands().Execute(std::make_unique<CSetCurrentSceneCommand>(
                    movie->lastBkScene ? movie->lastBkScene : movie->bkScenes.front().get(), true, false));
        } else {
            CSceneBase* main = movie->lastMainScene;
            if (!main && !movie->scenes.empty()) main = movie->scenes.front().get();
            if (main) Commands().Execute(std::make_unique<CSetCurrentSceneCommand>(main, false, true));
        }
    }
    UpdateCommands();
}

// The lists send code 0 before their selection moves and code 1 afterwards.
void CScenePanelWnd::OnListNotify(CSceneListWnd* list, int code) {
    // Before the selection moves, text being typed on the stage is ended.
    if (code == 0 && GetEditWindows().IsTextEditing()) RefreshCurrentScene(true);
    if (code != 1) return;
    CSceneBase* scene = list->GetSelectedScene();
    CMovie* movie = GetDocumentMovie();
    // The comparison stops the circle: when a list only follows the document, the selected scene
    // is already the current one and no further command is run.
    if (scene && movie && scene != movie->currentScene)
        Commands().Execute(std::make_unique<CSetCurrentSceneCommand>(scene, !scene->IsMainScene(), false));
    UpdateCommands();
}

void CScenePanelWnd::OnToggleMaskDisplay() {
    // Turns the button's own check round, not Qt's, and then sets both alike. That is why the
    // click handler first undoes Qt's toggle.
    const bool on = !m_maskDisplay->GetCheck();
    m_maskDisplay->setChecked(on);
    m_maskDisplay->SetCheck(on);
    m_maskDisplay->update();
    // The lines from the button to the two tabs are painted by the panel outside the button, so
    // the whole strip across the panel is repainted.
    update(0, m_maskDisplay->y(), width(), m_maskDisplay->height());
    GetStageEditor().SetMaskDisplay(on ? 1 : 0);
    // Sent after the stage editor has the new state, because listeners read it from there.
    // Argument 1 lets the background list skip the work.
    FireNamedSignal("ChangeMovieProperties", 1);
}

void CScenePanelWnd::UpdateCommands() {
    CSceneListWnd* list = GetCurrentList();
    for (QAction* action : m_toolBar->actions()) action->setEnabled(list && list->IsCommandEnabled(action->data().toInt()));
}

void CScenePanelWnd::RecalcLayout() {
    CTabPanelWnd::RecalcLayout();
    const QRect r = GetContentRect();
    if (!m_tabs) return;
    const int tabHeight = m_tabs->GetTabHeight();
    // The layout is measured up from the bottom edge, which is r.bottom() + 1 because QRect counts
    // its last pixel. With the edge at 500 and tabs 20 high, the toolbar starts at 475, the mask
    // button at 453 and the tabs at 429. The lists get all that is above the tabs.
    m_toolBar->setGeometry(r.left() + 3, r.bottom() + 1 - 25, r.width() - 3, 22);
    m_tabs->setGeometry(r.left(), r.bottom() + 1 - tabHeight - 51, r.width(), tabHeight);
    const int w0 = m_tabs->GetItemSize(0).width(), w1 = m_tabs->GetItemSize(1).width();
    // Centres the 18 wide button between the middles of the two tabs. With both tabs 60 wide the
    // middles are 30 and 95, halfway is 62, and the button starts at 53.
    m_maskDisplay->setGeometry((w0 / 2 + w0 + w1 / 2 + 5) / 2 - 9, r.bottom() + 1 - 47, 18, 18);
    const QRect lists(r.left(), r.top(), r.width(), std::max(0, m_tabs->y() - r.top()));
    m_lists[0]->setGeometry(lists);
    m_lists[1]->setGeometry(lists);
}

void CScenePanelWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = GetContentRect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), std::max(0, r.height() - 25)),
                     Rgb(GetSkinColors().SkinPanelBack));
    // With the mask display on, lines run from the middle of each tab down and across to the
    // button. The two x positions repeat the sums in RecalcLayout and must change together with
    // them. The max and min keep the lines from running backwards when the tabs are narrow.
    if (m_maskDisplay->GetCheck()) {
        const int w0 = m_tabs->GetItemSize(0).width(), w1 = m_tabs->GetItemSize(1).width();
        const int c0 = w0 / 2, c1 = w0 + w1 / 2 + 5;
        const QRect s = m_maskDisplay->geometry();
        const int mid = (s.top() + s.bottom()) / 2;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(c0, s.top(), c0, mid);
        painter.drawLine(c0, mid, std::max(c0, s.left() - 2), mid);
        painter.drawLine(std::min(c1, s.right() + 2), mid, c1, mid);
        painter.drawLine(c1, mid, c1, s.top());
    }
}

// Gives the position of the button's action in the toolbar, which is also its cell in the picture
// strips, or -1 for a widget that is not one of the buttons.
int CScenePanelWnd::ToolButtonIndex(const QObject* widget) const {
    const QList<QAction*> actions = m_toolBar->actions();
    for (int b = 0; b < actions.size(); ++b)
        if (m_toolBar->widgetForAction(actions[b]) == widget) return b;
    return -1;
}

bool CScenePanelWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && m_toolBar) {
        if (watched == m_toolBar) {
            QPainter painter(m_toolBar);
            painter.fillRect(m_toolBar->rect(), Rgb(GetSkinColors().SkinPanelBack));
            // Returning true keeps Qt from painting its own toolbar over this. Events other than
            // painting go on as usual, so hover, press and tooltips still work.
            return true;
        }
        const int index = ToolButtonIndex(watched);
        if (index >= 0) {
            auto* button = static_cast<QToolButton*>(watched);
            QPainter painter(button);
            DrawToolButton(painter, *button, index);
            return true;
        }
    }
    return CTabPanelWnd::eventFilter(watched, event);
}

void CScenePanelWnd::DrawToolButton(QPainter& painter, const QToolButton& button, int index) const {
    const QRect r = button.rect();
    painter.fillRect(r, Rgb(GetSkinColors().SkinPanelBack));
    const int x = (r.width() - kToolImageSide) / 2, y = (r.height() - kToolImageSide) / 2;
    const QImage& strip = m_toolStrips[button.isEnabled() ? 0 : 1];
    const QImage image = StripImage(strip, index, kToolImageSide);
    // Handled first, so a disabled button gets neither the hot nor the pressed background. A
    // picture that could not be loaded is left out and the plain background stays.
    if (!button.isEnabled()) {
        if (!image.isNull()) DrawTransparentBitmap(painter, x, y - 1, image, kToolKey);
        return;
    }
    if (button.isDown() || button.isChecked()) {
        // Pressed: the pressed background, the picture one pixel right and
        // down of its resting place.
        if (!m_toolBacks[1].isNull()) StretchBitmap(painter, r, m_toolBacks[1], m_toolBacks[1].rect());
        if (!image.isNull()) DrawTransparentBitmap(painter, x + 1, y, image, kToolKey);
        return;
    }
    if (button.underMouse() && !m_toolBacks[0].isNull()) StretchBitmap(painter, r, m_toolBacks[0], m_toolBacks[0].rect());
    if (!image.isNull()) DrawTransparentBitmap(painter, x, y - 1, image, kToolKey);
}

void CScenePanelWnd::focusInEvent(QFocusEvent*) {
    // The panel does not keep the focus itself, since the keys and the clipboard commands are
    // meant for the list being shown.
    if (CSceneListWnd* list = GetCurrentList()) list->setFocus();
}
