#pragma once
// The menus' hook: watches every menu window of the program. A menu that
// brings no look of its own takes the program's (the flat frame and items
// of CMenuEx); a menu item with an effect demonstration that stays
// highlighted for 500 ms shows the demonstration beside the menu in the
// effect demo window, and any other highlight, a move, a resize or the
// menu closing takes it away again.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTimer;
class CMenuEx;
class IFlashPlayer;

// CEffectDemoWnd: the borderless window beside an effect menu that plays
// the demonstration movie at the effect's frame label. Hidden while no
// demonstration shows; its player is made on the first demonstration.
class CEffectDemoWnd : public QWidget {
    Q_OBJECT
public:
    explicit CEffectDemoWnd(QWidget* owner);
    ~CEffectDemoWnd() override;

    // The player; null until a demonstration made it.
    IFlashPlayer* GetPlayer() const { return m_player; }
    // The demonstration movie; empty while the program has none.
    const QString& GetMoviePath() const { return m_moviePath; }
    void SetMoviePath(const QString& path) { m_moviePath = path; }
    // Makes the demonstration movie once, on the first demonstration (an
    // empty path: none); the window deletes that file when it goes.
    void SetMovieSource(std::function<QString()> source) { m_source = std::move(source); }
    // Stops the player, unloads the movie ("1") and hides the window.
    void Reset();
    // Shows the window at the rectangle (screen) playing the movie from the
    // label on the root timeline. Nothing without a movie: an empty square
    // beside the menu would show nothing.
    void ShowDemo(const QRect& area, const QString& label);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    IFlashPlayer* m_player = nullptr;
    QString m_moviePath;
    std::function<QString()> m_source;
    // The movie made by the source, deleted with the window.
    QString m_ownMovie;
};

// The program's demo window: made by start-up with the main window as its
// owner, gone with it (null before and after).
CEffectDemoWnd* CreateEffectDemoWnd(QWidget* owner);
CEffectDemoWnd* GetEffectDemoWnd();

class CMenuHook : public QObject {
    Q_OBJECT
public:
    CMenuHook();
    ~CMenuHook() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The highlight of the menu moved to the action (null: to none).
    void OnHighlight(QMenu* menu, QAction* action);
    // Takes any pending or shown demonstration away.
    void CancelDemo();
    bool IsDemoPending() const;
    QRect GetPendingRect() const { return m_pendingRect; }
    const QString& GetPendingLabel() const { return m_pendingLabel; }
    // The demonstration timer's end: shows the pending demonstration.
    void OnDemoTimer();
    // The look given to menus without one of their own.
    CMenuEx* GetStyle() const { return m_style; }

private:
    void Watch(QMenu* menu);

    CMenuEx* m_style;
    QTimer* m_timer;
    QRect m_pendingRect;
    QString m_pendingLabel;
};

// Installs the hook for the program (once); RemoveMenuHook takes it away
// and gives the menus it styled their own look back. Process-wide by
// nature: it watches every menu the application shows, whoever made it.
void InstallMenuHook();
void RemoveMenuHook();
CMenuHook* GetMenuHook();
