#pragma once
// The main frame's status bar: painted in the current skin's colours (a
// gradient, two lines at the top, pane texts with separators and a size
// grip), with a progress bar that long operations show over the first pane.
#include <QElapsedTimer>
#include <QRect>
#include <QStatusBar>

#include "Tessel/model/document/progress.h"

class QProgressBar;

class CProgressStatusBar : public QStatusBar, public IProgressReporter {
    Q_OBJECT
public:
    explicit CProgressStatusBar(QWidget* parent = nullptr);

    // The progress bar over a pane: 2 pixels in from its top left corner,
    // the pane's width less 4 (at most 200) and its height less 4.
    static QRect ProgressRect(const QRect& pane);
    // The first pane (the message area).
    QRect FirstPaneRect() const;

    // IProgressReporter: range 0..100 at 0, shown over the first pane;
    // percent clamped to 0..100 (the bar takes it at once, and is painted at
    // once at most every tenth of a second, otherwise by the event loop);
    // hidden again with the idle text.
    void BeginProgress() override;
    void SetProgress(int percent) override;
    void EndProgress() override;
    QProgressBar* GetProgressBar() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QProgressBar* m_progress;
    bool m_inProgress = false;
    // Since the bar was last painted at once.
    QElapsedTimer m_lastPaint;
};
