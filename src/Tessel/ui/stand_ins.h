#pragma once
// Plain windows that stand in for the custom controls the program will
// have: the start-up splash, the status bar with its progress bar and the
// one-line input box.
#include <QDialog>
#include <QStatusBar>
#include <QWidget>

#include <optional>
#include <string>

#include "Tessel/model/document/progress.h"

class QProgressBar;
class QLineEdit;

// The splash shown while the main frame builds its panels.
class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    explicit CSplashWnd(QWidget* owner = nullptr);
    // Shows it centred over the owner (or the screen) and paints it at once.
    void ShowSplash();
};
// The splash, created on first use; DeleteSplashWnd closes and deletes it.
CSplashWnd* GetSplashWnd();
void DeleteSplashWnd();

// The status bar: a message pane, the lock-key panes and a progress bar
// that the model drives through IProgressReporter.
class CProgressStatusBar : public QStatusBar, public IProgressReporter {
    Q_OBJECT
public:
    explicit CProgressStatusBar(QWidget* parent = nullptr);
    void BeginProgress() override;
    void SetProgress(int percent) override;
    void EndProgress() override;
    QProgressBar* GetProgressBar() const { return m_progress; }

private:
    QProgressBar* m_progress;
};

// A caption, a prompt and one line of text; the text on OK, none on Cancel.
class CInputBox {
public:
    static std::optional<std::string> Ask(QWidget* parent, const std::string& caption, const std::string& prompt,
                                          const std::string& text);
};
