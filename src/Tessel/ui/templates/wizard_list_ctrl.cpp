/*
 * Lays out and paints a grid of template choices and owns the entries behind it. AddWizard stores
 * each entry as the raw data pointer of its item, GetEntry reads it back for drawing, names and
 * tips, and OnDeleteItem frees it. The cell size set in UpdateItemSize and the label rectangle in
 * DrawItem share the same picture height and gap, so they must change together.
 */
#include "Tessel/ui/templates/wizard_list_ctrl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

constexpr int kItemWidth = 102;
constexpr int kPictureHeight = 102;

}  // namespace

// For a cell from 15 to 117 with its top at 15, an 80 by 60 picture goes to x = 66 - 40 = 26 and y
// = 66 - 30 = 36.
QPoint WizardPicturePosition(int left, int right, int top, int width, int height) {
    return {(left + right) / 2 - width / 2, (2 * top + kPictureHeight) / 2 - height / 2};
}

QString WizardItemTip(const CTemplateWizardEntry& entry) {
    return entry.name + QStringLiteral("\r\n") + entry.description;
}

CWizardListCtrl::CWizardListCtrl(QWidget* parent, int id) : CFlexListCtrl(parent, id) {
    SetMargins(15, 15, 15, 15);
    SetItemSpacing(15, 15);
    SetBkColor(palette().color(QPalette::Base));
    // Without tracking, Qt sends move events only while a button is down, and the hand cursor
    // would not follow the pointer.
    viewport()->setMouseTracking(true);
    UpdateItemSize();
}

// The items must go while this object is still a CWizardListCtrl; from the base destructor, the
// virtual OnDeleteItem would no longer reach the override that frees the entries.
CWizardListCtrl::~CWizardListCtrl() { DeleteAllItems(); }

int CWizardListCtrl::AddWizard(CTemplateWizardEntry* entry) {
    const int at = InsertItem(GetItemCount(), entry);
    // The entry is taken over even when the insertion fails, so the caller must not use or delete
    // it after a negative result.
    if (at < 0) delete entry;
    return at;
}

const CTemplateWizardEntry* CWizardListCtrl::GetEntry(int index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return static_cast<const CTemplateWizardEntry*>(GetItemData(index));
}

CLSID CWizardListCtrl::GetClsid(int index) const {
    const CTemplateWizardEntry* entry = GetEntry(index);
    return entry ? entry->clsid : CLSID{};
}

void CWizardListCtrl::UpdateItemSize() {
    const int height = QFontMetrics(font()).height();
    // The 114 is the picture's 102, a gap of 10 and the label's one-pixel inset above and below. A
    // font height of 16 gives a cell of 130 and leaves the label exactly 16.
    SetItemSize(kItemWidth, (height > 0 ? height : 12) + 114);
}

void CWizardListCtrl::DrawItem(QPainter& painter, int index, const QRect& cell) {
    const CTemplateWizardEntry* entry = GetEntry(index);
    if (!entry) return;
    const QPalette& colors = palette();
    const bool selected = FindInSelection(index);
    const bool focused = hasFocus();
    const int left = cell.left();
    // One past the last column, unlike QRect::right(), so that the centring uses the full width.
    const int right = cell.left() + cell.width();
    const int top = cell.top();
    const QRect pictureArea(left, top, cell.width(), kPictureHeight);
    if (!entry->picture.isNull())
        painter.drawImage(WizardPicturePosition(left, right, top, entry->picture.width(), entry->picture.height()),
                          entry->picture);
    painter.setPen(selected ? colors.color(QPalette::Highlight) : colors.color(QPalette::Button));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen paints one pixel beyond the rectangle's width and height, hence the
    // reduction.
    painter.drawRect(pictureArea.adjusted(0, 0, -1, -1));

    QRect label(left, top + kPictureHeight + 10, cell.width(), cell.height() - kPictureHeight - 10);
    label.adjust(1, 1, -1, -1);
    const QFontMetrics metrics(font());
    const QString text = metrics.elidedText(entry->name, Qt::ElideRight, label.width());
    const int textWidth = metrics.horizontalAdvance(text);
    // Shrinks the label to the text so that the selection fill hugs the name. With 100 available
    // and a text of 61, 19 come off the left and 20 off the right.
    if (textWidth < label.width()) {
        const int shrink = (label.width() - textWidth) / 2;
        label.adjust(shrink, 0, -(label.width() - textWidth - shrink), 0);
    }
    QColor textColor = colors.color(QPalette::WindowText);
    if (selected) {
        painter.fillRect(label, focused ? colors.color(QPalette::Highlight) : colors.color(QPalette::Button));
        if (focused) textColor = colors.color(QPalette::HighlightedText);
    }
    painter.setPen(textColor);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text);
    if (selected && focused) {
        QPen pen(colors.color(QPalette::HighlightedText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(label.adjusted(-1, -1, 0, 0));
    }
}

// The cast restores the real type, so that the strings and the picture are destroyed too.
void CWizardListCtrl::OnDeleteItem(int index) { delete static_cast<CTemplateWizardEntry*>(GetItemData(index)); }

QString CWizardListCtrl::GetItemName(int index) {
    const CTemplateWizardEntry* entry = GetEntry(index);
    return entry ? entry->name : QString();
}

QString CWizardListCtrl::GetItemDescription(int index) {
    const CTemplateWizardEntry* entry = GetEntry(index);
    return entry ? entry->description : QString();
}

bool CWizardListCtrl::GetItemTip(int index, QString& text) {
    const CTemplateWizardEntry* entry = GetEntry(index);
    if (!entry) return false;
    text = WizardItemTip(*entry);
    return true;
}

void CWizardListCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    viewport()->setCursor(HitTest(at.x(), at.y()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    CFlexListCtrl::mouseMoveEvent(event);
}

void CWizardListCtrl::focusInEvent(QFocusEvent* event) {
    CFlexListCtrl::focusInEvent(event);
    // DrawItem picks the selection colours by focus, so the selected item has to be repainted when
    // focus comes or goes.
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}

void CWizardListCtrl::focusOutEvent(QFocusEvent* event) {
    CFlexListCtrl::focusOutEvent(event);
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}

void CWizardListCtrl::changeEvent(QEvent* event) {
    CFlexListCtrl::changeEvent(event);
    // The label's share of the cell depends on the font height.
    if (event->type() == QEvent::FontChange) UpdateItemSize();
}
