#pragma once
// The Options sheet: five pages (General, Timeline, Design, ActionScript,
// Preview) over the options record. A page is made when it is first shown;
// what the pages change is kept until OK, which writes every page that was
// made into the record and the settings beside it (class path, loop
// default). Cancel changes nothing. Reset All and Empty Cache act at once.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/ui/core/app_options.h"

class QCheckBox;
class QListWidget;
class CFlatBitmapButton;
class QPushButton;
class QTabWidget;

// A page: its check boxes are bound to fields of the record.
class COptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit COptionsPage(QWidget* parent = nullptr) : QWidget(parent) {}
    // Writes the page's state into the record (and its other settings).
    virtual void Apply(CAppOptions& options);

protected:
    // A check box with the control id as object name, set from the field.
    QCheckBox* AddCheck(int id, const QString& text, bool CAppOptions::*field, const CAppOptions& options);
    QCheckBox* AddCheck(int id, const QString& text, bool checked);

private:
    std::vector<std::pair<QCheckBox*, bool CAppOptions::*>> m_bound;
};

class COptionsPageGeneral : public COptionsPage {
    Q_OBJECT
public:
    explicit COptionsPageGeneral(const CAppOptions& options, QWidget* parent = nullptr);
    void Apply(CAppOptions& options) override;
    // Reset All (1329): deletes the "Tips" section; message 244 on failure.
    void OnResetAllTips();
    // Empty Cache (1330): deletes the resource cache folder.
    void OnEmptyCache();
    // The cache folder Empty Cache deletes (tests point it elsewhere).
    void SetCacheFolder(std::string folder) { m_cacheFolder = std::move(folder); }

private:
    QCheckBox* m_loop;
    QPushButton* m_resetTips;
    QPushButton* m_emptyCache;
    std::string m_cacheFolder;
};

class COptionsPageTimeLine : public COptionsPage {
    Q_OBJECT
public:
    explicit COptionsPageTimeLine(const CAppOptions& options, QWidget* parent = nullptr);
};

class COptionsPageDesign : public COptionsPage {
    Q_OBJECT
public:
    explicit COptionsPageDesign(const CAppOptions& options, QWidget* parent = nullptr);
};

class COptionsPageAS : public COptionsPage {
    Q_OBJECT
public:
    // Asks for a folder (preset with the given one); none on Cancel.
    using FolderChooser = std::function<std::optional<std::string>(QWidget* parent, const std::string& initial)>;
    COptionsPageAS(const CAppOptions& options, std::vector<std::string> classPath, QWidget* parent = nullptr);
    // Writes the flags, then the class path into the movie (when there is
    // one) and the profile.
    void Apply(CAppOptions& options) override;
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    std::vector<std::string> GetClassPath() const;
    QListWidget* GetList() const { return m_list; }
    void OnAddPath();
    void OnEditPath();
    void OnRemovePath();
    void OnMove(int delta);
    // The buttons' enabled state from the selection.
    void UpdateButtons();

private:
    QListWidget* m_list;
    CFlatBitmapButton* m_add;
    CFlatBitmapButton* m_remove;
    CFlatBitmapButton* m_edit;
    CFlatBitmapButton* m_up;
    CFlatBitmapButton* m_down;
    FolderChooser m_chooseFolder;
};

class COptionsPagePreview : public COptionsPage {
    Q_OBJECT
public:
    explicit COptionsPagePreview(const CAppOptions& options, QWidget* parent = nullptr);
    void Apply(CAppOptions& options) override;
    QListWidget* GetList() const { return m_list; }
    void OnMove(int delta);
    void UpdateButtons();

private:
    QListWidget* m_list;
    QPushButton* m_up;
    QPushButton* m_down;
};

class COptionsSheet : public QDialog {
    Q_OBJECT
public:
    enum Page { kGeneral, kTimeLine, kDesign, kActionScript, kPreview, kPageCount };
    // Opens on the page that was active when the sheet last closed in this
    // run.
    COptionsSheet(int captionId, QWidget* parent);
    ~COptionsSheet() override;
    // The page, made when it is first shown; null before.
    COptionsPage* GetPage(int index) const;
    // Shows the page (making it when needed).
    void SetActivePage(int index);
    QTabWidget* GetTabs() const { return m_tabs; }
    // The chooser the ActionScript page asks for folders.
    void SetFolderChooser(COptionsPageAS::FolderChooser chooser);
    void accept() override;

private:
    void EnsurePage(int index);

    QTabWidget* m_tabs;
    COptionsPage* m_pages[kPageCount] = {};
    COptionsPageAS::FolderChooser m_chooseFolder;
};
