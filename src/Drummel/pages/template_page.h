#pragma once
// The first page: every valid navigation template as a cell with a preview
// of its button that the host draws, its name and description; the choice
// of the last finished run is selected.

#include <QImage>

#include <memory>
#include <string>

#include "Drummel/pages/wizard_sheet.h"
#include "QuorvelPages/flex_list.h"

namespace drummel {

struct TemplateItem {
    std::string libraryPath;
    std::string name;
    std::string caption;
    QImage picture;  // null until first drawn
    std::unique_ptr<std::string> templatePath;
};

class CTemplateList : public CFlexListCtrl {
    Q_OBJECT
public:
    explicit CTemplateList(QWidget* parent = nullptr);
    ~CTemplateList() override;

    ITSL_Application* application = nullptr;

    // Takes the place and size of the placeholder widget (removed).
    bool CreateFromPlaceholder(QWidget* placeholder);
    // The new item's index, or -1 when the library file does not exist.
    int AddTemplate(const std::string& libraryPath, const std::string& name, const std::string& caption);
    // The index of the item of that name (selected when asked and scrolled
    // to), else item 0 selected; -1 for an empty list.
    int SelectByName(const std::string& name, bool select);
    TemplateItem* Item(int index) const { return static_cast<TemplateItem*>(GetItemData(index)); }
    QString ItemTip(int index);

protected:
    void DrawItem(QPainter& painter, int index, const QRect& rect) override;
    void OnDeleteItem(int index) override;
    bool GetItemTip(int index, QString& text) override;

private:
    void DrawPicture(TemplateItem& item, const QRect& pictureRect);
};

class CTemplateSelectPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CTemplateSelectPage(CWizardSheet& sheet);
    CTemplateList& List() const { return *m_list; }

    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;

private:
    CTemplateList* m_list = nullptr;
    QWidget* m_placeholder = nullptr;
};

}  // namespace drummel
