#pragma once
// The program's own message box: an icon, a text, a button set and a check
// box under the text ("Do not show this tip again" and the like). The type
// is the classic message-box bit set: buttons in bits 0-3, icon in bits
// 4-7, the default button's index in bits 8-11.
#include <QDialog>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

// Command ids of the buttons.
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;
// Icon bits of the type.
inline constexpr unsigned kMbIconError = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30,
                          kMbIconInformation = 0x40;

// The buttons of a type, in order, and the index of the default one.
struct CheckMessageBoxButtons {
    std::vector<int> ids;
    int defaultIndex = 0;
};
// 1 OK, Cancel; 3 Yes, No, Cancel; 4 Yes, No; anything else OK alone (so
// type 2 shows only OK). A default index beyond the buttons is 0.
CheckMessageBoxButtons CheckMessageBoxButtonsOf(unsigned type);
// What the close box and Escape answer: Cancel when the buttons hold
// Cancel or No, else OK.
int CheckMessageBoxCloseResult(unsigned type);
// The caption of a button's command id (strings 154-160); empty for others.
std::string CheckMessageBoxButtonText(int id);

// Where the text, the check box and the buttons go, in client pixels.
struct CheckMessageBoxLayout {
    QRect text;
    int checkTop = 0;
    QSize client;
    std::vector<QRect> buttons;
};
// The layout for the icon's rectangle, the text's first position and its
// word-wrapped size (measured within a third of the screen), with
// `buttonCount` buttons of `button` size.
CheckMessageBoxLayout LayoutCheckMessageBox(const QRect& icon, QPoint textTopLeft, QSize textSize, int buttonCount,
                                            QSize button);

class CDlgCheckMessageBox : public QDialog {
    Q_OBJECT
public:
    enum { kIconId = 1318, kTextId = 1007, kCheckId = 1005 };
    CDlgCheckMessageBox(const std::string& text, const std::string& checkText, bool checked, unsigned type,
                        const std::string& caption, QWidget* parent);

    bool IsChecked() const { return m_checked; }
    // The button of a command id; null when the type has none.
    QPushButton* Button(int id) const;
    QCheckBox* CheckBox() const { return m_check; }
    QLabel* TextLabel() const { return m_text; }

    // The close box and Escape: CheckMessageBoxCloseResult, the box's state
    // unread.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    unsigned m_type;
    bool m_checked;
    QLabel* m_icon;
    QLabel* m_text;
    QCheckBox* m_check;
    std::vector<std::pair<int, QPushButton*>> m_buttons;
    bool m_beeped = false;
};

// Shows the box modally and returns the command id that ended it; `checked`
// carries the box's state in and out. An empty caption takes the program's
// title; a null parent the main window.
int MessageBoxWithCheck(const std::string& text, const std::string& checkText, int& checked, unsigned type,
                        const std::string& caption = {}, QWidget* parent = nullptr);
// The same with string-table ids; caption id 0 is the program's title.
int MessageBoxWithCheckId(unsigned textId, unsigned checkTextId, int& checked, unsigned type, unsigned captionId = 0,
                          QWidget* parent = nullptr);
