#pragma once
// CResourceFolderTree: the folder tree of the resource panels. Over the
// shell folder tree it hides plain files but shows SWF files as expandable
// items, whose children are the category folders ("shapes", "images", ...)
// a parse of the file extracted; it shows three roots: the stock resource
// folder "Default", the file system under "Local" and "Web Site". Expanding
// an SWF file shows a "Parsing..." child with a busy icon that turns every
// 125 ms (a timer of the UI thread, running while the parse dialog's loop
// runs) and then the file's categories; a cancelled or failed parse leaves
// the file collapsed, and every new expansion parses again.
#include <functional>
#include <string>

#include <QImage>
#include <QTimer>

#include "Tessel/ui/controls/shell_tree.h"

// The folder tree's roots, by kind.
enum ResourceRootKind : int { kRootDefault = 0, kRootLocal = 1, kRootWebSite = 2 };

// Special folders the explorer's Goto menu selects.
enum class SpecialFolder { kDesktop, kDocuments, kComputer, kNetwork };

// Opens an SWF file as folders: parses it (the parse dialog over the
// resource cache) and gives the folder holding its category folders; false
// when the parse failed or was cancelled.
using SwfFolderOpener = std::function<bool(const std::string& swfPath, QWidget* parent, std::string& folder)>;

// The stock resource folder ("Resource/Default" beside the program, else
// in the installed data folder); tests point it elsewhere.
std::string GetStockResourceFolder();
void SetStockResourceFolder(const std::string& folder);

class CResourceFolderTree : public CShellTreeCtrl {
    Q_OBJECT
public:
    explicit CResourceFolderTree(QWidget* parent = nullptr, bool refresh = true);
    ~CResourceFolderTree() override;

    // Rebuilds the three roots ("Default" only when its folder exists).
    void Refresh() override;
    // Folders, and SWF files with an expand button; folders holding SWF
    // files can be expanded.
    int AcceptItem(const std::string& path) override;
    // SWF files parse on every expansion.
    void OnItemExpanding(QStandardItem* item) override;

    QStandardItem* GetRoot(int kind) const;
    // The item of a path below a root (expanding on the way): kRootDefault
    // under "Default", kRootLocal under "Local"; null when not there.
    QStandardItem* FindByPath(const std::string& path, int rootKind);
    QStandardItem* SelectPathInRoot(const std::string& path, int rootKind);
    // Selects a special folder; a folder that does not exist (the network
    // has none here) gives "Can not locate the specified folder." with the
    // folder's name.
    QStandardItem* SelectSpecialFolder(SpecialFolder folder);
    // The message of a folder that cannot be found: the sentence, then the
    // folder (its path, or the name of a special folder without one).
    static QString MissingFolderText(const QString& folder);

    static int ItemRootKind(const QStandardItem* item);
    static bool IsSwfItem(const QStandardItem* item);
    static bool IsRoot(const QStandardItem* item);

    // The opener used for SWF expansions; tests install fakes. Null
    // restores the program's own.
    // Process-wide: the tree is made inside the resource explorer and the
    // Resources tab, which have no way to pass a test's opener down; only
    // tests install one, and the program keeps its own.
    static void SetSwfFolderOpener(SwfFolderOpener opener);

    // How the last expansion of an SWF item went: its categories listed,
    // the parse failed or was stopped (the parse said why), or the movie
    // parsed into nothing to list.
    enum class SwfExpansion { kListed, kFailed, kEmpty };
    SwfExpansion GetLastSwfExpansion() const { return m_lastExpansion; }

    // The busy icon: its frame and whether it turns now.
    int GetBusyFrame() const { return m_frame; }
    bool IsAnimating() const { return m_timer.isActive(); }
    static constexpr int kBusyFrames = 10;
    static constexpr int kBusyPeriodMs = 125;
    static int NextBusyFrame(int frame) { return (frame + 1) % kBusyFrames; }
    static QImage BusyFrameImage(int frame);

signals:
    // An SWF item finished its expansion; parsed tells how it went.
    void swfExpanded(QStandardItem* item, bool parsed);

protected:
    // Shows the message of a folder that cannot be found (MissingFolderText).
    virtual void ReportMissingFolder(const QString& folder);

private:
    void ExpandSwf(QStandardItem* item);
    void AnimateStep();

    QTimer m_timer;
    int m_frame = 0;
    QStandardItem* m_animated = nullptr;
    bool m_parsing = false;
    SwfExpansion m_lastExpansion = SwfExpansion::kFailed;
};
