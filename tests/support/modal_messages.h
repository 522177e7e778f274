#pragma once
// Watches for the message boxes a test's windows open modally: each one's
// text is kept and the box is closed with OK once its own event loop runs,
// so that the test goes on and reads what the user would have been told.
// Made after the QApplication; stops watching when destroyed.
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace tessel_test {

class ModalMessages : public QObject {
public:
    ModalMessages() { QCoreApplication::instance()->installEventFilter(this); }
    ~ModalMessages() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }
    ModalMessages(const ModalMessages&) = delete;
    ModalMessages& operator=(const ModalMessages&) = delete;

    // What a box showed: its text, its buttons, its icon and its title.
    struct Shown {
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QString title;
    };

    // The texts in the order the boxes opened.
    const std::vector<QString>& Texts() const { return m_texts; }
    // The boxes whole, in the same order.
    const std::vector<Shown>& Boxes() const { return m_boxes; }
    void Clear() {
        m_texts.clear();
        m_boxes.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || !box->isModal()) return false;
        m_texts.push_back(box->text());
        m_boxes.push_back({box->text(), box->standardButtons(), box->icon(), box->windowTitle()});
        // Closed from inside the box's own loop, which starts after showing.
        QPointer<QMessageBox> guard(box);
        QMetaObject::invokeMethod(
            box, [guard] {
                if (guard) guard->done(QMessageBox::Ok);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::vector<QString> m_texts;
    std::vector<Shown> m_boxes;
};

}  // namespace tessel_test
