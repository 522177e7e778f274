#pragma once
// The Movie tab's pages: "Properties" (stage size, frame rate, background,
// the movie sound with its start scene and loops, the preloader) and, in
// album documents, "Flip Album" (page size, background sound, loops, index
// page). Every change is one undoable command.
#include <string>

#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CColorButton;
class CDropSliderButton;
class CElement;
class CNumberEdit;
namespace pagectl {
class CSmartEdit;
}  // namespace pagectl
class CTransparentBtn;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The installed "Preloaders" folder (a test may set another).
std::string GetPreloaderFolder();
void SetPreloaderFolder(const std::string& folder);

class CMoviePropertiesPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    static constexpr int IDD = 4192;
    explicit CMoviePropertiesPage(QWidget* parent = nullptr);
    int GetPageHeight() const override { return 160; }
    void ReloadPage() override { Refresh(); }

    void Refresh();
    void RefreshSoundList() override;
    void ApplyChanges();
    void OnSetAsDefault();
    void OnPlaySound();
    void OnBrowseSound();
    // Imports the file as a new movie sound, one undoable step; false after
    // "Failed to import this file." with nothing changed.
    bool ImportSound(const std::string& path);
    void OnPreviewPreloader();
    // The movie Preview would play; empty for "None".
    std::string GetPreviewPath() const;

    CNumberEdit* GetRateEdit() const { return m_rate; }
    CNumberEdit* GetWidthEdit() const { return m_width; }
    CNumberEdit* GetHeightEdit() const { return m_height; }
    CNumberEdit* GetLoopCountEdit() const { return m_loopCount; }
    CColorButton* GetColorButton() const { return m_color; }
    QComboBox* GetSoundList() const { return m_sound; }
    QComboBox* GetStartSceneList() const { return m_startScene; }
    QComboBox* GetPreloaderList() const { return m_preloader; }
    QCheckBox* GetLoopCheck() const { return m_loop; }
    QPushButton* GetPreviewButton() const { return m_preview; }
    QPushButton* GetDefaultButton() const { return m_default; }
    // The colour button's change, as the colour popup reports it.
    void OnColorChanged();

private:
    void UpdateSoundControls();
    void OnLoopClicked();
    void OnSoundChanged();
    void OnStartSceneChanged();
    void OnPreloaderChanged();
    CElement* SelectedSound() const;

    CColorButton* m_color;
    CNumberEdit* m_rate;
    CNumberEdit* m_width;
    CNumberEdit* m_height;
    CNumberEdit* m_loopCount;
    CDropSliderButton* m_rateSlider;
    CDropSliderButton* m_widthSlider;
    CDropSliderButton* m_heightSlider;
    CDropSliderButton* m_loopSlider;
    QPushButton* m_default;
    QLabel* m_soundLabel;
    QComboBox* m_sound;
    CTransparentBtn* m_browse;
    CTransparentBtn* m_play;
    QLabel* m_startLabel;
    QComboBox* m_startScene;
    QCheckBox* m_loop;
    QComboBox* m_preloader;
    QPushButton* m_preview;
    bool m_filling = false;
};

class CAlbumFlipPropertyPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    static constexpr int IDD = 450;
    explicit CAlbumFlipPropertyPage(QWidget* parent = nullptr);
    int GetPageHeight() const override { return 130; }
    void ReloadPage() override { Refresh(); }

    void Refresh();
    void ApplyChanges();
    void OnLoopClicked();
    void OnSoundChanged();
    void OnBrowseSound();
    // Imports the file as the album's sound (then applies); false when it
    // does not import, the list unchanged.
    bool ImportSound(const std::string& path);

    CNumberEdit* GetPageWidthEdit() const { return m_pageWidth; }
    CNumberEdit* GetPageHeightEdit() const { return m_pageHeight; }
    CNumberEdit* GetLoopCountEdit() const { return m_loopCount; }
    QComboBox* GetSoundList() const { return m_sound; }
    QCheckBox* GetLoopCheck() const { return m_loop; }
    QCheckBox* GetIndexCheck() const { return m_index; }
    QCheckBox* GetPasswordCheck() const { return m_passwordCheck; }
    QWidget* GetPasswordEdit() const;

private:
    void UpdateSoundControls();

    CNumberEdit* m_pageWidth;
    CNumberEdit* m_pageHeight;
    CNumberEdit* m_loopCount;
    CDropSliderButton* m_widthSlider;
    CDropSliderButton* m_heightSlider;
    CDropSliderButton* m_loopSlider;
    QComboBox* m_sound;
    CTransparentBtn* m_browse;
    CTransparentBtn* m_play;
    QCheckBox* m_loop;
    QCheckBox* m_index;
    QCheckBox* m_passwordCheck;
    pagectl::CSmartEdit* m_password;
    bool m_filling = false;
};

// Registers the factories of the movie, album, scene, auxiliary-scene,
// background-scene and both actions pages.
void RegisterMovieAndScenePages();
