#pragma once
// The Output pane: a read-only text view ("Output", the last tab of the
// properties panel in the dock bar "Output") where compiler errors and
// movie traces appear, and the pane object through which any thread writes
// into it.
#include <QPlainTextEdit>

#include <mutex>
#include <string>
#include <vector>

#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/ui/panels/sizing_bar.h"

class QAction;

class COutputView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit COutputView(QWidget* parent = nullptr);
    // Appends the text at the end (CR LF and CR become line breaks); a caret
    // on the last line follows to the end of the text, a caret elsewhere
    // stays. UI thread only.
    void Print(const QString& text);
    // Deletes all text and puts the caret at the start.
    void ClearAll();
    // Whether "Clear All" has anything to clear.
    bool CanClearAll() const;
    QAction* GetClearAllAction() const { return m_clearAll; }
    QAction* GetCopyAction() const { return m_copy; }
signals:
    // After every Print: the panel brings the Output tab to the front.
    void printed();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QAction* m_copy;
    QAction* m_clearAll;
};

// The dock bar "Output" that carries the properties panel, whose last tab
// is the Output view.
class CPropertiesPanelWnd;
class COutputBar : public CPanelCtrlBar {
    Q_OBJECT
public:
    explicit COutputBar(QWidget* parent = nullptr);
    CPropertiesPanelWnd* GetPanel() const { return m_panel; }
    COutputView* GetOutputView() const;
    // Shows (non-zero) or hides the bar at once. UI thread only.
    void ShowBar(int show);
    // With the saved sizes and the collapsed state ("pop").
    void LoadSizes(const std::string& prefix) override;
    void SaveSizes(const std::string& prefix) override;

private:
    CPropertiesPanelWnd* m_panel;
};

// The model's way into the pane. Calls from any thread are queued in order
// and carried out on the bar's thread; each piece of text arrives whole and
// in the order printed, and a run of prints is inserted as one edit.
class COutputPaneSink : public QObject, public IOutputPane {
    Q_OBJECT
public:
    explicit COutputPaneSink(COutputBar* bar);
    ~COutputPaneSink() override;
    void ShowBar(int code) override;
    void ClearAll() override;
    void Print(const std::string& text) override;
    // Carries out what is queued; the bar's thread only.
    void Flush();

private:
    enum class Kind { Print, Clear, Show };
    struct Operation {
        Kind kind;
        std::string text;
        int code = 0;
    };
    void Enqueue(Operation operation);

    COutputBar* m_bar;
    std::mutex m_mutex;
    std::vector<Operation> m_pending;
    bool m_flushPosted = false;
};
