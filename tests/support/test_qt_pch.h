// The tests' shared headers with the Qt headers that the window tests use
// most, for the tests that use Qt's widgets (Qt asks for -fPIC, which the
// plain tests' precompiled header, compiled -fPIE, does not match).
#pragma once

#include "support/test_pch.h"

#include <QSignalSpy>
#include <QTest>

#include "precompiled/qt_widgets.h"
