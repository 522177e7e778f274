#pragma once
// Gives the keyboard back when one of the program's windows goes: a dialog,
// a progress window, a wizard, the preview. Every such window, shown, notes
// the window that was active then and the widget that had the keyboard in
// it. Hidden or closed while it has the keyboard, it leaves the program
// active without an active window unless someone activates another one: a
// window manager may or may not (the activation of a progress window that
// went before it arrived makes the hidden window the active one, until it
// is deleted), and without one nothing does; the shortcuts then stay dead
// until a click. Whenever a window went or an activation came or went, the
// program looks once its event loop is back: active without an active
// window, it activates the window noted and gives the keyboard to its
// widget; one that went meanwhile gives way to `home` (the main window) and
// to what `fallback` names there (the stage). A window shown in the
// meantime (the preview after its export's progress window) gets the
// keyboard instead and returns it in its turn; a modal window still up
// gets it whichever it is. While the user is in another program nothing
// is activated.
//
// A window the program opens (the main window, a dialog, the preview, a
// wizard) asks for the keyboard as it opens: a window manager would give
// it, but without one only the program's own request does (Qt makes it by
// itself for modal windows alone), and the preview's Escape would wait for
// a click. A window shown again at once after it was hidden (a change of
// its frame) asks for nothing.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class CKeyboardReturn : public QObject {
public:
    // Watches the application's windows for as long as it lives (a child of
    // home, which it never tracks itself).
    CKeyboardReturn(QWidget* home, std::function<QWidget*()> fallback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Return {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };
    bool Tracks(const QWidget* window) const;
    // Whether a window shown takes the keyboard: one of the program's own
    // windows or dialogs (not a tool window, a popup or a tip) that takes
    // the keyboard at all.
    static bool Opens(const QWidget* window);
    // Asks for the window's activation once its showing is done.
    void ActivateOpened(QWidget* window);
    void Remember(QWidget* shown);
    void Left(QWidget* hidden);
    void Forget(QObject* gone);
    // Looks, once the event loop is back, whether the program is the
    // active one without an active window, and activates one if so.
    void QueueCheck();
    void Check();

    QPointer<QWidget> m_home;
    std::function<QWidget*()> m_fallback;
    QHash<const QObject*, Return> m_returns;
    // The return of a window that went, until the event loop comes back to
    // it; a window shown before then (the progress window after the file
    // dialog) takes it over and is the one to get the keyboard.
    Return m_pending;
    QPointer<QWidget> m_pendingTaker;
    // The window hidden last, until the event loop comes back: shown again
    // before then, it is the same window with a new frame.
    QPointer<QWidget> m_justHidden;
    bool m_checkQueued = false;
};
