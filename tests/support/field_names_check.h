#pragma once
// What assistive tools read for the fields of a window: each page of it
// (every tab of its tab bars, every page of its stacks) is shown in turn,
// and every field shown that has no name, or whose name is only the value
// it holds, is reported; so is every other control the user operates (a
// button, a slider) that has no name. The name is read as a screen reader
// reads it, through the widget's accessible interface, so a label's buddy
// counts.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QuorvelPages/field_names.h"

namespace tessel_test {

// The text a field holds, as the user sees it.
inline QString FieldValue(QWidget* field) {
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->text();
    if (auto* box = qobject_cast<QComboBox*>(field)) return box->currentText();
    if (auto* text = qobject_cast<QTextEdit*>(field)) return text->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) return plain->toPlainText();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(field);
    return access ? access->text(QAccessible::Value) : QString();
}

// The controls that must carry a name: the fields, every button and every
// slider but a scroll bar (a scroll bar moves a view that readers of the
// screen read themselves).
inline bool IsOperableControl(const QWidget* widget) {
    if (pagectl::IsNamedField(widget)) return true;
    if (qobject_cast<const QScrollBar*>(widget)) return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget);
}

// One line per control of the root shown now that is unnamed or named by
// its value: "<where> <class> '<object name>': name '<name>', value
// '<value>'".
inline void CollectUnnamedFields(QWidget* root, const std::string& where, std::set<QWidget*>& seen,
                                 std::vector<std::string>& problems) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!IsOperableControl(widget) || !widget->isVisibleTo(root->window()) || seen.count(widget)) continue;
        const QString name = pagectl::FieldName(widget).trimmed();
        const QString value = FieldValue(widget).trimmed();
        if (!name.isEmpty() && name != value) continue;
        seen.insert(widget);
        problems.push_back(where + " " + widget->metaObject()->className() + " '" +
                           widget->objectName().toStdString() + "': name '" + name.toStdString() + "', value '" +
                           value.toStdString() + "'");
    }
}

// Extra page switches the walk knows of: for a widget under the root, the
// number of pages it switches between (0 for none) and how to show one.
struct PageSwitch {
    std::function<int(QWidget*)> count;
    std::function<void(QWidget*, int)> show;
};

// Shows the root and each page of it in turn and reports the fields that
// assistive tools would read without a name (an empty list: none).
inline std::vector<std::string> UnnamedFields(QWidget* root, const std::string& where,
                                              const std::vector<PageSwitch>& switches = {}) {
    std::vector<std::string> problems;
    std::set<QWidget*> seen;
    if (!root->isVisible()) root->show();
    QApplication::processEvents();
    CollectUnnamedFields(root, where, seen, problems);
    // Tab bars first (they switch their own pages), then stacks that no
    // tab widget drives, then the switches the caller knows; a page shown
    // may bring switches of its own, which a later round visits.
    std::set<QWidget*> visited;
    for (int round = 0; round < 4; ++round) {
        bool more = false;
        auto visit = [&](QWidget* widget, int pages, const std::function<void(int)>& show) {
            if (visited.count(widget) || !widget->isVisibleTo(root->window())) return;
            visited.insert(widget);
            more = true;
            for (int i = 0; i < pages; ++i) {
                show(i);
                QApplication::processEvents();
                CollectUnnamedFields(root, where, seen, problems);
            }
        };
        // Showing a page may remove widgets found before it.
        std::vector<QPointer<QWidget>> found;
        for (QWidget* widget : root->findChildren<QWidget*>()) found.emplace_back(widget);
        for (const QPointer<QWidget>& widget : found)
            if (auto* bar = qobject_cast<QTabBar*>(widget.data()))
                visit(bar, bar->count(), [bar](int i) { bar->setCurrentIndex(i); });
        for (const QPointer<QWidget>& widget : found)
            if (auto* stack = qobject_cast<QStackedWidget*>(widget.data());
                stack && !qobject_cast<QTabWidget*>(stack->parentWidget()))
                visit(stack, stack->count(), [stack](int i) { stack->setCurrentIndex(i); });
        for (const PageSwitch& pageSwitch : switches)
            for (const QPointer<QWidget>& widget : found)
                if (const int pages = widget ? pageSwitch.count(widget.data()) : 0; pages > 0)
                    visit(widget.data(), pages, [&pageSwitch, widget](int i) {
                        if (widget) pageSwitch.show(widget.data(), i);
                    });
        if (!more) break;
    }
    return problems;
}

}  // namespace tessel_test
