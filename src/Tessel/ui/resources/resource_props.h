#pragma once
// The windows that act on a thumbnail view's item: the "General" property
// page of a file item and of a library element (each alone in a sheet
// titled "Properties"), and the rename dialog. A file is renamed on disk
// (never over an existing file) and every view is told through "MoveFile";
// an element is renamed as one undoable step.
#include <QDialog>
#include <QWidget>

#include <cstdint>

class CResourceItemInfo;
class QLabel;
class QLineEdit;
class QPushButton;

// Renames the item after the name edit, when it was modified: refusals
// (invalid name, changed extension, an existing file) are said and give
// false, the window staying open; true otherwise.
bool ApplyResourceRename(CResourceItemInfo& item, QLineEdit* nameEdit);

class CResourceThumbRenameDialog : public QDialog {
    Q_OBJECT
public:
    explicit CResourceThumbRenameDialog(CResourceItemInfo& item, QWidget* parent = nullptr);
    QLineEdit* GetNameEdit() const { return m_name; }
    void accept() override;

private:
    CResourceItemInfo& m_item;
    QLineEdit* m_name;
};

// The controls of a "General" page: the icon, the name edit and the
// read-only fields. Those a library element lacks (location and times) stay
// null on its page.
struct CResourceGeneralFields {
    QLabel* icon = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* type = nullptr;
    QLineEdit* location = nullptr;
    QLineEdit* size = nullptr;
    QLineEdit* created = nullptr;
    QLineEdit* modified = nullptr;
    QLineEdit* accessed = nullptr;
    QLineEdit* dimensions = nullptr;
    QLineEdit* duration = nullptr;
    QLineEdit* bitRate = nullptr;
    QLineEdit* channel = nullptr;
};

// The "General" page of a file item.
class CResourceThumbFilePropertiesDialog : public QWidget {
    Q_OBJECT
public:
    explicit CResourceThumbFilePropertiesDialog(CResourceItemInfo& item, QWidget* parent = nullptr);
    bool OnApply();
    // "&Comment...": the comment dialog, then the text written into the
    // element file; false on Cancel or when the file refuses it.
    bool OnComment();
    QLineEdit* GetNameEdit() const { return m_fields.name; }
    const CResourceGeneralFields& GetFields() const { return m_fields; }

private:
    CResourceItemInfo& m_item;
    CResourceGeneralFields m_fields;
};

// The "General" page of a library element.
class CResourceThumbObjPropertiesDialog : public QWidget {
    Q_OBJECT
public:
    explicit CResourceThumbObjPropertiesDialog(CResourceItemInfo& item, QWidget* parent = nullptr);
    bool OnApply();
    QLineEdit* GetNameEdit() const { return m_fields.name; }
    const CResourceGeneralFields& GetFields() const { return m_fields; }

private:
    CResourceItemInfo& m_item;
    CResourceGeneralFields m_fields;
};

// The sheet "Properties" (OK and Cancel, no Apply) holding the item's page.
class CResourcePropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CResourcePropertySheet(CResourceItemInfo& item, QWidget* parent = nullptr);
    QWidget* GetPage() const { return m_page; }
    void accept() override;

private:
    QWidget* m_page;
};

// Local time as strftime's pattern writes it; empty when it cannot convert.
QString FormatFileTime(std::int64_t secondsSinceEpoch, const char* pattern);
