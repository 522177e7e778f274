#pragma once
// The AVI settings dialog: picture size with proportional sizing, the video
// encoder and the MP3 sound format of the AVI export. The dialog shows a
// CAviSetupModel and forwards every edit to it; the settings come from
// GetSettings after OK.
#include <QDialog>

#include <optional>

#include "Tessel/export/avi_settings.h"

class QCheckBox;
class QComboBox;
class CEBitmapBtn;
class QLabel;
class QLineEdit;
class QPushButton;

class CAVISetupDlg : public QDialog {
    Q_OBJECT
public:
    CAVISetupDlg(int width, int height, QWidget* parent = nullptr);

    // The accepted settings; none before OK.
    const std::optional<CAviSettings>& GetSettings() const { return m_settings; }
    CAviSetupModel& GetModel() { return m_model; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSize();
    void OnCodecChanged(int index);
    void OnSoundToggled(bool on);
    void OnAbout();

    CAviSetupModel m_model;
    std::optional<CAviSettings> m_settings;
    QLineEdit* m_width;
    QLineEdit* m_height;
    CEBitmapBtn* m_constrain;
    QLabel* m_link;
    QComboBox* m_codec;
    QPushButton* m_configure;
    QPushButton* m_about;
    QCheckBox* m_sound;
    QComboBox* m_channel;
    QComboBox* m_sampleRate;
    QComboBox* m_bitRate;
    QList<QWidget*> m_soundControls;
};

// The settings dialogs the bitmap exports open, as windows over the active
// window; the GIF settings in the shell's GIF Settings dialog.
class CQtBitmapExportDialogs : public IBitmapExportDialogs {
public:
    std::optional<CGifSettings> AskGifSettings(int movieWidth, int movieHeight) override;
    std::optional<CAviSettings> AskAviSettings(int movieWidth, int movieHeight) override;
};
