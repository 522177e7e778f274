#include "Tessel/ui/templates/wizard_list_ctrl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>

#include <map>

namespace {

constexpr int kItemWidth = 102;
constexpr int kPictureHeight = 102;

// The list as assistive tools see it: a list whose children are the
// templates, named by their names.
class CWizardItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CWizardItemAccessible(CWizardListCtrl* list, const CTemplateWizardEntry* entry) : m_list(list), m_entry(entry) {}
    int Index() const {
        if (!m_list) return -1;
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            if (m_list->GetEntry(i) == m_entry) return i;
        return -1;
    }
    bool isValid() const override { return Index() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return m_entry->name;
        if (t == QAccessible::Description) return m_entry->description;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int index = Index();
        if (index < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.invisible = !m_list->isVisible();
        s.selected = m_list->FindInSelection(index);
        s.focused = s.selected && m_list->hasFocus();
        return s;
    }
    QRect rect() const override {
        const int index = Index();
        if (index < 0) return {};
        const QRect r = m_list->GetItemRect(index);
        return QRect(m_list->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        const int index = Index();
        if (name != pressAction() || index < 0) return;
        m_list->ClearSelection();
        m_list->SelectItem(index, true);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CWizardListCtrl> m_list;
    const CTemplateWizardEntry* m_entry;
};

class CWizardListAccessible : public QAccessibleWidget {
public:
    explicit CWizardListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
    ~CWizardListAccessible() override {
        for (const auto& [entry, id] : m_children) QAccessible::deleteAccessibleInterface(id);
    }
    CWizardListCtrl* List() const { return static_cast<CWizardListCtrl*>(widget()); }
    int childCount() const override { return List()->GetItemCount(); }
    QAccessibleInterface* child(int index) const override {
        const CTemplateWizardEntry* entry = List()->GetEntry(index);
        if (!entry) return nullptr;
        const auto found = m_children.find(entry);
        if (found != m_children.end()) {
            QAccessibleInterface* existing = QAccessible::accessibleInterface(found->second);
            if (existing && existing->isValid()) return existing;
            QAccessible::deleteAccessibleInterface(found->second);
            m_children.erase(found);
        }
        auto* made = new CWizardItemAccessible(List(), entry);
        m_children[entry] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = List()->viewport()->mapFromGlobal(QPoint(x, y));
        const int hit = List()->HitTest(local.x(), local.y());
        return hit >= 0 ? child(hit) : nullptr;
    }

private:
    mutable std::map<const CTemplateWizardEntry*, QAccessible::Id> m_children;
};

QAccessibleInterface* WizardListAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("CWizardListCtrl") && object && object->isWidgetType())
        return new CWizardListAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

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
    viewport()->setMouseTracking(true);
    UpdateItemSize();
    static const bool installed = [] {
        QAccessible::installFactory(&WizardListAccessibleFactory);
        return true;
    }();
    (void)installed;
}

CWizardListCtrl::~CWizardListCtrl() { DeleteAllItems(); }

int CWizardListCtrl::AddWizard(CTemplateWizardEntry* entry) {
    const int at = InsertItem(GetItemCount(), entry);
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
    SetItemSize(kItemWidth, (height > 0 ? height : 12) + 114);
}

void CWizardListCtrl::DrawItem(QPainter& painter, int index, const QRect& cell) {
    const CTemplateWizardEntry* entry = GetEntry(index);
    if (!entry) return;
    const QPalette& colors = palette();
    const bool selected = FindInSelection(index);
    const bool focused = hasFocus();
    const int left = cell.left();
    const int right = cell.left() + cell.width();
    const int top = cell.top();
    const QRect pictureArea(left, top, cell.width(), kPictureHeight);
    if (!entry->picture.isNull())
        painter.drawImage(WizardPicturePosition(left, right, top, entry->picture.width(), entry->picture.height()),
                          entry->picture);
    painter.setPen(selected ? colors.color(QPalette::Highlight) : colors.color(QPalette::Button));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pictureArea.adjusted(0, 0, -1, -1));

    QRect label(left, top + kPictureHeight + 10, cell.width(), cell.height() - kPictureHeight - 10);
    label.adjust(1, 1, -1, -1);
    const QFontMetrics metrics(font());
    const QString text = metrics.elidedText(entry->name, Qt::ElideRight, label.width());
    const int textWidth = metrics.horizontalAdvance(text);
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

void CWizardListCtrl::OnDeleteItem(int index) { delete static_cast<CTemplateWizardEntry*>(GetItemData(index)); }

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
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}

void CWizardListCtrl::focusOutEvent(QFocusEvent* event) {
    CFlexListCtrl::focusOutEvent(event);
    if (GetSingleSelection() >= 0) InvalidateItem(GetSingleSelection());
}

void CWizardListCtrl::changeEvent(QEvent* event) {
    CFlexListCtrl::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateItemSize();
}
