#include "QuorvelPages/field_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace pagectl {

namespace {

// The words a caption shows: a label's text (not a picture, nor a unit such
// as "%" after the field before), or the text of a check box that switches
// the field after it on; empty for any other widget.
QString CaptionText(QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->textFormat() != Qt::RichText)
        text = label->text();
    else if (auto* check = qobject_cast<QCheckBox*>(widget))
        text = check->text();
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) return QString();
    return text;
}

// A caption: a widget that shows words and, as a label, names no other
// field yet.
QWidget* FreeCaption(QWidget* widget, const QWidget* field) {
    if (CaptionText(widget).isEmpty()) return nullptr;
    auto* label = qobject_cast<QLabel*>(widget);
    if (label && label->buddy() && label->buddy() != field) return nullptr;
    return widget;
}

QLabel* BuddyOf(const QWidget* field) {
    const QWidget* parent = field->parentWidget();
    if (!parent) return nullptr;
    for (QObject* child : parent->children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (label && label->buddy() == field) return label;
    }
    return nullptr;
}

// True when the field names itself: a name set on it, a label that has it
// as its buddy, or a check box's or radio button's own caption.
bool HasOwnName(const QWidget* field) {
    if (!field->accessibleName().trimmed().isEmpty() || BuddyOf(field)) return true;
    if (auto* button = qobject_cast<const QAbstractButton*>(field))
        return !QString(button->text()).remove(QLatin1Char('&')).trimmed().isEmpty();
    return false;
}

// The layout among the parent's that holds the widget, and the layout that
// holds that one (null at the top).
QLayout* LayoutHolding(QLayout* layout, const QWidget* widget, QLayout** outer) {
    if (!layout) return nullptr;
    if (layout->indexOf(const_cast<QWidget*>(widget)) >= 0) return layout;
    for (int i = 0; i < layout->count(); ++i) {
        QLayout* inner = layout->itemAt(i)->layout();
        if (QLayout* holder = LayoutHolding(inner, widget, outer)) {
            if (holder == inner) *outer = layout;
            return holder;
        }
    }
    return nullptr;
}

// The caption left of the item in its grid row.
QWidget* CaptionLeftInGrid(QGridLayout* grid, int index, const QWidget* field) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    QLayoutItem* before = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
    return before && before->widget() ? FreeCaption(before->widget(), field) : nullptr;
}

// The first widget of the layout.
QWidget* FirstWidget(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget()) return widget;
    return nullptr;
}

// The caption in front of the field in its form row or grid row; a field
// that leads a row of fields laid out together takes the row's caption.
QWidget* CaptionInLayout(QWidget* field) {
    QWidget* parent = field->parentWidget();
    QLayout* outer = nullptr;
    QLayout* layout = parent ? LayoutHolding(parent->layout(), field, &outer) : nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        QWidget* label = form->labelForField(field);
        return label ? FreeCaption(label, field) : nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) return CaptionLeftInGrid(grid, grid->indexOf(field), field);
    if (!layout || !outer || FirstWidget(layout) != field) return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(outer)) {
        QWidget* label = form->labelForField(layout);
        return label ? FreeCaption(label, field) : nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(outer)) {
        for (int i = 0; i < grid->count(); ++i)
            if (grid->itemAt(i)->layout() == layout) return CaptionLeftInGrid(grid, i, field);
    }
    return nullptr;
}

// The caption made just before the field among its parent's children.
QWidget* CaptionBefore(QWidget* field) {
    QWidget* parent = field->parentWidget();
    if (!parent) return nullptr;
    QWidget* previous = nullptr;
    for (QObject* child : parent->children()) {
        if (child == field) return previous ? FreeCaption(previous, field) : nullptr;
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) previous = static_cast<QWidget*>(child);
    }
    return nullptr;
}

// Qt's combo box reports its current item as its name on Linux, where
// screen readers were to find its label through the label relation alone;
// this one answers with the label (or the name set on it) and keeps the
// current item as its value, the children (list and edit) and the actions.
// The current item is also its text, read-only, which is how a screen
// reader on the accessibility bus reads what the box shows.
class CNamedComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CNamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
    QString Shown() const { return text(QAccessible::Value); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(t);
            // An unnamed box still says what it holds, as it did.
            return name.isEmpty() ? text(QAccessible::Value) : name;
        }
        case QAccessible::Value:
            return Box()->isEditable() && Box()->lineEdit() ? Box()->lineEdit()->text() : Box()->currentText();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Box()->view() && Box()->view()->isVisible();
        s.editable = Box()->isEditable();
        return s;
    }
    int childCount() const override { return Box()->isEditable() && Box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
        if (index == 1 && Box()->isEditable()) return QAccessible::queryAccessibleInterface(Box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == Box()->view()) return 0;
        if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (Box()->isEditable() && Box()->lineEdit()) {
            const QRect edit(Box()->lineEdit()->mapToGlobal(QPoint(0, 0)), Box()->lineEdit()->size());
            if (edit.contains(x, y)) return child(1);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override { return Box()->isEditable() ? child(1) : nullptr; }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QString localizedActionDescription(const QString& action) const override {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QString();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (Box()->view()->isVisible())
            Box()->hidePopup();
        else
            Box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The text: the item shown, without a selection or a caret to move.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString shown = Shown();
        start = qBound(0, start, int(shown.size()));
        end = end < 0 ? int(shown.size()) : qBound(start, end, int(shown.size()));
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return int(Shown().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }
};

// Answers for every combo box, under its own class's name (the first that
// Qt asks about), before Qt's own interface.
QAccessibleInterface* NamedComboFactory(const QString& className, QObject* object) {
    auto* box = qobject_cast<QComboBox*>(object);
    if (!box || className != QLatin1String(object->metaObject()->className())) return nullptr;
    return new CNamedComboAccessible(box);
}

}  // namespace

bool IsNamedField(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget)) {
        const QWidget* parent = widget->parentWidget();
        return !qobject_cast<const QAbstractSpinBox*>(parent) && !qobject_cast<const QComboBox*>(parent);
    }
    if (qobject_cast<const QAbstractButton*>(widget))
        return widget->inherits("QCheckBox") || widget->inherits("QRadioButton");
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           widget->inherits("QsciScintilla");
}

QString FieldName(QWidget* widget) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    return access ? access->text(QAccessible::Name) : QString();
}

bool NameField(QWidget* field) {
    if (!IsNamedField(field) || HasOwnName(field)) return false;
    QWidget* caption = CaptionBefore(field);
    if (!caption) caption = CaptionInLayout(field);
    if (auto* label = qobject_cast<QLabel*>(caption)) {
        label->setBuddy(field);
        return true;
    }
    if (caption) {
        field->setAccessibleName(CaptionText(caption).remove(QLatin1Char('&')).trimmed());
        return true;
    }
    const QString tip = QString(field->toolTip()).remove(QLatin1Char('&')).trimmed();
    if (tip.isEmpty() || Qt::mightBeRichText(tip)) return false;
    field->setAccessibleName(tip);
    return true;
}

CFieldNamer::CFieldNamer(QObject* application) : QObject(application) {
    QAccessible::installFactory(&NamedComboFactory);
    if (application) application->installEventFilter(this);
}

CFieldNamer::~CFieldNamer() { QAccessible::removeFactory(&NamedComboFactory); }

bool CFieldNamer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) NameField(static_cast<QWidget*>(watched));
    return false;
}

}  // namespace pagectl
