#pragma once
// CWebsitWnd: the resource tab's invitation to download more resources: a
// centred paragraph a quarter down the panel and, 24 pixels under it, a
// link label that opens the download address.
#include <QString>
#include <QWidget>

#include <functional>

class CLinkLabel;

class CWebsitWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLinkId = 200;
    static constexpr int kLinkGap = 24;

    explicit CWebsitWnd(QWidget* parent = nullptr);
    ~CWebsitWnd() override;

    // Opens an address; the desktop's browser unless a test sets its own.
    using Opener = std::function<void(const QString& address)>;
    void SetOpener(Opener opener) { m_open = std::move(opener); }
    // The address the link opens.
    static QString DownloadAddress();
    CLinkLabel* GetLink() const { return m_link; }
    // Where the paragraph lies at the present size.
    QRect ParagraphRect() const;
    void OnLinkClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void PlaceLink();
    QString Paragraph() const;

    CLinkLabel* m_link;
    Opener m_open;
};
