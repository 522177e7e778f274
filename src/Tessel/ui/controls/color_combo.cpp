/*
 * Stores a colour with each combo box item, draws it as a swatch in the list and as a bar in the
 * closed box. A user's choice arrives through activated at OnSelChange, which for the last item
 * first runs PickCustomColor. That opens the shared popup, waits in a local event loop until it is
 * done, and copies the popup's colour into the item. valueChanged follows once the wait is over.
 */
#include "Tessel/ui/controls/color_combo.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>

#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/core/ui_rules.h"

namespace {

constexpr int kColorRole = Qt::UserRole + 1;

QColor FromColorRef(std::uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// An item: a 10 x 10 swatch 2 pixels in, then the name.
class CColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& p = option.palette;
        const QRect swatch(r.left() + 2, r.top() + (r.height() - 10) / 2, 10, 10);
        // With r.left() at 0 the swatch covers x 2 to 11, so the text starts at 14, after a gap of
        // two pixels.
        const QRect text = r.adjusted(swatch.right() + 1 + 2 - r.left(), 0, 0, 0);
        painter->fillRect(r, p.color(QPalette::Base));
        painter->fillRect(text, selected ? p.color(QPalette::Highlight) : p.color(QPalette::Base));
        painter->setPen(p.color(QPalette::WindowText));
        // A one-pixel pen draws the outline one pixel beyond the rectangle's width and height, so
        // it is shrunk to stay within 10 x 10; the fill takes the 8 x 8 inside.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        painter->fillRect(swatch.adjusted(1, 1, -1, -1), FromColorRef(index.data(kColorRole).toUInt()));
        painter->setPen(selected ? p.color(QPalette::HighlightedText) : p.color(QPalette::Text));
        painter->drawText(text, Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.boundingRect(QStringLiteral("X")).height() + 2);
        return size;
    }
};

}  // namespace

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("CColorComboBox"));
    setItemDelegate(new CColorItemDelegate(this));
    // activated comes from the user's choices, not from setCurrentIndex, and also when the current
    // item is chosen again, so the custom colour can be picked repeatedly.
    connect(this, &QComboBox::activated, this, [this](int index) { OnSelChange(index); });
}

void CColorComboBox::AddColor(const std::string& name, std::uint32_t colorRef) {
    addItem(QString::fromStdString(name));
    setItemData(count() - 1, QVariant::fromValue<uint>(colorRef), kColorRole);
}

std::uint32_t CColorComboBox::GetItemColor(int index) const {
    return index >= 0 && index < count() ? itemData(index, kColorRole).toUInt() : 0;
}

void CColorComboBox::SetItemColor(int index, std::uint32_t colorRef) {
    if (index < 0 || index >= count()) return;
    setItemData(index, QVariant::fromValue<uint>(colorRef), kColorRole);
    update();
}

void CColorComboBox::OnSelChange(int index) {
    // The custom item is known only by being last: a colour added after it takes over that role.
    if (index >= 0 && index == count() - 1) PickCustomColor(index);
    emit valueChanged();
}

void CColorComboBox::PickCustomColor(int index) {
    IColorPopup* popup = FindColorPopup(this);
    if (!popup) return;
    QPointer<CColorComboBox> self(this);
    QEventLoop loop;
    popup->SetListener([&loop] { loop.quit(); },
                       [self, popup, index, &loop] {
                           // The advanced dialog over the popup's colour.
                           popup->Hide();
                           if (self) {
                               std::uint32_t color = self->GetItemColor(index);
                               int alpha = 255;
                               if (popup->RunAdvancedDialog(self, false, color, alpha)) {
                                   // The popup must hold the new colour too, because this method
                                   // ends by copying the popup's colour into the item.
                                   popup->SetColor(color, 255);
                                   self->SetItemColor(index, color);
                               }
                           }
                           loop.quit();
                       });
    popup->SetOwner(this);
    popup->SetColor(GetItemColor(index), 255);
    // Below the box, or above it when the screen ends first.
    const QSize size = popup->GetSize();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    // Positions are relative to the screen's corner, since MoveRectOntoScreen gets only a width
    // and height; the offset is added back for ShowAt.
    CRectI r{topLeft.x() - 1 - area.x(), topLeft.y() + height() - area.y(), 0, 0};
    // On a 1080 pixel high screen, a 20 pixel box at 880 leaves 180 below it; a popup 300 high
    // does not fit, so its top becomes 580.
    if (area.bottom() + 1 - (topLeft.y() + height()) < size.height()) r.top = topLeft.y() - area.y() - size.height();
    r.right = r.left + size.width();
    r.bottom = r.top + size.height();
    r = MoveRectOntoScreen(r, area.width(), area.height());
    popup->ShowAt(QRect(r.left + area.x(), r.top + area.y(), size.width(), size.height()));
    // The box waits for the popup as a modal loop does: until a colour is
    // picked or the popup closes.
    QTimer watch;
    // Polling is needed because a popup can close without calling a listener, as when its dialog
    // is cancelled.
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &loop, [popup, &loop] {
        if (!popup->IsVisible()) loop.quit();
    });
    watch.start();
    if (popup->IsVisible()) loop.exec();
    // Both listeners refer to the local loop, so they are removed before it goes out of scope.
    popup->SetListener(nullptr, nullptr);
    if (!self) return;
    SetItemColor(index, popup->GetColor());
}

void CColorComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    // The closed box shows only the colour.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Painted after the base class, so the bar covers the item's text.
    if (currentIndex() >= 0) painter.fillRect(field, FromColorRef(GetSelectedColor()));
}
