#pragma once
// CPreviewDlg: File > Preview's window, a dialog whose whole client area is
// the movie player. It is sized for the movie, comes back where the user
// last put it (for the rest of the run), can hide its caption while the
// pointer is away from it, and carries out the movie's FSCommands: full
// screen, scaling, the context menu, and trace lines into the Output pane.
#include <QDialog>
#include <QPoint>

#include <string>

#include "Tessel/ui/player/flash_player.h"

class QTimer;

class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    // temporary: the movie is a preview export, deleted with the window and
    // the window sized for clientSize; otherwise the window is 400 x 300.
    CPreviewDlg(const std::string& moviePath, bool temporary, QSize clientSize, QWidget* parent);
    ~CPreviewDlg() override;

    const std::string& GetPath() const { return m_path; }
    IFlashPlayer* GetPlayer() const { return m_player; }
    bool IsFullScreen() const { return m_fullScreen; }
    bool IsCaptionShown() const { return m_captionShown; }
    int GetTimerInterval() const;
    // The movie's FSCommand.
    void OnFSCommand(const QString& command, const QString& arguments);
    // Escape: leaves full screen or closes the window, as the options say.
    void OnEscape();
    // Hides or shows caption and frame; the client area stays in place.
    void ShowCaption(bool show);
    // One tick of the caption timer, with the cursor where it is or at a
    // given screen point.
    void OnCaptionTimer();
    void OnCaptionTimerAt(const QPoint& cursor);
    // Forgets the remembered position (the frame does so when it goes).
    static void ResetPosition();
    static QPoint GetSavedPosition();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void SetFramed(bool framed, const QRect& geometry);
    void SavePosition();
    void RestorePosition();

    std::string m_path;
    bool m_temporary;
    IFlashPlayer* m_player = nullptr;
    QTimer* m_timer;
    bool m_fullScreen = false;
    bool m_captionShown = true;
    bool m_outputShown = false;
    bool m_positionSaved = false;
    QRect m_savedRect;
    QMargins m_frameMargins;
};
