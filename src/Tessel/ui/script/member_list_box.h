#pragma once
// The ActionScript editor's pop-up member list and the code hint window:
// single program-wide tool windows that never take the focus. The
// application's event filter passes every event to their filters, which
// cancel the list or hide the hint on clicks elsewhere.
#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string>
#include <vector>

class CPopupFrameWnd;
class QEvent;
class QTimer;

class CMemberListBox : public QListWidget {
    Q_OBJECT
public:
    enum Icon { kIconVariable = 0, kIconFunction = 1 };
    CMemberListBox();
    ~CMemberListBox() override;

    CPopupFrameWnd* GetFrame() const { return m_frame; }
    // Adds an entry in sorted place; returns its row.
    int AddItem(const QString& text, int icon);
    int SetItemHeight(int pixels);
    int GetItemHeight() const { return m_itemHeight; }
    int GetMaxItemWidth() const;
    // Selects the entry that begins with the text, or highlights the one for
    // its longest leading part; returns the selected row or -1.
    int SelectPrefix(const QString& text);
    void SelectItem(int index);
    void CenterItem(int index);
    int GetHotItem() const { return m_hot; }
    void SetHotItem(int index);
    // The entries' texts in list order.
    std::vector<std::string> Texts() const;
    // Cancels the list on a click outside it.
    void FilterAppMessage(QObject* watched, QEvent* event);
    bool IsShown() const;

    static CMemberListBox* Get();
    static CMemberListBox* Find();

signals:
    // An entry was chosen (double-click).
    void committed();
    // A click elsewhere.
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnTrackTimer();
    CPopupFrameWnd* m_frame = nullptr;
    int m_itemHeight = 16;
    int m_hot = -1;
    bool m_tracking = false;
    QTimer* m_trackTimer = nullptr;
};

// The parameter hint shown under the caret.
class CCodeHintWnd : public QWidget {
    Q_OBJECT
public:
    CCodeHintWnd();
    // Lays the texts out with the window's font (the editor's) and sizes the
    // window: prefix, parameters with ", " between and ")" after the last,
    // the description below, wrapped at the maximum width.
    void SetHint(const QString& prefix, const std::vector<QString>& params, const QString& description, int current);
    int GetCurrentParam() const { return m_current; }
    const QString& GetPrefix() const { return m_prefix; }
    // Hides the window on clicks and Escape; never consumes the event.
    void FilterMessage(QObject* watched, QEvent* event);

    static CCodeHintWnd* Get();
    static CCodeHintWnd* Find();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maxWidth = 600;
    int m_current = 0;
    QString m_prefix;
    std::vector<QString> m_params;
    std::vector<QRect> m_paramRects;
    QString m_description;
    QRect m_descriptionRect;
};
