#pragma once
// The effect timeline window: the content of the TimeLine panel. It paints
// the rows, rulers and bars that CTimelineModel lays out and routes mouse,
// key, wheel and scroll-bar events to it; drags are event-driven trackers
// that any key, Escape included, or the loss of the mouse cancels.

#include <QMenu>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QLine>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QStaticText>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/ui/panels/sizing_bar.h"
#include "Tessel/ui/timeline/timeline_model.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"

class QScrollBar;
class QToolButton;

// The Select Effect dialog as Replace... reaches it: false when cancelled.
class ISelectEffectDialog {
public:
    virtual ~ISelectEffectDialog() = default;
    virtual bool Run(const CEffectList::Entry* preselected, ITSL_Parameters* preset,
                     const CEffectList::Entry*& chosen, ComPtr<ITSL_Parameters>& parameters) = 0;
};
// The sound's "Properties" sheet and the Play Sound dialog.
class ISoundDialogs {
public:
    virtual ~ISoundDialogs() = default;
    virtual void ShowProperties(CSceneSound& sound) = 0;
    virtual void PlaySound(CSceneSound& sound) = 0;
};

// How an object row shows its instance: the image of the element type
// icons and the string id of the name used when the instance has none.
struct TimelineElementLook {
    int icon;
    int defaultName;
};
TimelineElementLook TimelineElementLookOf(const CInstance& instance);

class CEffectWnd : public CTabPanelWnd {
    Q_OBJECT
public:
    explicit CEffectWnd(QWidget* parent = nullptr);
    ~CEffectWnd() override;

    CTimelineModel& Model() { return m_model; }
    const TimelineSelection& GetSelection() const { return m_model.GetSelection(); }

    void RecalcLayout() override;
    void LayoutPanel();
    void SetActive(bool active);
    // The Options dialog closed with OK: "Show All Elements in Timeline" again.
    void OnOptionsChanged();
    void ClearSelection() { m_model.ClearSelection(); }
    void SelectSoundRow() { m_model.SelectSoundRow(); }
    void SelectSceneSound(CSceneSound* sound) { m_model.SelectSceneSound(sound); }
    void SelectObject(CInstance* instance) { m_model.SelectObject(instance); }
    void SelectEffect(CInstance* instance, CEffectInstance* effect) { m_model.SelectEffect(instance, effect); }
    void SyncSelectionFromStage();

    // Commands (the menu and tool bar handlers).
    void OnTimeLineRemove();
    void OnTimeLineMoveUp() { m_model.Execute(m_model.MakeMoveCommand(true)); }
    void OnTimeLineMoveDown() { m_model.Execute(m_model.MakeMoveCommand(false)); }
    void OnTimeLineConfig();
    void OnTimeLineReplace();
    void OnLock();
    void OnUnlock();
    void SetFrameWidth(int width);
    int GetFrameWidth() const { return m_model.geometry.frameWidth; }
    // Menu 497, the zoom menu (its checked item follows the frame width).
    std::unique_ptr<QMenu> MakeZoomMenu();
    // Menus 423 (scene sounds) and 424 (objects and effects) with their
    // enabling.
    std::unique_ptr<QMenu> MakeContextMenu(bool sounds);

    void SetSelectEffectDialog(ISelectEffectDialog* dialog) { m_selectDialog = dialog; }
    void SetSoundDialogs(ISoundDialogs* dialogs) { m_soundDialogs = dialogs; }
    ISoundDialogs* GetSoundDialogs() const { return m_soundDialogs; }
    // The configuration sheet (tests replace it); default ConfigureEffect.
    std::function<bool(CInstance&, CEffectInstance*)> configure;

    QToolButton* MenuButton() const { return m_menuButton; }
    // Drawn state of the drags, for tests.
    bool IsTracking() const { return m_tracker != Tracker::kNone; }
    int GetSplitterPos() const { return m_model.geometry.splitter; }
    int GetSplitterBandX() const { return m_splitterBand; }
    QScrollBar* FrameScrollBar() const { return m_hbar; }
    QScrollBar* RowScrollBar() const { return m_vbar; }

    // Paints the whole window into the painter (the paint event's work).
    void PaintAll(QPainter& painter, const QRect& clip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Registers the dialogs the application installs into the timeline.
    friend bool RegisterTimelineInstallables();
    enum class Tracker { kNone, kBar, kEffectOrder, kObjectOrder, kSplitter };
    class Listener;

    void SyncScrollBars();
    void CancelTracking();
    void FinishTracking(std::unique_ptr<CCommand> command);
    void OnTimer();
    void HandleGridPressDone();
    bool CanConfigNow() const;
    void PaintNames(QPainter& p);
    void PaintGrid(QPainter& p);
    void PaintFrameRuler(QPainter& p);
    void PaintBottomStrip(QPainter& p);
    // Draws the frame ruler over its rectangle on a painter of the window's
    // coordinates.
    void ComposeFrameRuler(QPainter& p, const QRect& ruler, const QColor& background);
    void DrawStretchBar(QPainter& p, int x, int y, int width, int height, const QPixmap& bitmap, bool alpha, int cap);
    void ComposeStretchBar(QPainter& p, int x, int y, int width, int height, const QPixmap& bitmap, bool alpha,
                           int cap);
    void DrawBarLabel(QPainter& p, const QString& text, QColor color, const QRect& rect);
    void UpdateCursor(const QPoint& pos);
    // A prepared text, cut with an ellipsis to the width (-1: whole).
    const QStaticText& StaticText(const QString& text, int width, const QFont& font);
    // The names column's pictures, loaded once.
    void LoadPictures();
    // The menu button's picture of the current skin.
    void ApplySkinPictures();
    // The 16 x 16 icon of an effect row: its installed entry's image, or
    // the missing-effect picture.
    const QImage& EffectIcon(const CEffectInstance& effect);
    // A picture centred in the rectangle; nothing when it is missing.
    void DrawIcon(QPainter& p, const QRect& rect, const QImage& picture);
    // A mark or icon glyph centred in the rectangle.
    void DrawGlyph(QPainter& p, const QRect& rect, const QString& glyph);
    void UpdateTooltip(const QPoint& pos);
    // Cut, Copy and Paste of the context menus.
    void AddClipboardItems(QMenu& menu, bool ownItems);

    CTimelineModel m_model;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    QToolButton* m_menuButton = nullptr;
    QTimer m_timer;
    CWheelAccumulator m_wheel;
    Tracker m_tracker = Tracker::kNone;
    int m_splitterBand = -1;
    QPoint m_lastPos;
    bool m_active = false;
    bool m_syncing = false;
    // The bar bitmaps: summary, strip, effect, collapsed effect, sound,
    // collapsed sound; plain and selected.
    QPixmap m_bars[6][2];
    QImage m_expandIcons[2];
    QImage m_typeIcons[14];
    QImage m_soundIcons[3];
    QImage m_soundHeader;
    QImage m_rulerMarks[2];
    // Marks of an object row: clear, set.
    QImage m_marks[2];
    QImage m_missingEffect;
    QHash<int, QImage> m_effectIcons;
    ISelectEffectDialog* m_selectDialog = nullptr;
    ISoundDialogs* m_soundDialogs = nullptr;
    const void* m_tipTarget = nullptr;
    QFont m_rulerFont;
    QHash<QString, QStaticText> m_texts;
    // The font StaticText was last asked for, and its key.
    QFont m_textFont;
    QString m_textFontKey;
    QHash<QString, QPixmap> m_barCache;
    // The frame ruler as last composed, and what it was composed for.
    QString m_rulerKey;
    QPixmap m_ruler;
    // One row of the grid's columns, repeated over a band of whole rows
    // that is copied down the grid.
    QString m_stripKey;
    QPixmap m_strip;
    QHash<QString, QPixmap> m_cellCache;
    QHash<QString, QPixmap> m_labelCache;
    // Scratch lists of one paint, kept to spare allocations.
    QList<QLine> m_lines;
};
