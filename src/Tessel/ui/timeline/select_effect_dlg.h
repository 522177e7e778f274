#pragma once
// Select Effect: a tree of the installed entrance, emphasis and exit effects
// with a live preview of the selected one on a sample (the selected object,
// or a sample text), the sample's text style and colours, and "Option..."
// for the full settings sheet. On OK it hands back the chosen effect and a
// parameter set with the common and the effect's own parameters.
//
// Apply Effect Settings: the saved effect settings files of the per-user
// folder with their demonstration movies, rename and delete.

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/document/effect_list.h"
#include "platform/com/com_ptr.h"

class CColorButton;
class CEffectPreviewBuilder;
class CElementTemplateListBox;
class CInstance;
class CTextStyleButton;
class IFlashPlayer;
class QCheckBox;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
struct ITSL_Parameters;

class CSelectEffectDlg : public QDialog {
    Q_OBJECT
public:
    // What the dialog sees of the document: the first selected object (null
    // when nothing is selected) and the movie's metrics and colours
    // (0x00BBGGRR).
    struct Context {
        CInstance* selected = nullptr;
        std::int32_t movieWidth = 400;
        std::int32_t movieHeight = 300;
        std::uint32_t movieBackground = 0xFFFFFF;
        std::uint32_t workAreaColor = 0xC0C0C0;
    };

    CSelectEffectDlg(const CEffectList::Entry* preselected, ITSL_Parameters* initial, const Context& context,
                     QWidget* parent = nullptr);
    ~CSelectEffectDlg() override;

    // A counted reference to the parameter set.
    ComPtr<ITSL_Parameters> GetParameters() const { return m_parameters; }
    const CEffectList::Entry* GetChosenEffect() const { return m_chosen; }

    QTreeWidget* GetTree() const { return m_tree; }
    QCheckBox* GetPreviewBox() const { return m_preview; }
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetOptionButton() const { return m_option; }
    IFlashPlayer* GetPlayer() const { return m_player; }
    const std::filesystem::path& GetPreviewFile() const { return m_previewFile; }
    // The sample text the preview shows (empty when it shows the object).
    const std::u16string& GetSampleText() const { return m_sampleText; }
    bool IsPreviewPending() const;
    // Builds the preview of the selected effect now (the timer's work).
    void OnPreviewTimer();
    // The Option... sheet runs through this (tests replace it); default the
    // effect engine's sheet.
    std::function<bool(const CLSID& effect, ITSL_Parameters* parameters)> runOptions;

public slots:
    void accept() override;
    // Every way the dialog ends: the preview stops and the placement is
    // kept for the next run.
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RestorePlacement();
    void SavePlacement();
    void BuildTree();
    void SetupSample();
    void OnSelectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void BuildPreview(const CEffectList::Entry& entry);
    void StartPreviewTimer(int milliseconds);
    void OnOption();
    void OnTextColor();
    void OnPreset(int index);
    void LoadPresets();
    void PlacePlayer();
    const CEffectList::Entry* EntryOf(QTreeWidgetItem* item) const;

    Context m_context;
    ComPtr<ITSL_Parameters> m_parameters;
    const CEffectList::Entry* m_preselected;
    const CEffectList::Entry* m_chosen = nullptr;
    QTreeWidgetItem* m_previewed = nullptr;
    std::unique_ptr<CEffectPreviewBuilder> m_builder;
    std::filesystem::path m_previewFile;
    std::u16string m_sampleText;
    QTreeWidget* m_tree;
    QCheckBox* m_preview;
    CColorButton* m_background;
    CColorButton* m_text;
    std::vector<CTextStyleButton*> m_presets;
    QWidget* m_frame;
    IFlashPlayer* m_player = nullptr;
    QPushButton* m_option;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QTimer* m_timer;
};

class CApplyEffectSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // listNothing leaves the list empty; folder: the settings folder
    // (empty: the per-user one).
    explicit CApplyEffectSettingsDlg(bool listNothing, QWidget* parent = nullptr,
                                     const std::filesystem::path& folder = {});
    ~CApplyEffectSettingsDlg() override;

    // The chosen file after OK.
    const std::string& GetSelectedPath() const { return m_selected; }
    CElementTemplateListBox* GetList() const { return m_list; }
    QPushButton* GetOkButton() const { return m_ok; }
    QPushButton* GetRenameButton() const { return m_rename; }
    QPushButton* GetDeleteButton() const { return m_delete; }
    IFlashPlayer* GetPlayer() const { return m_player; }
    const std::filesystem::path& GetPreviewFile() const { return m_previewFile; }
    void OnSelChange();
    // Deletes the selected file after asking (through the message sink).
    void OnDelete();

public slots:
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePlayer();
    void RemovePreviewFile();

    std::filesystem::path m_folder;
    std::string m_selected;
    std::filesystem::path m_previewFile;
    CElementTemplateListBox* m_list;
    QWidget* m_frame;
    IFlashPlayer* m_player = nullptr;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_rename;
    QPushButton* m_delete;
};
