/*
 * Runs a movie in a window and ties it to the desktop: position, caption, full screen and Escape.
 * Commands and trace lines from the player are queued and end in OnFSCommand, which Escape also
 * uses to leave full screen. A timer polls the pointer to decide whether the caption shows, and
 * both it and full screen change the frame through SetFramed. The position outlives each window in
 * one file-level variable, written once per window on closing.
 */
#include "Tessel/ui/dialogs/preview_dlg.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/core/file_helpers.h"
#include "Tessel/ui/core/preview_rules.h"
#include "Tessel/ui/core/ui_rules.h"

namespace {
// Top left corner of the framed window last closed, shared by successive windows; both coordinates
// at kNoSavedPosition mean none yet.
QPoint g_savedPosition(kNoSavedPosition, kNoSavedPosition);

// The whole screen, not just the area free of task bars, since full screen uses it too.
QRect ScreenRect(const QWidget* widget) {
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

// The next window with a parent is centred on it again.
void CPreviewDlg::ResetPosition() { g_savedPosition = QPoint(kNoSavedPosition, kNoSavedPosition); }

QPoint CPreviewDlg::GetSavedPosition() { return g_savedPosition; }

CPreviewDlg::CPreviewDlg(const std::string& moviePath, bool temporary, QSize clientSize, QWidget* parent)
    : QDialog(parent), m_path(moviePath), m_temporary(temporary) {
    setObjectName(QStringLiteral("CPreviewDlg"));
    setWindowTitle(tr("Preview"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    QSize size = temporary ? clientSize : QSize(400, 300);
    // The caller's size may be empty; the window is at least 1 x 1.
    resize(size.expandedTo(QSize(1, 1)));
    if (parent) {
        QRect owner = parent->window()->geometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    // Needs the final size, and overrides the centring above when a position is remembered.
    RestorePosition();

    m_player = CreateFlashPlayer(this);
    if (m_player) {
        m_player->GetWidget()->setGeometry(rect());
        // The lambda copies both strings, and with this as context object Qt drops a queued call
        // if the dialog is destroyed first.
        m_player->SetFsCommandHandler([this](const QString& command, const QString& arguments) {
            // The page's call arrives while the player is busy: act after it.
            QMetaObject::invokeMethod(this, [this, command, arguments] { OnFSCommand(command, arguments); },
                                      Qt::QueuedConnection);
        });
        // The movie's own trace lines go the way of its "trace" FSCommand.
        m_player->SetTraceHandler([this](const QString& line) {
            QMetaObject::invokeMethod(this, [this, line] { OnFSCommand(QStringLiteral("trace"), line); },
                                      Qt::QueuedConnection);
        });
        m_player->Zoom(0);
        m_player->SetMovie(QStringLiteral("1"));
        m_player->SetMovie(QString::fromStdString(m_path));
    }
    // Escape reaches the window wherever the keyboard is in it: the player
    // takes every key it is given for the movie.
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WindowShortcut);
    connect(escape, &QAction::triggered, this, &CPreviewDlg::OnEscape);
    addAction(escape);
    m_timer = new QTimer(this);
    m_timer->setInterval(kCaptionShownInterval);
    connect(m_timer, &QTimer::timeout, this, &CPreviewDlg::OnCaptionTimer);
    m_timer->start();
}

// Covers a window destroyed without done(); after done() the save here does nothing.
CPreviewDlg::~CPreviewDlg() {
    SavePosition();
    if (m_temporary) RemoveFile(m_path, false);
}

int CPreviewDlg::GetTimerInterval() const { return m_timer->interval(); }

// Saved point and move() both refer to the frame's corner, so the frame's size, not the client's,
// is fitted to the screen.
void CPreviewDlg::RestorePosition() {
    if (g_savedPosition == QPoint(kNoSavedPosition, kNoSavedPosition)) return;
    QRect screen = ScreenRect(this);
    QRect frame = frameGeometry();
    CRectI rect{g_savedPosition.x(), g_savedPosition.y(), g_savedPosition.x() + frame.width(),
                g_savedPosition.y() + frame.height()};
    rect = MoveRectOntoScreen(rect, screen.width(), screen.height());
    move(rect.left, rect.top);
}

// The first call wins, so the destructor cannot overwrite what done() saved while the window was
// still up.
void CPreviewDlg::SavePosition() {
    if (m_positionSaved) return;
    m_positionSaved = true;
    // In full screen the rectangle from before it counts. A client at (100, 100) with margins 4
    // and 24 is saved as (96, 76).
    QRect normal = m_fullScreen ? m_savedRect : geometry();
    // Without a caption the framed window would start up and left of the client.
    QPoint topLeft = normal.topLeft() - QPoint(m_frameMargins.left(), m_frameMargins.top());
    if (m_captionShown && !m_fullScreen) topLeft = frameGeometry().topLeft();
    g_savedPosition = topLeft;
}

// Saved before the base class hides the window.
void CPreviewDlg::done(int result) {
    SavePosition();
    QDialog::done(result);
}

// Keeps the player filling the client area, in full screen as well; there may be no player.
void CPreviewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_player) m_player->GetWidget()->setGeometry(rect());
}

// Changing window flags hides a visible window, so visibility is read first and the window shown
// again at the end. The geometry is the client area, without the frame.
void CPreviewDlg::SetFramed(bool framed, const QRect& geometry) {
    bool visible = isVisible();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, !framed);
    setWindowFlags(flags);
    setGeometry(geometry);
    if (visible) show();
}

// The margins must be measured while the frame is still there; they later place the hidden caption
// for the pointer test and the saved position. If frame and client are equal there is nothing to
// measure and the earlier margins stay.
void CPreviewDlg::ShowCaption(bool show) {
    if (show == m_captionShown) return;
    QRect client = geometry();
    if (!show) {
        QRect frame = frameGeometry();
        if (frame != client)
            m_frameMargins = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                      frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    m_captionShown = show;
    SetFramed(show, client);
    m_timer->setInterval(show ? kCaptionShownInterval : kCaptionHiddenInterval);
}

void CPreviewDlg::OnCaptionTimer() { OnCaptionTimerAt(QCursor::pos()); }

void CPreviewDlg::OnCaptionTimerAt(const QPoint& cursor) {
    const CAppOptions& options = GetAppOptions();
    QRect client = geometry();
    // Where the frame is or would be, so a pointer over the hidden caption's place can be told
    // apart. Until margins are measured, 4 at the sides and bottom and 24 on top stand in.
    QRect framed = client.marginsAdded(m_frameMargins.isNull() ? QMargins(4, 24, 4, 4) : m_frameMargins);
    // QRect's right and bottom are inclusive, hence the + 1: a client at 100, 400 wide, has
    // right() 499 and is passed as 500.
    bool wanted = PreviewCaptionWanted(options.autoHideCaption, isMinimized() || isMaximized(), m_fullScreen,
                                       cursor.x(), cursor.y(),
                                       {client.left(), client.top(), client.right() + 1, client.bottom() + 1},
                                       {framed.left(), framed.top(), framed.right() + 1, framed.bottom() + 1},
                                       m_captionShown);
    ShowCaption(wanted);
}

// Plain Escape is taken here because QDialog would close the window without asking the options.
void CPreviewDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        OnEscape();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPreviewDlg::OnEscape() {
    const CAppOptions& options = GetAppOptions();
    // With quitFullscreenOnEsc off, Escape in full screen can still close the window; with both
    // options off it does nothing.
    if (m_fullScreen && options.quitFullscreenOnEsc) OnFSCommand(QStringLiteral("fullscreen"), QStringLiteral("false"));
    else if (options.closePreviewOnEsc) reject();
}

void CPreviewDlg::OnFSCommand(const QString& command, const QString& arguments) {
    CPreviewCommand action = ReadFsCommand(command.toStdString(), arguments.toStdString());
    switch (action.action) {
    case PreviewAction::FullScreenOn: {
        // A repeated command must not replace m_savedRect with the full screen rectangle.
        if (m_fullScreen) return;
        m_savedRect = geometry();
        // With the caption hidden there is no frame to measure, and the margins from before it was
        // hidden stay valid.
        if (m_captionShown) {
            QRect frame = frameGeometry();
            if (frame != m_savedRect)
                m_frameMargins = QMargins(m_savedRect.left() - frame.left(), m_savedRect.top() - frame.top(),
                                          frame.right() - m_savedRect.right(), frame.bottom() - m_savedRect.bottom());
        }
        m_fullScreen = true;
        SetFramed(false, ScreenRect(this));
        return;
    }
    case PreviewAction::FullScreenOff:
        if (!m_fullScreen) return;
        m_fullScreen = false;
        // The window comes back with its caption even if it was hidden before, and the flag has to
        // match the frame SetFramed restores.
        m_captionShown = true;
        SetFramed(true, m_savedRect);
        return;
    case PreviewAction::AllowScale:
        if (m_player) m_player->SetScaleMode(PreviewScaleMode(action.flag));
        return;
    case PreviewAction::ShowMenu:
        if (m_player) m_player->SetMenu(action.flag);
        return;
    case PreviewAction::Trace:
    case PreviewAction::Other: {
        IOutputPane* pane = GetOutputPane();
        if (!pane) return;
        // The pane is brought up only for this window's first line, so later lines do not reopen
        // one the user has closed.
        if (!m_outputShown) {
            pane->ShowBar(1);
            m_outputShown = true;
        }
        pane->Print(action.line);
        return;
    }
    }
}
