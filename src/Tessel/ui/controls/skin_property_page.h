#pragma once
// CSkinPropertyPage: the base of the property pages. It paints the page and
// its controls in the current skin's colours and follows "ChangeSkin",
// gives its controls tooltips, and scrolls its controls vertically when the
// page is lower than its content (10 px a line or wheel notch, 20 a page;
// moves under 10 px are dropped unless they reach a bound).
#include <QWidget>

#include "Tessel/core/signals/signals.h"
#include "Tessel/ui/core/edit_rules.h"

class QScrollBar;

class CSkinPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CSkinPropertyPage(QWidget* parent = nullptr);
    ~CSkinPropertyPage() override;

    // The height of the page's content in pixels.
    virtual int GetPageHeight() const = 0;
    // Takes the current skin's colours.
    virtual void OnSkinChanged();

    // The page's controls live in this widget, which scrolls.
    QWidget* GetContent() const { return m_content; }
    QScrollBar* GetScrollBar() const { return m_scrollBar; }
    int GetScrollPosition() const { return m_state.position; }
    const CPageScrollState& GetScrollState() const { return m_state; }

    void AddWindowToolTipText(QWidget* window, const QString& text);
    void AddWindowToolTip(QWidget* window, unsigned textId);
    void AddWindowCaptionToolTip(QWidget* window);

    // Fits the scroll range to the content and the page's height.
    void UpdateScrollRange();
    // A scroll request as the scroll bar or the wheel makes it.
    void OnVScroll(PageScrollCode code, int thumbPosition = 0);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ApplyPosition(int position);
    void LayOut();

    QWidget* m_content;
    QScrollBar* m_scrollBar;
    CPageScrollState m_state;
    bool m_syncing = false;
    CScopedSignalListener m_skinListener;
};
