#pragma once
// The application of the ui tests, made by whichever test of the executable
// needs it first. Left alive at exit: input devices that key tests create go
// after it.
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>

inline void EnsureTestApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The labels under the widget that show a mnemonic ("&Name:") but have no
// field to give the focus to: such a label shows its "&" as it is.
inline QStringList LabelsWithoutBuddy(const QWidget& widget) {
    static const QRegularExpression mnemonic(QStringLiteral("(^|[^&])&[^&]"));
    QStringList found;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->text().contains(mnemonic) && !label->buddy()) found << label->text();
    return found;
}
