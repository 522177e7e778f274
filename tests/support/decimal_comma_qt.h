#pragma once
// decimal_comma.h for the tests of windows: the C library's and C++'s
// locales under de_DE.UTF-8, and Qt's default locale German too, as the
// program's windows have it for a user of that locale (they take the
// user's decimal mark from QLocale). Everything comes back when the scope
// ends:
//
//     TESSEL_UNDER_DECIMAL_COMMA_QT(comma);   // skips, or fails under CI
//     ...                                     // a field takes "1,5" here

#include <QLocale>

#include "support/decimal_comma.h"

namespace test_support {

class QtDecimalComma {
public:
    QtDecimalComma() : m_previous(QLocale()) { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~QtDecimalComma() { QLocale::setDefault(m_previous); }
    QtDecimalComma(const QtDecimalComma&) = delete;
    QtDecimalComma& operator=(const QtDecimalComma&) = delete;

private:
    QLocale m_previous;
};

}  // namespace test_support

#define TESSEL_UNDER_DECIMAL_COMMA_QT(name)  \
    TESSEL_UNDER_DECIMAL_COMMA(name);        \
    ::test_support::QtDecimalComma name##Qt
