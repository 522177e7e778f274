/*
 * Shows completion entries in a pop-up list and a call's parameters in a hint window. Get builds
 * each window on first use, while Find only looks it up. A list row can be selected or merely hot,
 * that is, outlined as a near match: SelectPrefix sets one of the two marks, and navigation keys
 * turn hot into selected. Choices and outside clicks leave the list as signals, so closing it or
 * inserting text is up to the receiver. For the hint, SetHint works out the rectangles that
 * paintEvent later draws into, so both must measure with the same fonts.
 */
#include "Tessel/ui/script/member_list_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

#include "Tessel/script/as_edit/as_rules.h"
#include "Tessel/ui/controls/drop_slider.h"

namespace {

constexpr int kIconColumn = 20;
constexpr int kIconRole = Qt::UserRole + 1;

// Our two icons: a variable is a small blue field, a function a purple
// diamond.
void DrawIcon(QPainter& painter, int icon, const QRect& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A 16-pixel box leaves a 10 by 10 field for the shape.
    const QRect r = box.adjusted(3, 3, -3, -3);
    if (icon == CMemberListBox::kIconFunction) {
        QPolygon diamond;
        diamond << QPoint(r.center().x(), r.top()) << QPoint(r.right(), r.center().y())
                << QPoint(r.center().x(), r.bottom()) << QPoint(r.left(), r.center().y());
        painter.setPen(QColor(80, 0, 110));
        painter.setBrush(QColor(170, 80, 200));
        painter.drawPolygon(diamond);
    } else if (icon == CMemberListBox::kIconVariable) {
        painter.setPen(QColor(0, 60, 130));
        painter.setBrush(QColor(80, 150, 230));
        painter.drawRect(r.adjusted(0, 2, 0, -2));
    }
    painter.restore();
}

// Paints rows itself so that a hot row can look different from a selected one: both get the frame,
// but only the selected one gets the highlight fill and its text colour. It reads the hot row and
// the row height from the list at each call.
class CMemberDelegate : public QStyledItemDelegate {
public:
    explicit CMemberDelegate(CMemberListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        QRect iconBox(option.rect.left(), option.rect.top(), kIconColumn, option.rect.height());
        painter->fillRect(iconBox, palette.base());
        const int icon = index.data(kIconRole).toInt();
        // A negative number leaves the column blank. A row without the role would read as 0 and
        // get the variable icon.
        if (icon >= 0) {
            DrawIcon(*painter, icon, QRect(iconBox.left() + 2, iconBox.top() + (iconBox.height() - 16) / 2, 16, 16));
        }
        QRect text = option.rect.adjusted(kIconColumn, 0, 0, 0);
        const bool selected = option.state & QStyle::State_Selected;
        const bool hot = index.row() == m_list->GetHotItem();
        painter->fillRect(text, palette.base());
        if (selected) painter->fillRect(text.adjusted(1, 1, -1, -1), palette.highlight());
        if (selected || hot) {
            painter->setPen(palette.mid().color());
            // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width
            // and height, so the rectangle is shrunk to stay inside the row.
            painter->drawRect(text.adjusted(0, 0, -1, -1));
        }
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        painter->drawText(text.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_list->GetItemHeight());
        return size;
    }

private:
    CMemberListBox* m_list;
};

// These turn null by themselves when the window is destroyed, so Find then returns null and the
// next Get builds a new one.
QPointer<CMemberListBox> g_list;
QPointer<CCodeHintWnd> g_hint;

// Walks up the parents from the watched object, which itself counts as inside; a null object gives
// false.
bool IsInside(QObject* watched, QWidget* window) {
    for (QObject* o = watched; o; o = o->parent()) {
        if (o == window) return true;
    }
    return false;
}

}  // namespace

// The list makes its own frame and becomes its child, so destroying the frame also destroys the
// list.
CMemberListBox::CMemberListBox() {
    m_frame = new CPopupFrameWnd();
    m_frame->setObjectName(QStringLiteral("MemberListFrame"));
    setParent(m_frame);
    setObjectName(QStringLiteral("MemberList"));
    setSortingEnabled(true);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setItemDelegate(new CMemberDelegate(this));
    setMouseTracking(true);
    m_frame->SetBorder(2);
    m_frame->SetChild(this);
    m_trackTimer = new QTimer(this);
    m_trackTimer->setInterval(40);
    connect(m_trackTimer, &QTimer::timeout, this, &CMemberListBox::OnTrackTimer);
}

CMemberListBox::~CMemberListBox() = default;

CMemberListBox* CMemberListBox::Get() {
    if (!g_list) g_list = new CMemberListBox();
    return g_list;
}

CMemberListBox* CMemberListBox::Find() { return g_list; }

bool CMemberListBox::IsShown() const { return m_frame && m_frame->isVisible(); }

// Sorting places the entry on insertion, so its row is asked for only afterwards. A returned row
// holds only until the next insertion: adding "b" gives 0, then adding "a" gives 0 too and moves
// "b" to 1.
int CMemberListBox::AddItem(const QString& text, int icon) {
    auto* item = new QListWidgetItem(text);
    item->setData(kIconRole, icon);
    addItem(item);
    return row(item);
}

// Heights below 16, the icon's size, are raised to it: 12 becomes 16. The new layout makes the
// view use the changed height.
int CMemberListBox::SetItemHeight(int pixels) {
    m_itemHeight = std::max(pixels, 16);
    doItemsLayout();
    return m_itemHeight;
}

int CMemberListBox::GetMaxItemWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(item(i)->text()));
    return widest + kIconColumn;
}

std::vector<std::string> CMemberListBox::Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < count(); ++i) texts.push_back(item(i)->text().toStdString());
    return texts;
}

// An index of -1 means no hot row. An unchanged index returns early, without scrolling again. The
// whole viewport is repainted because both the old and the new row change their look.
void CMemberListBox::SetHotItem(int index) {
    if (index == m_hot) return;
    m_hot = index;
    if (index >= 0 && index < count()) scrollToItem(item(index), QAbstractItemView::EnsureVisible);
    viewport()->update();
}

// The rules work on Texts(), which is in row order, so the indexes they return can be used as
// rows. A hot row alone still returns -1, which tells the caller that nothing is selected.
int CMemberListBox::SelectPrefix(const QString& text) {
    const as_edit::PrefixSelection choice = as_edit::SelectPrefix(Texts(), text.toStdString());
    if (choice.selected >= 0) {
        SelectItem(choice.selected);
        return choice.selected;
    }
    // With no full match the old selection has to go first, or it would stay highlighted beside
    // the hot row.
    clearSelection();
    setCurrentRow(-1);
    SetHotItem(choice.hot);
    return -1;
}

void CMemberListBox::SelectItem(int index) {
    SetHotItem(-1);
    setCurrentRow(index);
}

// Scrolls so that the row lands near the middle. With a viewport of 160 and rows of 16, 10 rows
// are visible; index 20 gives top 20 + 1 - 5 = 16, so it shows as the fifth row. Near the start,
// index 2 gives -2, which is held at 0.
void CMemberListBox::CenterItem(int index) {
    const int visible = std::max(1, viewport()->height() / std::max(1, m_itemHeight));
    const int top = std::max(0, index + 1 - visible / 2);
    verticalScrollBar()->setValue(top);
    if (top < count()) scrollToItem(item(top), QAbstractItemView::PositionAtTop);
}

void CMemberListBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The first navigation key only selects the hot row and does not move: with row 4 hot,
        // Down selects 4, and the next Down goes on to 5.
        if (m_hot >= 0) {
            SelectItem(m_hot);
            return;
        }
        break;
    default: break;
    }
    QListWidget::keyPressEvent(event);
    // The base class may have made a row current, and the hot mark must not stay beside it.
    if (currentRow() >= 0) SetHotItem(-1);
}

void CMemberListBox::mouseDoubleClickEvent(QMouseEvent*) { emit committed(); }

// Selects without calling the base class. A left press on empty space selects nothing but still
// starts the drag, so moving onto a row then selects it.
void CMemberListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (QListWidgetItem* hit = itemAt(event->position().toPoint())) SelectItem(row(hit));
    m_tracking = true;
    m_trackTimer->start();
}

void CMemberListBox::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so moves arrive without a button held; without this test mere hovering
    // would select rows.
    if (!m_tracking) return;
    if (QListWidgetItem* hit = itemAt(event->position().toPoint())) SelectItem(row(hit));
}

void CMemberListBox::mouseReleaseEvent(QMouseEvent*) {
    m_tracking = false;
    m_trackTimer->stop();
}

// While a drag is held above or below the list, moves the selection one row per 40 ms tick, about
// 25 rows a second, and stops at the first or last row. With nothing selected, dragging below
// starts at row 0, while dragging above does nothing.
void CMemberListBox::OnTrackTimer() {
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    if (cursor.y() < 0 && currentRow() > 0) SelectItem(currentRow() - 1);
    else if (cursor.y() >= viewport()->height() && currentRow() + 1 < count()) SelectItem(currentRow() + 1);
}

void CMemberListBox::FilterAppMessage(QObject* watched, QEvent* event) {
    if (!IsShown()) return;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::NonClientAreaMouseButtonPress && type != QEvent::NonClientAreaMouseButtonDblClick) {
        return;
    }
    // Qt also sends a click to the native window object, which is no widget and has no place under
    // the frame. Without the widget test, a click inside the list would cancel it.
    if (!watched || !watched->isWidgetType() || IsInside(watched, m_frame)) return;
    emit cancelled();
}

CCodeHintWnd::CCodeHintWnd()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("CodeHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

CCodeHintWnd* CCodeHintWnd::Get() {
    if (!g_hint) g_hint = new CCodeHintWnd();
    return g_hint;
}

CCodeHintWnd* CCodeHintWnd::Find() { return g_hint; }

// Lays the parameters out from left to right, starting after the prefix. With a prefix 60 wide the
// first starts at x = 65; one that would run from 550 to 630 passes the maximum of 600 and starts
// a new, indented line. An empty parameter list adds no ")", so the prefix then stands alone.
void CCodeHintWnd::SetHint(const QString& prefix, const std::vector<QString>& params, const QString& description,
                           int current) {
    m_prefix = prefix;
    m_params = params;
    m_description = description;
    m_current = current;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics normal(font());
    const QFontMetrics boldMetrics(bold);
    int x = 5 + normal.horizontalAdvance(prefix);
    int y = 3;
    const int lineHeight = std::max(normal.height(), boldMetrics.height());
    int width = x;
    m_paramRects.clear();
    for (std::size_t i = 0; i < params.size(); ++i) {
        // The current parameter is measured in bold because paintEvent draws it in bold; a plain
        // measure would be too narrow.
        const QFontMetrics& metrics = static_cast<int>(i) == current ? boldMetrics : normal;
        const QString separator = i + 1 < params.size() ? QStringLiteral(", ") : QStringLiteral(")");
        const int w = metrics.horizontalAdvance(params[i]) + metrics.horizontalAdvance(separator);
        // A parameter wider than the maximum is not split: it gets its line, and the window grows
        // past the maximum.
        if (x + w > m_maxWidth && x > 5) {
            x = 5 + normal.horizontalAdvance(QStringLiteral("    "));
            y += lineHeight;
        }
        m_paramRects.emplace_back(x, y, w, lineHeight);
        x += w;
        width = std::max(width, x);
    }
    y += lineHeight;
    if (!description.isEmpty()) {
        // The description wraps at the width of the lines above, but at no less than 200, so a
        // short call does not squeeze it into a narrow column.
        const QRect bound = normal.boundingRect(QRect(5, y, std::max(width, 200), 1000), Qt::TextWordWrap, description);
        m_descriptionRect = QRect(5, y, std::max(width - 5, bound.width()), bound.height());
        width = std::max(width, m_descriptionRect.right());
        y += bound.height();
    } else {
        m_descriptionRect = QRect();
    }
    resize(width + 6, y + 4);
    update();
}

void CCodeHintWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().toolTipBase());
    painter.setPen(palette().toolTipText().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont bold = font();
    bold.setBold(true);
    const QRect area = rect().adjusted(5, 3, -5, -3);
    painter.setFont(font());
    painter.drawText(QRect(area.left(), area.top(), area.width(), QFontMetrics(font()).height()),
                     Qt::AlignLeft | Qt::TextSingleLine, m_prefix);
    for (std::size_t i = 0; i < m_params.size() && i < m_paramRects.size(); ++i) {
        painter.setFont(static_cast<int>(i) == m_current ? bold : font());
        const QRect& r = m_paramRects[i];
        painter.drawText(r, Qt::AlignLeft | Qt::TextSingleLine, m_params[i]);
        const QString separator = i + 1 < m_params.size() ? QStringLiteral(", ") : QStringLiteral(")");
        const int w = painter.fontMetrics().horizontalAdvance(separator);
        // The rectangle holds the parameter and its separator, so the separator goes flush right.
        // QRect::right() is the last pixel inside, hence the + 1: for left 100, width 50 and a
        // separator of 8, it covers 142 to 149.
        painter.drawText(QRect(r.right() - w + 1, r.top(), w, r.height()), Qt::AlignRight | Qt::TextSingleLine,
                         separator);
    }
    if (!m_description.isEmpty()) {
        painter.setFont(font());
        painter.drawText(m_descriptionRect, Qt::TextWordWrap, m_description);
    }
}

// A click on the hint itself hides it too. Among keys only Escape does, so the hint stays up while
// the user types.
void CCodeHintWnd::FilterMessage(QObject*, QEvent* event) {
    if (!isVisible()) return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick: hide(); break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) hide();
        break;
    default: break;
    }
}
