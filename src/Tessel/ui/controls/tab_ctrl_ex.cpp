/*
 * Draws and runs a row of tabs, with a variant that shows one page window per tab, and presents
 * the tabs to assistive tools. Changes to tabs, style, margins, font or size lead to RecalcLayout,
 * which measures the tabs and stores their x and width; painting, hit tests, tooltips and
 * accessibility read these. A notifying selection change runs through ChangeSelection, where a
 * receiver or an override can refuse it before m_selection moves. The page strip uses that same
 * hook to swap its pages. Accessible objects are made on demand and look their tab up in the strip
 * before reading it.
 */
#include "Tessel/ui/controls/tab_ctrl_ex.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <map>

#include "Tessel/core/signals/signals.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"
#include "platform/string_table.h"

namespace {

constexpr int kMaxTabText = 79;
constexpr int kIconSize = 16;
const QColor kDisabledText(0x80, 0x80, 0x80);

// Skin colour roles of the tab strip.
enum TabColor : int {
    // The values are one-based positions in SkinColor's table: kTabTop is 11 and reads
    // SkinTabColor11. Reordering them changes the colours.
    kShadowLine = 1,
    kHighlightLine,
    kOutline,
    kText,
    kSelectedText,
    kStripBottom,
    kStripTop,
    kVariantBottom,
    kVariantTop,
    kTabBottom,
    kTabTop,
    kSelectedBottom,
    kSelectedTop,
};

// A line from (x0, y0) towards (x1, y1), the end point left out; only
// horizontal and vertical lines are drawn.
void Line(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour) {
    if (y0 == y1) {
        if (x0 == x1) return;
        // Going from x = 10 to x = 4 fills 5 to 10: the start is drawn, the end is not, in either
        // direction.
        const int left = x0 < x1 ? x0 : x1 + 1;
        p.fillRect(QRect(left, y0, std::abs(x1 - x0), 1), colour);
    } else if (x0 == x1) {
        const int top = y0 < y1 ? y0 : y1 + 1;
        p.fillRect(QRect(x0, top, 1, std::abs(y1 - y0)), colour);
    }
}

// A polyline through the points, each segment without its end point, the
// last point included.
void Polyline(QPainter& p, std::initializer_list<QPoint> points, const QColor& colour) {
    const QPoint* prev = nullptr;
    for (const QPoint& point : points) {
        if (prev) Line(p, prev->x(), prev->y(), point.x(), point.y(), colour);
        prev = &point;
    }
    if (prev) p.fillRect(QRect(prev->x(), prev->y(), 1, 1), colour);
}

// The tab strip as assistive tools see it: a page tab list whose children
// are the tabs.
class CTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CTabAccessible(CTabCtrlEx* strip, CTabItem* tab) : m_strip(strip), m_tab(tab) {}
    // An object may outlive both its strip and its tab. The stored pointer is compared with the
    // strip's tabs and not read through, so a removed tab simply gives -1; the other methods go
    // through Index or isValid before they use m_tab.
    int Index() const {
        if (!m_strip) return -1;
        for (int i = 0; i < m_strip->GetItemCount(); ++i)
            if (m_strip->GetItem(i) == m_tab) return i;
        return -1;
    }
    bool isValid() const override { return Index() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_strip ? m_strip->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? m_tab->text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        const int index = Index();
        if (index < 0) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.disabled = !m_tab->enabled;
        s.invisible = !m_strip->isVisible() || m_tab->width <= 0;
        s.selected = index == m_strip->GetCurSel();
        // The strip holds the keyboard focus, so the selected tab reports it on the strip's
        // behalf.
        s.focused = s.selected && m_strip->hasFocus();
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = m_tab->GetRect();
        return QRect(m_strip->mapToGlobal(r.topLeft()), r.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        const int index = Index();
        // Pressing acts like a click with notification, so the change can still be refused; a
        // disabled tab does nothing.
        if (name == pressAction() && index >= 0 && m_tab->enabled) m_strip->SetCurSel(index, true);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CTabCtrlEx> m_strip;
    CTabItem* m_tab;
};

// Creates one interface per tab when asked and registers it with QAccessible, which then finds it
// by id. Repeated requests for a tab return the same pointer; indexOfChild depends on that because
// it compares pointers. Child widgets are handled by the base class, with their indices shifted by
// the number of tabs.
class CTabStripAccessible : public QAccessibleWidget {
public:
    explicit CTabStripAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::PageTabList) {}
    ~CTabStripAccessible() override {
        for (const auto& [tab, id] : m_children) QAccessible::deleteAccessibleInterface(id);
    }
    CTabCtrlEx* Strip() const { return static_cast<CTabCtrlEx*>(widget()); }
    // The strip of tabs; the pages report their own places.
    QRect rect() const override {
        const QRect strip = Strip()->GetStripRect();
        return QRect(Strip()->mapToGlobal(strip.topLeft()), strip.size());
    }
    // The tabs first, then the child windows (a page strip's pages).
    int TabCount() const { return Strip()->GetItemCount(); }
    int childCount() const override { return TabCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index >= TabCount()) return QAccessibleWidget::child(index - TabCount());
        CTabItem* tab = Strip()->GetItem(index);
        if (!tab) return nullptr;
        const auto found = m_children.find(tab);
        if (found != m_children.end()) {
            QAccessibleInterface* existing = QAccessible::accessibleInterface(found->second);
            // A registered interface is reused only while it still finds its tab; otherwise its
            // registration is dropped before a new one is made.
            if (existing && existing->isValid()) return existing;
            QAccessible::deleteAccessibleInterface(found->second);
            m_children.erase(found);
        }
        auto* made = new CTabAccessible(Strip(), tab);
        m_children[tab] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->role() == QAccessible::PageTab) {
            for (int i = 0; i < TabCount(); ++i)
                if (this->child(i) == child) return i;
            return -1;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + TabCount();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = Strip()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < TabCount(); ++i)
            if (Strip()->GetItem(i)->GetRect().contains(local)) return child(i);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    // Filled by the const child method, hence mutable. The tab pointers serve only as keys and are
    // not read through.
    mutable std::map<CTabItem*, QAccessible::Id> m_children;
};

QAccessibleInterface* TabStripAccessibleFactory(const QString& className, QObject* object) {
    // Qt tries the class names up the inheritance chain, so a derived strip arrives here under
    // this name as well. Other objects get null, which leaves them to Qt's remaining factories.
    if (className == QLatin1String("CTabCtrlEx") && object && object->isWidgetType())
        return new CTabStripAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

// --- Tab item --------------------------------------------------------------

CTabItem::CTabItem(CTabCtrlEx* owner, const QString& text, void* data, const QIcon& icon)
    : text(text.left(kMaxTabText)), data(data), icon(icon), m_owner(owner) {}

QRect CTabItem::GetRect() const {
    const QRect strip = m_owner->GetStripRect();
    return QRect(x, strip.top(), width, strip.height());
}

bool CTabItem::HitTest(int px, int py) const { return GetRect().contains(px, py); }

// Both styles measure in bold even for unselected tabs, so selecting a tab does not change its
// width or shift its neighbours. Margins of 6 and 6, a 40 pixel text and an icon give 68.
int CTabItem::MeasureWidth() const {
    const bool bold = m_owner->GetExStyle() & (kTabStyleBoldSelected | kTabStyleSkinned);
    const QFontMetrics metrics(bold ? m_owner->GetBoldFont() : m_owner->GetNormalFont());
    const int margins = m_owner->GetLeftMargin() + m_owner->GetRightMargin();
    return std::max(margins, margins + metrics.horizontalAdvance(text) + (icon.isNull() ? 0 : kIconSize));
}

// In the skinned styles R and B lie one past the tab: x = 10 and width 50 give R = 60, so the
// right outline falls in the first column after the tab. The selected tab leaves out the line next
// to the page and paints over the strip's own line there, which makes tab and page look joined. An
// unselected tab draws that line.
void CTabItem::DrawFrame(QPainter& p, int index, int selected) {
    const unsigned style = m_owner->GetExStyle();
    if (!(style & kTabStyleSkinned)) {
        // Plain tabs: a raised outline in the system colours.
        const QRect r = GetRect();
        p.fillRect(r, index == selected ? m_owner->palette().color(QPalette::Button)
                                        : m_owner->palette().color(QPalette::Midlight));
        p.setPen(m_owner->palette().color(QPalette::Dark));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    const auto c = &CTabCtrlEx::SkinColor;
    const QRect r = GetRect();
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
    const bool variant = style & kTabStyleSkinVariant;
    if (m_owner->GetPlacement() != kTabPlacementBottom) {
        const int top = T;  // no raise in the styles the program uses
        // The body starts one row down, leaving the strip's top outline from DrawBackground
        // visible.
        const QRect body(L, top + 1, R - L, B - top - 1);
        if (index == selected) {
            DrawGradientRect(p, body, c(kSelectedTop), c(kSelectedBottom), false);
            if (L != 0) Line(p, L, top + 1, L, B, c(kOutline));
            Line(p, R, B - 1, R, top, c(kOutline));
        } else {
            DrawGradientRect(p, body, c(variant ? kVariantTop : kTabTop), c(variant ? kVariantBottom : kTabBottom),
                             false);
            Polyline(p, {{L, top + 1}, {L, B - 1}, {R, B - 1}, {R, top}}, c(kOutline));
            if (!variant) {
                Line(p, L, top + 1, R, top + 1, c(kHighlightLine));
                Line(p, R - 1, B - 2, R - 1, top, c(kShadowLine));
                Line(p, R - 2, B - 2, R - 2, top, c(kShadowLine));
            }
        }
        return;
    }
    // A bottom strip is the mirror image: the last row stays free for the strip's outline, and the
    // gradient colours are passed in the opposite order.
    const QRect body(L, T, R - L, B - 1 - T);
    if (index == selected) {
        DrawGradientRect(p, body, c(kSelectedBottom), c(kSelectedTop), false);
        if (L != 0) Line(p, L, B - 2, L, T - 1, c(kOutline));
        Line(p, R, T, R, B - 1, c(kOutline));
    } else {
        DrawGradientRect(p, body, c(kTabBottom), c(kTabTop), false);
        Polyline(p, {{L, B - 1}, {L, T}, {R, T}, {R, B - 1}}, c(kOutline));
        Line(p, R - 1, T + 1, R - 1, B - 3, c(kShadowLine));
        Line(p, R - 2, T + 1, R - 2, B - 3, c(kShadowLine));
    }
}

void CTabItem::DrawIcon(QPainter& p, const QRect& area) { icon.paint(&p, area); }

void CTabItem::DrawText(QPainter& p, bool, bool) {
    QRect r = GetRect();
    r.setLeft(r.left() + m_owner->GetLeftMargin());
    r.setRight(r.right() - m_owner->GetRightMargin());
    if (m_owner->GetPlacement() == kTabPlacementBottom) r.setBottom(r.bottom() + 1);
    // An icon is drawn only if more than its 16 pixels remain between the margins; the text then
    // starts half a left margin after it.
    if (!icon.isNull() && r.width() > kIconSize) {
        DrawIcon(p, QRect(r.left(), r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize));
        r.setLeft(r.left() + kIconSize + m_owner->GetLeftMargin() / 2);
    }
    // Centred only when the whole text fits; a squeezed tab shows its
    // start, clipped.
    const Qt::Alignment horizontal = width >= MeasureWidth() ? Qt::AlignHCenter : Qt::AlignLeft;
    p.save();
    p.setClipRect(r);
    p.drawText(r, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), text);
    p.restore();
}

void CTabItem::Draw(QPainter& p, int index, int selected, bool focused) {
    DrawFrame(p, index, selected);
    DrawText(p, index == selected, focused);
}

// --- Tab strip -------------------------------------------------------------

CTabCtrlEx::CTabCtrlEx(QWidget* parent, int id, int placement, unsigned tabStyle)
    : QWidget(parent), m_placement(placement == kTabPlacementBottom ? kTabPlacementBottom : kTabPlacementTop),
      m_style(tabStyle) {
    static const bool installed = [] {
        QAccessible::installFactory(&TabStripAccessibleFactory);
        return true;
    }();
    (void)installed;
    if (id) setObjectName(QString::number(id));
    // Qt does not clear the background for this widget, so DrawBackground has to fill the strip
    // and the page area completely.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_normalFont = font();
    m_boldFont = m_normalFont;
    m_boldFont.setBold(true);
    // A skin change needs a repaint only: the colours are read on drawing, and no measured width
    // depends on them.
    m_skinListener = std::make_unique<CScopedSignalListener>("ChangeSkin", [this](std::intptr_t) { update(); });
}

CTabCtrlEx::~CTabCtrlEx() = default;

// Entry 1 is index 0 of the table, and an entry outside 1 to 13 gives black. The mask keeps the
// three colour bytes and drops the top one.
QColor CTabCtrlEx::SkinColor(int entry) {
    static constexpr std::uint32_t CSkinColors::*kEntries[] = {
        &CSkinColors::SkinTabColor1,  &CSkinColors::SkinTabColor2,  &CSkinColors::SkinTabColor3,
        &CSkinColors::SkinTabColor4,  &CSkinColors::SkinTabColor5,  &CSkinColors::SkinTabColor6,
        &CSkinColors::SkinTabColor7,  &CSkinColors::SkinTabColor8,  &CSkinColors::SkinTabColor9,
        &CSkinColors::SkinTabColor10, &CSkinColors::SkinTabColor11, &CSkinColors::SkinTabColor12,
        &CSkinColors::SkinTabColor13,
    };
    if (entry < 1 || entry > 13) return QColor(Qt::black);
    return QColor::fromRgb(GetSkinColors().*kEntries[entry - 1] & 0xFFFFFFu);
}

// The style affects measured widths and the layout, so with redraw false the old positions stay
// until something else calls RecalcLayout.
void CTabCtrlEx::SetExStyle(unsigned style, bool redraw) {
    m_style = style;
    if (redraw) {
        RecalcLayout();
        update();
    }
}

void CTabCtrlEx::SetMargins(int left, int right) {
    m_leftMargin = left;
    m_rightMargin = right;
    RecalcLayout();
    update();
}

// An index below 0 or past the end appends. With tab 2 selected, inserting at 1 makes the
// selection 3 without a signal, since the same tab stays selected.
int CTabCtrlEx::InsertItem(const QString& text, int index, void* data, const QIcon& icon) {
    const int count = GetItemCount();
    if (index < 0 || index >= count) index = count;
    m_tabs.insert(m_tabs.begin() + index, std::make_unique<CTabItem>(this, text, data, icon));
    // The selected tab stays the same tab when one goes in before it.
    if (m_selection >= index && m_selection >= 0 && index < count) ++m_selection;
    NotifyAccessibility();
    // With nothing selected the new tab is selected with notification, so selChanging and
    // selChange can arrive before this call has returned the index.
    if (m_selection < 0) {
        SetCurSel(index, true, true);
    } else {
        RecalcLayout();
        update();
    }
    return index;
}

int CTabCtrlEx::AddItem(const QString& text, void* data, const QIcon& icon) {
    return InsertItem(text, GetItemCount(), data, icon);
}

int CTabCtrlEx::InsertItemFromResource(unsigned stringId, void* data, const QIcon& icon) {
    return AddItem(QString::fromStdString(LoadStringId(stringId)), data, icon);
}

bool CTabCtrlEx::DeleteItem(int index, bool notify) {
    if (index < 0 || index >= GetItemCount()) return false;
    if (notify) {
        // Removing the selected tab picks the one that moves into its place, or the new last one:
        // with 4 tabs and tab 3 removed, min(3, 2) selects 2.
        int next = m_selection;
        if (index < m_selection && index != 0) --next;
        // Clearing the selection first makes the receivers see -1 as the old index instead of the
        // index of a removed tab. It is also why the calls below are forced: SetCurSel(-1) would
        // otherwise return early without signals.
        m_selection = -1;
        RecalcLayout();
        update();
        m_tabs.erase(m_tabs.begin() + index);
        NotifyAccessibility();
        if (!m_tabs.empty())
            SetCurSel(std::min(next, GetItemCount() - 1), true, true);
        else
            SetCurSel(-1, true, true);
        return true;
    }
    m_tabs.erase(m_tabs.begin() + index);
    // Without notifications the selection still names the same tab, or
    // none when that tab went.
    if (m_selection == index)
        m_selection = -1;
    else if (m_selection > index)
        --m_selection;
    NotifyAccessibility();
    RecalcLayout();
    update();
    return true;
}

// Returns true without signals when the index is already selected, unless forced. Any negative
// index means no selection. Whether the tab is enabled is not checked here; HitTest and the
// accessible press do that.
bool CTabCtrlEx::SetCurSel(int index, bool notify, bool force) {
    if (!force && index == m_selection) return true;
    if (index >= GetItemCount()) return false;
    if (index < 0) index = -1;
    // The quiet path skips selChanging, OnSelChanging and selChange, so it cannot be refused, and
    // a page strip does not swap its pages.
    if (!notify) {
        m_selection = index;
        RecalcLayout();
        update();
        NotifyAccessibility();
        return true;
    }
    return ChangeSelection(index);
}

// A refusal leaves m_selection untouched. allow is a local variable passed by address, so
// receivers must be connected directly and answer before emit returns. OnSelChanging runs only
// after the receivers have agreed, so a page strip does not swap pages for a change they refused;
// selChange comes last, when selection and layout are up to date.
bool CTabCtrlEx::ChangeSelection(int index) {
    const int old = m_selection;
    bool allow = true;
    emit selChanging(old, index, &allow);
    if (!allow || !OnSelChanging(old, index)) return false;
    m_selection = index;
    RecalcLayout();
    update();
    NotifyAccessibility();
    emit selChange(index);
    return true;
}

bool CTabCtrlEx::OnSelChanging(int, int) { return true; }

CTabItem* CTabCtrlEx::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? m_tabs[static_cast<std::size_t>(index)].get() : nullptr;
}

QString CTabCtrlEx::GetItemText(int index) const {
    const CTabItem* tab = GetItem(index);
    return tab ? tab->text : QString();
}

void CTabCtrlEx::EnableItem(int index, bool enable) {
    if (CTabItem* tab = GetItem(index); tab && tab->enabled != enable) {
        tab->enabled = enable;
        update();
        NotifyAccessibility();
    }
}

bool CTabCtrlEx::IsItemEnabled(int index) const {
    const CTabItem* tab = GetItem(index);
    return tab && tab->enabled;
}

QSize CTabCtrlEx::GetItemSize(int index) const {
    if (const CTabItem* tab = GetItem(index)) return QSize(tab->width, GetTabHeight());
    int sum = 0;
    for (const auto& tab : m_tabs) sum += tab->width;
    return QSize(sum, GetTabHeight());
}

// Disabled tabs are skipped, so clicks on them select nothing and emit no tab signal.
int CTabCtrlEx::HitTest(int x, int y) const {
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        const CTabItem* tab = m_tabs[static_cast<std::size_t>(i)].get();
        if (tab->enabled && tab->HitTest(x, y)) return i;
    }
    return -1;
}

QRect CTabCtrlEx::GetStripRect() const {
    const int h = GetTabHeight();
    return m_placement == kTabPlacementBottom ? QRect(0, height() - h, width(), h) : QRect(0, 0, width(), h);
}

QRect CTabCtrlEx::GetPageRect() const {
    const int h = GetTabHeight();
    const int rest = std::max(0, height() - h);
    return m_placement == kTabPlacementBottom ? QRect(0, 0, width(), rest) : QRect(0, h, width(), rest);
}

// Passes the measured widths to LayoutTabStrip and copies the results back by index, so the layout
// must hold an entry for each tab in the same order. Nothing is repainted here; the callers do
// that.
void CTabCtrlEx::RecalcLayout() {
    std::vector<int> measured;
    measured.reserve(m_tabs.size());
    for (const auto& tab : m_tabs) measured.push_back(tab->MeasureWidth());
    const CTabStripLayout layout = LayoutTabStrip(measured, width(), m_leftInset, m_rightInset, m_gap, m_style);
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->x = layout.tabs[i].x;
        m_tabs[i]->width = layout.tabs[i].width;
    }
    m_allFit = layout.allFit;
    m_tipsShown = TabTipsShown(layout, m_style);
}

// Announces a name change on the strip, then a state change on the selected tab. changed lists the
// flags that differ, not their new values. child(m_selection) finds the tab because tabs come
// first among the children.
void CTabCtrlEx::NotifyAccessibility() {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    if (CTabItem* tab = GetItem(m_selection)) {
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(this);
        if (!strip) return;
        QAccessibleInterface* child = strip->child(m_selection);
        if (!child) return;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent stateEvent(child, changed);
        QAccessible::updateAccessibility(&stateEvent);
        (void)tab;
    }
}

void CTabCtrlEx::DrawBackground(QPainter& p, const QRect& client) {
    const QRect strip = GetStripRect();
    const QRect page = GetPageRect();
    if (m_style & kTabStyleSkinned) {
        const bool variant = m_style & kTabStyleSkinVariant;
        DrawGradientRect(p, strip, SkinColor(variant ? kVariantTop : kStripTop),
                         SkinColor(variant ? kVariantBottom : kStripBottom), false);
        p.fillRect(QRect(strip.left(), strip.top(), strip.width(), 1), SkinColor(kOutline));
        p.fillRect(QRect(strip.left(), strip.bottom(), strip.width(), 1), SkinColor(kOutline));
    } else {
        p.fillRect(strip, palette().color(QPalette::Button));
    }
    p.fillRect(page, palette().color(QPalette::Button));
    // The two nested outlines take 2 pixels on each side, so a page of 4 pixels or less has no
    // room for them.
    if (!(m_style & kTabStyleNoPageFrame) && page.width() > 4 && page.height() > 4) {
        const QPalette& pal = palette();
        auto frame = [&p](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
            p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
            p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
            p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        };
        frame(page, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
        frame(page.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight), pal.color(QPalette::Dark));
    }
    (void)client;
}

void CTabCtrlEx::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawBackground(p, rect());
    if (m_tabs.empty()) return;
    const QColor text = (m_style & kTabStyleSkinned) ? SkinColor(kText) : palette().color(QPalette::WindowText);
    const bool focused = hasFocus();
    p.setFont(m_normalFont);
    // Going right to left matters where tabs touch: a skinned tab's right outline lies in the
    // first column of its right neighbour, which must be painted before. The selected tab comes
    // last, over both neighbours.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        CTabItem* tab = m_tabs[static_cast<std::size_t>(i)].get();
        if (i == m_selection || tab->x < m_leftInset || tab->x >= width() - m_rightInset) continue;
        p.setPen(tab->enabled ? text : kDisabledText);
        tab->Draw(p, i, m_selection, focused);
    }
    if (CTabItem* tab = GetItem(m_selection)) {
        const bool bold = m_style & (kTabStyleSkinned | kTabStyleBoldSelected);
        p.setFont(bold ? m_boldFont : m_normalFont);
        p.setPen((m_style & kTabStyleSkinned) ? SkinColor(kSelectedText) : palette().color(QPalette::WindowText));
        tab->Draw(p, m_selection, m_selection, focused);
    }
}

void CTabCtrlEx::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RecalcLayout();
    update();
}

void CTabCtrlEx::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int index = HitTest(at.x(), at.y());
    if (event->button() == Qt::LeftButton) {
        // The press selects, not the release. tabClicked follows even when the tab was already
        // selected or the change was refused; a right click leaves the selection alone.
        if (index >= 0 && index != m_selection) ChangeSelection(index);
        if (index >= 0) emit tabClicked(index);
    } else if (event->button() == Qt::RightButton && index >= 0) {
        emit tabRightClicked(index);
    }
    event->accept();
}

void CTabCtrlEx::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_normalFont = font();
        m_boldFont = m_normalFont;
        m_boldFont.setBold(true);
        RecalcLayout();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}

bool CTabCtrlEx::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // m_tipsShown is worked out by RecalcLayout. CTabItem's own HitTest is used, so disabled
        // tabs show their text too, and the passed rectangle makes Qt hide the tip when the
        // pointer leaves the tab.
        if (m_tipsShown) {
            for (const auto& tab : m_tabs) {
                if (tab->HitTest(help->pos().x(), help->pos().y())) {
                    QToolTip::showText(help->globalPos(), tab->text, this, tab->GetRect());
                    return true;
                }
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// --- Page tab strip --------------------------------------------------------

int CPageTabCtrl::AddPage(const QString& text, QWidget* page) {
    if (page->parentWidget() != this) page->setParent(this);
    page->setGeometry(GetPageRect());
    // Hiding must come before AddItem: when nothing is selected, AddItem selects the new tab and
    // OnSelChanging shows this page.
    page->hide();
    return AddItem(text, page);
}

QWidget* CPageTabCtrl::GetPage(int index) const {
    const CTabItem* tab = GetItem(index);
    // The tab's data must be the QWidget pointer stored by AddPage, or null.
    return tab ? static_cast<QWidget*>(tab->data) : nullptr;
}

int CPageTabCtrl::FindPage(const QWidget* page) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetPage(i) == page) return i;
    return -1;
}

bool CPageTabCtrl::DeleteItem(int index, bool notify) {
    // Only hides the page; the widget stays a child of the strip. This happens before the tab is
    // removed, because afterwards GetPage(index) would name another tab's page.
    if (QWidget* page = GetPage(index)) page->hide();
    return CTabCtrlEx::DeleteItem(index, notify);
}

// Never refuses. The old page is hidden before the new one is shown, and -1 has no page, so all
// are hidden.
bool CPageTabCtrl::OnSelChanging(int, int to) {
    QWidget* shown = GetPage(to);
    for (int i = 0; i < GetItemCount(); ++i)
        if (QWidget* page = GetPage(i); page && page != shown) page->hide();
    if (shown) {
        shown->setGeometry(GetPageRect());
        shown->show();
    }
    return true;
}

void CPageTabCtrl::resizeEvent(QResizeEvent* event) {
    CTabCtrlEx::resizeEvent(event);
    const QRect area = GetPageRect();
    // Hidden pages are resized too, so each has the current size whether or not it is shown.
    for (int i = 0; i < GetItemCount(); ++i)
        if (QWidget* page = GetPage(i)) page->setGeometry(area);
}
