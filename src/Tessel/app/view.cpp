/*
 * Keeps one design canvas filling the whole view: the constructor makes it, each resize gives it
 * the view's full rectangle, and the remaining calls are handed on to it.
 */
#include "Tessel/app/view.h"

#include <QScrollBar>

#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/canvas/window/dlg_design_option.h"
#include "Tessel/canvas/window/rule_wnd.h"

CTesselView::CTesselView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTesselView"));
    setFocusPolicy(Qt::StrongFocus);
    // The view is the canvas's Qt parent and deletes it. The other methods use m_canvas without a
    // null check, so it is made here, before a resize can reach RecalcLayout.
    m_canvas = new CDesignWnd(this);
    setFocusProxy(m_canvas);
}

void CTesselView::SetRulersShown(bool shown) { m_canvas->SetRulersShown(shown); }

bool CTesselView::AreRulersShown() const { return m_canvas->GetRuleWnd()->IsShown(); }

QWidget* CTesselView::GetOptionBar() const { return m_canvas->GetOptionBar(); }

QScrollBar* CTesselView::GetHorizontalScrollBar() const { return m_canvas->horizontalScrollBar(); }

QScrollBar* CTesselView::GetVerticalScrollBar() const { return m_canvas->verticalScrollBar(); }

void CTesselView::RecalcLayout() { m_canvas->setGeometry(rect()); }

void CTesselView::resizeEvent(QResizeEvent*) { RecalcLayout(); }

void CTesselView::focusInEvent(QFocusEvent*) { m_canvas->setFocus(); }

void CTesselView::mousePressEvent(QMouseEvent*) { m_canvas->setFocus(); }
