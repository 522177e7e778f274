#pragma once
// CDlgTemplateBanner: picks a banner template. The category folders show as
// a tree; size and colour lists filter the templates below the chosen
// category, and every match plays its preview movie. The result is the
// chosen template archive's path.
#include <QDialog>

#include <string>
#include <vector>

#include "Tessel/ui/templates/banner_templates.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CSWFListCtrl;

class CDlgTemplateBanner : public QDialog {
    Q_OBJECT
public:
    // root: the template folder; empty for the program's own.
    explicit CDlgTemplateBanner(QWidget* parent = nullptr, const std::string& root = {});
    ~CDlgTemplateBanner() override;

    const std::string& GetResultPath() const { return m_result; }
    QTreeWidget* GetTree() const { return m_tree; }
    QComboBox* GetSizeList() const { return m_sizeCombo; }
    QComboBox* GetColorList() const { return m_colorCombo; }
    CSWFListCtrl* GetPreviewList() const { return m_previews; }
    QLabel* GetTotal() const { return m_total; }
    const CBannerPreviewFiles& GetPreviewFiles() const { return m_previewFiles; }

    void accept() override;
    void done(int result) override;

private:
    void FillTree(QTreeWidgetItem* parent, CBannerFolderNode& node);
    void OnTreeSelection();
    void FillPreviews();
    void UpdateOk();
    void OnPreviewNotify(int code);
    CBannerFolderNode* SelectedNode() const;

    CBannerFolderNode m_root;
    std::vector<std::string> m_sizes;
    std::vector<std::string> m_colors;
    CBannerPreviewFiles m_previewFiles;
    std::string m_result;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_sizeCombo = nullptr;
    QComboBox* m_colorCombo = nullptr;
    CSWFListCtrl* m_previews = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_filling = false;
};
