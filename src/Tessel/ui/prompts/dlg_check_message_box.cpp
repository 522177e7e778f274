/*
 * Builds a modal message box with a check box from a classic type value. The constructor takes the
 * buttons from CheckMessageBoxButtonsOf, measures the text and places the parts with
 * LayoutCheckMessageBox. Each button copies the check box's state to m_checked and ends the dialog
 * with its own command id; the close box and Escape go through reject, which leaves m_checked as
 * it was given. MessageBoxWithCheck runs the dialog and hands back both the id and the state.
 */
#include "Tessel/ui/prompts/dlg_check_message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "platform/string_table.h"

namespace {

constexpr unsigned kAppTitleId = 57344;
// The template's icon, text and check box, and a button, in pixels.
const QRect kIconRect(11, 11, 32, 32);
constexpr QPoint kTextTopLeft(78, 15);
constexpr QSize kButtonSize(75, 23);

QString AppTitle() {
    const std::string title = LoadStringId(kAppTitleId);
    return title.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(title);
}

// Takes the first visible main window in Qt's list, else the active window. That may be null, and
// then the dialog has no parent and showEvent does not centre it.
QWidget* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) return widget;
    return QApplication::activeWindow();
}

}  // namespace

CheckMessageBoxButtons CheckMessageBoxButtonsOf(unsigned type) {
    CheckMessageBoxButtons out;
    switch (type & 0xF) {
    case 1: out.ids = {kIdOk, kIdCancel}; break;
    case 3: out.ids = {kIdYes, kIdNo, kIdCancel}; break;
    case 4: out.ids = {kIdYes, kIdNo}; break;
    default: out.ids = {kIdOk}; break;
    }
    // For example, type 0x134 gives Yes and No with index 1, so No is the default; 0x234 asks for
    // a third button that is not there and falls back to Yes.
    const int index = int((type >> 8) & 0xF);
    out.defaultIndex = index < int(out.ids.size()) ? index : 0;
    return out;
}

int CheckMessageBoxCloseResult(unsigned type) {
    // A Yes/No box therefore answers kIdCancel when closed, though it has no such button; callers
    // have to expect that id.
    for (int id : CheckMessageBoxButtonsOf(type).ids)
        if (id == kIdCancel || id == kIdNo) return kIdCancel;
    return kIdOk;
}

std::string CheckMessageBoxButtonText(int id) {
    if (id < kIdOk || id > kIdNo) return {};
    return LoadStringId(unsigned(153 + id));
}

CheckMessageBoxLayout LayoutCheckMessageBox(const QRect& icon, QPoint textTopLeft, QSize textSize, int buttonCount,
                                            QSize button) {
    const int il = icon.x(), it = icon.y(), ir = icon.x() + icon.width();
    const int tl = textTopLeft.x(), tt = textTopLeft.y();
    int tr = tl + textSize.width();
    const int tb = tt + textSize.height();
    // A short text still gives a box about 300 pixels wide, a long one at
    // most about 640.
    if (3 * il + ir - tl + tr < 300) tr = ir + tl - 5 * il + 300;
    if (3 * il + ir - tl + tr > 640) tr = ir + tl - 5 * il + 640;
    // With the dialog's own constants, a text of 250 by 30 lies between the two limits, as 3 * 11
    // + 43 + 250 = 326. The check box then starts at 15 + 30 + 24 = 69 and the client area is 348
    // by 142.
    CheckMessageBoxLayout out;
    out.text = QRect(tl, tt, tr - tl, tb - tt);
    out.checkTop = tb + 24;
    out.client = QSize(5 * il + ir + (tr - tl), (tb - tt) + 2 * it + 90);
    const int top = out.client.height() - 12 - button.height();
    const int centred = (out.client.width() - button.width()) / 2;
    // In a client width of 348 with buttons of 75, one button stands at 136, two at 93 and 179,
    // three at 49, 136 and 223. Other counts give no rectangles; the constructor indexes the
    // result by button, so a larger button set needs a case here first.
    std::vector<int> lefts;
    if (buttonCount == 1) lefts = {centred};
    else if (buttonCount == 2)
        lefts = {centred - (button.width() / 2 + 6), centred + (button.width() / 2 + 6)};
    else if (buttonCount == 3)
        lefts = {centred - (button.width() + 12), centred, centred + (button.width() + 12)};
    for (int left : lefts) out.buttons.emplace_back(QPoint(left, top), button);
    return out;
}

CDlgCheckMessageBox::CDlgCheckMessageBox(const std::string& text, const std::string& checkText, bool checked,
                                         unsigned type, const std::string& caption, QWidget* parent)
    : QDialog(parent), m_type(type), m_checked(checked) {
    setObjectName(QStringLiteral("CDlgCheckMessageBox"));
    setWindowTitle(QString::fromStdString(caption));
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("control%1").arg(int(kIconId)));
    m_text = new QLabel(QString::fromStdString(text), this);
    m_text->setObjectName(QStringLiteral("control%1").arg(int(kTextId)));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_check = new QCheckBox(QString::fromStdString(checkText), this);
    m_check->setObjectName(QStringLiteral("control%1").arg(int(kCheckId)));
    m_check->setChecked(checked);

    // SP_CustomBase stands for no icon here; the label then stays empty but keeps its place.
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (type & 0xF0) {
    case kMbIconError: icon = QStyle::SP_MessageBoxCritical; break;
    case kMbIconQuestion: icon = QStyle::SP_MessageBoxQuestion; break;
    case kMbIconWarning: icon = QStyle::SP_MessageBoxWarning; break;
    case kMbIconInformation: icon = QStyle::SP_MessageBoxInformation; break;
    default: break;
    }
    if (icon != QStyle::SP_CustomBase) m_icon->setPixmap(style()->standardIcon(icon).pixmap(kIconRect.size()));
    m_icon->setGeometry(kIconRect);

    // The text wraps within a third of the screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    const int wrapWidth = (screen ? screen->geometry().width() : 1024) / 3;
    const QSize textSize =
        QFontMetrics(m_text->font()).boundingRect(QRect(0, 0, wrapWidth, 0), Qt::TextWordWrap, m_text->text()).size();
    const CheckMessageBoxButtons buttons = CheckMessageBoxButtonsOf(type);
    const CheckMessageBoxLayout layout =
        LayoutCheckMessageBox(kIconRect, kTextTopLeft, textSize, int(buttons.ids.size()), kButtonSize);
    m_text->setGeometry(layout.text);
    const int checkHeight = m_check->sizeHint().height();
    m_check->setGeometry(QRect(kTextTopLeft.x(), layout.checkTop, layout.text.width(), checkHeight));

    QWidget* previous = m_check;
    for (std::size_t i = 0; i < buttons.ids.size(); ++i) {
        const int id = buttons.ids[i];
        auto* button = new QPushButton(QString::fromStdString(CheckMessageBoxButtonText(id)), this);
        button->setObjectName(QStringLiteral("button%1").arg(id));
        button->setProperty("controlId", id);
        button->setGeometry(layout.buttons[i]);
        // Push buttons in a dialog are auto-default, which would let Enter press whichever has the
        // focus. With that off, Enter goes to the default button set below.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id] {
            // The only place where m_checked changes after construction; it comes before done
            // because IsChecked is read once exec returns.
            m_checked = m_check->isChecked();
            done(id);
        });
        setTabOrder(previous, button);
        previous = button;
        m_buttons.emplace_back(id, button);
    }
    // The index is valid because CheckMessageBoxButtonsOf keeps it within its list, which holds at
    // least one button.
    QPushButton* defaultButton = m_buttons[std::size_t(buttons.defaultIndex)].second;
    defaultButton->setDefault(true);
    defaultButton->setFocus();
    setFixedSize(layout.client);
}

QPushButton* CDlgCheckMessageBox::Button(int id) const {
    for (const auto& [buttonId, button] : m_buttons)
        if (buttonId == id) return button;
    return nullptr;
}

// QDialog's own reject would end with 0, which is none of the command ids.
void CDlgCheckMessageBox::reject() { done(CheckMessageBoxCloseResult(m_type)); }

void CDlgCheckMessageBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centring and sound belong to the first showing only, so a box shown again stays where the
    // user moved it.
    if (m_beeped) return;
    m_beeped = true;
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->geometry();
        move(frame.center() - rect().center());
    }
    if (m_type & 0xF0) QApplication::beep();
}

int MessageBoxWithCheck(const std::string& text, const std::string& checkText, int& checked, unsigned type,
                        const std::string& caption, QWidget* parent) {
    CDlgCheckMessageBox box(text, checkText, checked != 0, type,
                            caption.empty() ? AppTitle().toStdString() : caption, parent ? parent : MainWindow());
    const int result = box.exec();
    // Written however the box ended. After Escape it is the incoming state reduced to 0 or 1, so 5
    // comes back as 1.
    checked = box.IsChecked() ? 1 : 0;
    return result;
}

int MessageBoxWithCheckId(unsigned textId, unsigned checkTextId, int& checked, unsigned type, unsigned captionId,
                          QWidget* parent) {
    return MessageBoxWithCheck(LoadStringId(textId), LoadStringId(checkTextId), checked, type,
                               LoadStringId(captionId == 0 ? kAppTitleId : captionId), parent);
}
