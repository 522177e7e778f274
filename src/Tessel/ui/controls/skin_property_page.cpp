/*
 * Scrolls a content widget inside a lower page and colours the page from the current skin. Scroll
 * bar actions and wheel turns become PageScrollCode requests; OnVScroll gets the new position from
 * PageScrollTarget, and ApplyPosition moves bar and content together. m_state holds the position
 * and range that count, and the bar mirrors it, with m_syncing set while the code itself changes
 * the bar. Resizing or showing the page computes the range and layout anew.
 */
#include "Tessel/ui/controls/skin_property_page.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "Tessel/ui/core/skin.h"
#include "platform/string_table.h"

namespace {

// The colour is packed as 0xRRGGBB: 0x336699 gives 51, 102, 153.
QColor Rgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

CSkinPropertyPage::CSkinPropertyPage(QWidget* parent)
    : QWidget(parent),
      m_content(new QWidget(this)),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)),
      m_skinListener("ChangeSkin", [this](std::intptr_t) { OnSkinChanged(); }) {
    m_content->setObjectName(QStringLiteral("pageContent"));
    m_scrollBar->setSingleStep(10);
    m_scrollBar->hide();
    setAutoFillBackground(true);
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (m_syncing) return;
        // The bar's own move is replaced by the page's stepping rules.
        const int requested = m_scrollBar->sliderPosition();
        PageScrollCode code;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = PageScrollCode::LineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: code = PageScrollCode::LineDown; break;
        case QAbstractSlider::SliderPageStepSub: code = PageScrollCode::PageUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = PageScrollCode::PageDown; break;
        case QAbstractSlider::SliderToMinimum: code = PageScrollCode::Top; break;
        case QAbstractSlider::SliderToMaximum: code = PageScrollCode::Bottom; break;
        case QAbstractSlider::SliderMove: code = PageScrollCode::ThumbTrack; break;
        default: return;
        }
        // Qt emits actionTriggered after moving the slider but before taking over its value, so
        // setting the slider back cancels the bar's own step. setSliderPosition can trigger a
        // SliderMove action itself, which the guard drops. The thumb position asked for is already
        // kept in requested.
        m_syncing = true;
        m_scrollBar->setSliderPosition(m_state.position);
        m_syncing = false;
        OnVScroll(code, requested);
    });
    // During construction this runs the version of this class, even when a subclass overrides it.
    OnSkinChanged();
}

CSkinPropertyPage::~CSkinPropertyPage() = default;

void CSkinPropertyPage::OnSkinChanged() {
    const CSkinColors& skin = GetSkinColors();
    QPalette palette = this->palette();
    const QColor page = Rgb(skin.SkinPageBack), control = Rgb(skin.SkinControlBack), text = Rgb(skin.SkinControlText);
    // Both groups get the same colours, so the page looks the same when its window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, page);
        palette.setColor(group, QPalette::Button, page);
        palette.setColor(group, QPalette::Base, control);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    // A disabled edit shows the page's colour.
    palette.setColor(QPalette::Disabled, QPalette::Window, page);
    palette.setColor(QPalette::Disabled, QPalette::Button, page);
    palette.setColor(QPalette::Disabled, QPalette::Base, page);
    setPalette(palette);
    update();
}

void CSkinPropertyPage::AddWindowToolTipText(QWidget* window, const QString& text) {
    if (window) window->setToolTip(text);
}

void CSkinPropertyPage::AddWindowToolTip(QWidget* window, unsigned textId) {
    AddWindowToolTipText(window, QString::fromStdString(LoadStringId(textId)));
}

void CSkinPropertyPage::AddWindowCaptionToolTip(QWidget* window) {
    if (!window) return;
    // Labels and buttons have a "text" property; for a widget without one the variant is invalid
    // and the window title is used.
    const QVariant caption = window->property("text");
    AddWindowToolTipText(window, caption.isValid() ? caption.toString() : window->windowTitle());
}

void CSkinPropertyPage::LayOut() {
    // isVisible() is false while the page itself is hidden, so the room for the bar is only right
    // after showEvent has laid out the page again.
    const int bar = m_scrollBar->isVisible() ? m_scrollBar->sizeHint().width() : 0;
    m_scrollBar->setGeometry(width() - m_scrollBar->sizeHint().width(), 0, m_scrollBar->sizeHint().width(), height());
    m_content->setGeometry(0, -m_state.position, std::max(0, width() - bar), std::max(GetPageHeight(), height()));
}

void CSkinPropertyPage::UpdateScrollRange() {
    const CPageScrollState next = PageScrollRange(GetPageHeight(), height(), m_state.position);
    m_state = next;
    // For example, minimum 0, maximum 499 and page 200 give the bar a range of 0 to 300.
    m_syncing = true;
    // The bar's maximum excludes the page, a Win32 bar's includes it.
    m_scrollBar->setRange(m_state.minimum, std::max(m_state.minimum, m_state.maximum - m_state.page + 1));
    m_scrollBar->setPageStep(std::max(m_state.page, 1));
    // The value follows the range because the bar clamps it to the range in force.
    m_scrollBar->setValue(m_state.position);
    m_scrollBar->setVisible(m_state.maximum != m_state.minimum);
    m_syncing = false;
    LayOut();
}

// The position is taken as it comes; OnVScroll passes the result of PageScrollTarget.
void CSkinPropertyPage::ApplyPosition(int position) {
    m_state.position = position;
    m_syncing = true;
    m_scrollBar->setValue(position);
    m_syncing = false;
    m_content->move(0, -position);
    update();
}

void CSkinPropertyPage::OnVScroll(PageScrollCode code, int thumbPosition) {
    const int target = PageScrollTarget(m_state, code, thumbPosition);
    // A request that leads to the current position moves and repaints nothing.
    if (target != m_state.position) ApplyPosition(target);
}

void CSkinPropertyPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateScrollRange();
}

void CSkinPropertyPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateScrollRange();
}

void CSkinPropertyPage::wheelEvent(QWheelEvent* event) {
    // With nothing to scroll, the event goes to the base class, which lets an enclosing widget
    // have it; an accepted event stops here.
    if (m_state.minimum != m_state.maximum) {
        const int notches = event->angleDelta().y() / 120;
        OnVScroll(notches > 0 ? PageScrollCode::LineUp : PageScrollCode::LineDown);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}
