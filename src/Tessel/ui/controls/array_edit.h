#pragma once
// CArrayEdit: the field of a component parameter whose value is a list of
// strings. It shows "[a,b,c]"; a double click opens the values dialog, and
// when that ends with OK the field takes the new list and emits
// valueChanged (the change message 0x47B). The list text it keeps is the
// escaped form the component stores ("/" as "//", "," as "/,", a "," after
// every value).
#include <QLineEdit>

#include <string>
#include <vector>

// The values dialog the array field opens, found among the services its
// window was lent (window_services.h); without one a double click opens
// nothing.
class IParamValuesDialog {
public:
    virtual ~IParamValuesDialog() = default;
    // Shows the values for editing, modally; true with the edited values on
    // OK.
    virtual bool EditValues(QWidget* parent, std::vector<std::string>& values) = 0;
};

class CArrayEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CArrayEdit(QWidget* parent = nullptr);
    // Takes a list text (brackets optional), splits it and shows the values.
    void SetArrayText(const std::string& text);
    // The list text last set, without brackets.
    const std::string& GetListText() const { return m_listText; }
    const std::vector<std::string>& GetValues() const { return m_values; }

signals:
    void valueChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<std::string> m_values;
    std::string m_listText;
};
