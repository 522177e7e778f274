#pragma once
// The "Replace" dialog: a resource explorer filtered to one kind of
// resource, started in that kind's stock folder, from which the user picks
// a file or a document element. Its placement is kept per kind under
// "Windows\<section>".
#include <QDialog>

#include <memory>
#include <string>

class CResourceExplorerWnd;
class CResourceItemInfo;

// Title string id, stock folder (below the stock resource folder) and
// profile section of a resource kind; zeros and empty texts for a kind
// without a table entry.
struct ReplaceResourceSettings {
    unsigned titleId = 0;
    std::string folder;
    std::string section;
};
ReplaceResourceSettings GetReplaceResourceSettings(int kind);

class CDlgReplaceResource : public QDialog {
    Q_OBJECT
public:
    // kind: 1 image, 2 shape, 4 button, 8 sound, 16 movie clip.
    explicit CDlgReplaceResource(int kind, QWidget* parent = nullptr);
    ~CDlgReplaceResource() override;
    // The chosen item after OK; null before. Owned by the dialog.
    CResourceItemInfo* GetResult() const { return m_result.get(); }
    CResourceExplorerWnd* GetExplorer() const { return m_explorer; }
    const std::string& GetProfileSection() const { return m_section; }
    void SetProfileSection(const std::string& name);
    // OK: takes a copy of the explorer's selected item; without one says so
    // (string 8032) and stays open.
    void accept() override;
    void done(int result) override;

private:
    int m_kind;
    std::string m_section;
    CResourceExplorerWnd* m_explorer;
    std::unique_ptr<CResourceItemInfo> m_result;
    bool m_placementSaved = false;
};

class CElement;
// Runs the dialog for the kind: false when cancelled; otherwise the chosen
// document element, or null and the chosen file.
bool PickResource(QWidget* parent, int kind, CElement*& element, std::string& path);
