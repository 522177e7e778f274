/*
 * Fills an editable combo box with the usable font families and drives a preview beside its open
 * list. Opening the list starts a timer; at each tick PreviewStep compares the view's current row
 * with the last one previewed and, on a change, places and shows the popup that the window's
 * services supply. Closing the list stops the timer and hides the popup. The edit field asks the
 * combo box whether its text is an item and paints unknown names itself.
 */
#include "Tessel/ui/controls/font_name_combo.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include "Tessel/ui/controls/window_services.h"

// Looked up at each call and not stored; callers must be ready for null.
IFontPreviewPopup* CFontNameComboBox::PreviewPopup() const {
    const CWindowServices* services = FindWindowServices(this);
    return services ? services->fontPreview : nullptr;
}

bool CFontNameEdit::IsShownGrey() const {
    // The match is exact, case included: "arial" is grey when the list holds "Arial".
    return !hasFocus() && m_box && m_box->findText(text(), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0;
}

void CFontNameEdit::paintEvent(QPaintEvent* event) {
    if (!IsShownGrey()) {
        CSmartEdit::paintEvent(event);
        return;
    }
    // The base painting is skipped here, so the background has to be filled as well as the text
    // drawn.
    QPainter painter(this);
    const QPalette& p = palette();
    painter.fillRect(rect(), isEnabled() ? p.color(QPalette::Base) : p.color(QPalette::Button));
    painter.setFont(font());
    painter.setPen(p.color(QPalette::Disabled, QPalette::Text));
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

CFontNameComboBox::CFontNameComboBox(QWidget* parent) : CSmartComboBox(true, parent, new CFontNameEdit) {
    static_cast<CFontNameEdit*>(GetSmartEdit())->SetComboBox(this);
    // Qt's default completer could turn a typed name into a similar list entry.
    setCompleter(nullptr);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { PreviewStep(); });
}

int CFontNameComboBox::FillFontList() {
    QStringList names;
    for (const QString& family : QFontDatabase::families()) {
        if (family.isEmpty() || family.startsWith(QLatin1Char('@'))) continue;
        // Faces that exist only as bitmaps are left out.
        if (QFontDatabase::isBitmapScalable(family) && !QFontDatabase::isSmoothlyScalable(family)) continue;
        if (!QFontDatabase::isSmoothlyScalable(family) && !QFontDatabase::isScalable(family)) continue;
        if (names.contains(family)) continue;
        names.push_back(family);
    }
    // Adding items to an empty combo box makes Qt select the first one and overwrite the edit
    // text, so the text is saved and put back.
    const QString text = currentText();
    addItems(names);
    SetWindowText(text);
    return 1;
}

// Stored for the next preview; one already showing keeps its look until another row is
// highlighted.
void CFontNameComboBox::SetPreviewStyle(int pointSize, bool bold, bool italic) {
    m_previewSize = pointSize;
    m_previewBold = bold;
    m_previewItalic = italic;
}

void CFontNameComboBox::showPopup() {
    // Forgets the last row, so reopening on the same font previews it again.
    m_lastPreviewed = -1;
    CSmartComboBox::showPopup();
    m_timer.start();
}

void CFontNameComboBox::hidePopup() {
    m_timer.stop();
    if (IFontPreviewPopup* preview = PreviewPopup()) preview->Hide();
    CSmartComboBox::hidePopup();
}

void CFontNameComboBox::PreviewStep() {
    const QModelIndex highlighted = view()->currentIndex();
    const int item = highlighted.isValid() ? highlighted.row() : -1;
    if (item >= 0 && item == m_lastPreviewed) return;
    IFontPreviewPopup* preview = PreviewPopup();
    if (item < 0) {
        if (m_lastPreviewed >= 0 && preview) preview->Hide();
        return;
    }
    // Recorded before the null check, so the row is tracked even without a popup.
    m_lastPreviewed = item;
    if (!preview) return;
    const std::string face = itemText(item).toStdString();
    const QRect list(view()->mapToGlobal(QPoint(0, 0)), view()->size());
    // Adds the same 10 pixels that FontPreviewRect puts around the label.
    const QSize popup = preview->GetSize(face, m_previewSize, m_previewBold, m_previewItalic) + QSize(10, 10);
    int x = list.right() + 1;
    const QScreen* screen = this->screen();
    // Without a screen the limit is so large that the popup stays on the right.
    const int screenWidth = screen ? screen->geometry().right() + 1 : 1 << 20;
    // Moves to the left of the list when the right side lacks room. For a list from 1700 to 1899,
    // a popup 150 wide and a screen of 1920, 1900 + 150 is too far, so x becomes 1700 - 150 - 5 =
    // 1545.
    if (x + popup.width() > screenWidth) x = list.left() - popup.width() - 5;
    preview->ShowAt(x, QCursor::pos().y() - popup.height() / 2, face, m_previewSize, m_previewBold,
                    m_previewItalic);
}
