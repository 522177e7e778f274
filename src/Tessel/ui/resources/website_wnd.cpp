/*
 * Paints a centred, wrapped paragraph on the skin's panel colour and keeps a clickable link label
 * under it. PlaceLink derives the link's place from ParagraphRect, so the two move together on a
 * resize or repaint. A click ends in OnLinkClicked, which checks the address before passing it to
 * the replaceable opener. The texts and the address come from the string table by number.
 */
#include "Tessel/ui/resources/website_wnd.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QPainter>
#include <QUrl>

#include "Tessel/ui/controls/labels.h"
#include "Tessel/ui/core/skin.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kStringParagraph = 388;
constexpr unsigned kStringDownload = 389;
constexpr unsigned kStringVisit = 521;
constexpr unsigned kStringAddress = 522;
// Shared by measuring and drawing: with different flags the measured height would no longer fit
// the painted text.
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QString Text(unsigned id) { return QString::fromStdString(LoadStringId(id)); }

QColor SkinColor(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

}  // namespace

CWebsitWnd::CWebsitWnd(QWidget* parent) : QWidget(parent), m_link(new CLinkLabel(this)) {
    setObjectName(QStringLiteral("CWebsitWnd"));
    setFocusPolicy(Qt::ClickFocus);
    m_link->setObjectName(QString::number(kLinkId));
    m_link->ModifyStyle(CTextLabel::kAutoSize, 0);
    m_link->SetAlignment(Qt::AlignHCenter);
    m_link->setText(Text(kStringVisit));
    m_link->SetCursor(QCursor(Qt::PointingHandCursor));
    m_link->SetBkColor(SkinColor(GetSkinColors().SkinPanelBack));
    m_open = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
    connect(m_link, &CLinkLabel::clicked, this, &CWebsitWnd::OnLinkClicked);
    PlaceLink();
}

CWebsitWnd::~CWebsitWnd() = default;

QString CWebsitWnd::DownloadAddress() { return Text(kStringAddress); }

QString CWebsitWnd::Paragraph() const { return Text(kStringParagraph); }

// In a panel 400 high the paragraph starts at 100. Only the height is taken from the measurement;
// the width stays the panel's, so the text is centred across all of it.
QRect CWebsitWnd::ParagraphRect() const {
    QRect text = rect();
    text.setTop(height() / 4);
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QRect measured = metrics.boundingRect(text, kTextFlags, Paragraph());
    return QRect(text.left(), text.top(), text.width(), measured.height());
}

// QRect::bottom() is the last row inside the rectangle, hence the + 1: a paragraph at 100 that is
// 30 high ends at 129, and the link starts at 154. The height of 4096 is only room to wrap in;
// boundingRect returns the space the text takes.
void CWebsitWnd::PlaceLink() {
    const QRect paragraph = ParagraphRect();
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const int top = paragraph.bottom() + 1 + kLinkGap;
    const QRect measured =
        metrics.boundingRect(QRect(0, top, width(), 4096), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             Text(kStringDownload));
    const int w = measured.width();
    const int left = width() / 2 - w / 2 - 10;
    m_link->SetBkColor(SkinColor(GetSkinColors().SkinPanelBack));
    m_link->setGeometry(left, top, w + 50, measured.height());
}

void CWebsitWnd::paintEvent(QPaintEvent*) {
    const CSkinColors& skin = GetSkinColors();
    QPainter painter(this);
    painter.fillRect(rect(), SkinColor(skin.SkinPanelBack));
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.setPen(SkinColor(skin.SkinControlText));
    painter.drawText(ParagraphRect(), kTextFlags, Paragraph());
    // Placing the link here too lets a new skin colour or system font reach it without a resize.
    PlaceLink();
}

void CWebsitWnd::resizeEvent(QResizeEvent*) { PlaceLink(); }

void CWebsitWnd::mousePressEvent(QMouseEvent* event) {
    setFocus();
    QWidget::mousePressEvent(event);
}

// An address with no scheme, or with another one such as http, opens nothing.
void CWebsitWnd::OnLinkClicked() {
    // Only a secure web address is handed to the desktop.
    const QString address = DownloadAddress();
    if (!m_open || QUrl(address).scheme() != QLatin1String("https")) return;
    m_open(address);
}
