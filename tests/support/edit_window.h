#pragma once
// A shown, active window for edit fields with a spare line edit beside them,
// so that the focus moves between fields as a user moves it. Made after the
// QApplication.
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/deadline.h"

namespace tessel_test {

class EditWindow {
public:
    EditWindow() {
        m_window.resize(300, 100);
        m_other = new QLineEdit(&m_window);
        m_other->move(0, 50);
    }
    QWidget* Window() { return &m_window; }
    QLineEdit* Other() const { return m_other; }

    // The field goes into the window, which is shown and made active; the
    // field then has the focus.
    template <class T>
    T* Add(T* edit) {
        edit->setParent(&m_window);
        edit->show();
        m_window.show();
        m_window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window, test_support::ScaledMs(5000)));
        edit->setFocus();
        return edit;
    }
    // Replaces the field's text with typed keys.
    static void Type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The focus goes to the spare edit.
    void Leave() {
        m_other->setFocus();
        QApplication::processEvents();
    }

private:
    QWidget m_window;
    QLineEdit* m_other = nullptr;
};

}  // namespace tessel_test
