#pragma once
// The small dialogs of exporting and importing, each keeping its answers
// in the profile when it ends with OK: the export file dialog with
// "Compress movie" ("Export" / "Compress"), the GIF size and dither
// settings ("Export GIF"), the image import options and the SWF import
// method ("Tips\Import Image"); and the progress of parsing an SWF file.
#include <QDialog>

#include <atomic>
#include <functional>
#include <string>

#include "Tessel/ui/dialogs/file_dialog.h"

class CEBitmapBtn;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// File > Export Movie's save dialog. "Compress movie" shows only while the
// first file type (SWF) is chosen; the flag keeps its state otherwise and
// is stored on OK. A target that cannot be written is refused with the
// reason, and the dialog stays open.
class CDlgExport : public CFileDialogEx {
    Q_OBJECT
public:
    CDlgExport(const std::string& dialogName, const std::string& defaultExtension, const std::string& fileName,
               const std::string& filter, QWidget* parent);
    bool GetCompress() const { return m_compress; }
    QCheckBox* GetCompressBox() const { return m_compressBox; }
    void accept() override;
    // The check of OnFileNameOK: stores the flag, then refuses a target
    // that cannot be written (message shown); true to close.
    bool CheckTarget(const std::string& path);

private:
    void OnTypeChanged(const QString& filter);

    QCheckBox* m_compressBox;
    bool m_compress = true;
};

// GIF Settings: width and height 10..4000, kept in proportion while
// Constrain is on; Dither solid colors.
class CGIFSetupDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinSize = 10;
    static constexpr int kMaxSize = 4000;
    CGIFSetupDlg(int width, int height, QWidget* parent = nullptr);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool GetDither() const { return m_dither; }
    QLineEdit* GetWidthEdit() const { return m_widthEdit; }
    QLineEdit* GetHeightEdit() const { return m_heightEdit; }
    CEBitmapBtn* GetConstrainButton() const { return m_constrain; }
    QLabel* GetChain() const { return m_chain; }
    QCheckBox* GetDitherBox() const { return m_ditherBox; }
    void OnConstrainClicked();
    void OnReset();
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_width, m_height, m_initialWidth, m_initialHeight;
    bool m_dither, m_constrainOn;
    bool m_widthChanged = false, m_heightChanged = false;
    QLineEdit* m_widthEdit;
    QLineEdit* m_heightEdit;
    CEBitmapBtn* m_constrain;
    QLabel* m_chain;
    QCheckBox* m_ditherBox;
};

// Import Image: original size or fit to the movie (as background), tiled,
// and whether to show the dialog again.
class CImportImageDialog : public QDialog {
    Q_OBJECT
public:
    explicit CImportImageDialog(QWidget* parent = nullptr);
    bool GetShow() const { return m_show; }
    bool GetAsBackground() const { return m_asBackground; }
    bool GetTiled() const { return m_tiled; }
    // "Tips\Import Image" / "Show" (default 1): whether the dialog is shown.
    static bool ShouldShow();
    QRadioButton* GetOriginalSize() const { return m_original; }
    QRadioButton* GetFitToMovie() const { return m_fit; }
    QCheckBox* GetTiledBox() const { return m_tiledBox; }
    QCheckBox* GetDontShowBox() const { return m_dontShow; }
    void accept() override;

private:
    void ReadControls();

    bool m_show, m_asBackground, m_tiled;
    QRadioButton* m_original;
    QRadioButton* m_fit;
    QCheckBox* m_tiledBox;
    QCheckBox* m_dontShow;
};

// Import SWF: parse the file into parts (0) or import it whole (1).
class CImportSwfDlg : public QDialog {
    Q_OBJECT
public:
    explicit CImportSwfDlg(QWidget* parent = nullptr);
    int GetMethod() const { return m_method; }
    QRadioButton* GetParse() const { return m_parse; }
    QRadioButton* GetWhole() const { return m_whole; }
    QLabel* GetAttention() const { return m_attention; }
    void accept() override;

private:
    int m_method;
    QRadioButton* m_parse;
    QRadioButton* m_whole;
    QLabel* m_attentionTitle;
    QLabel* m_attention;
};

// What the SWF parse dialog needs of the resource cache: one SWF file parsed
// into an extraction folder, on a worker thread of the cache's, reporting
// progress through the callback: -1 when it starts, 0 to 200 on the way,
// -2 when it ended (done, failed or stopped). The callback answers false to
// stop the parse.
class ISwfParseJob {
public:
    virtual ~ISwfParseJob() = default;
    virtual void SetCachingEnabled(bool enabled) = 0;
    virtual void SetProgressCallback(std::function<bool(int value)> callback) = 0;
    virtual void StartImport(const std::string& path) = 0;
    // After -2: the extraction folder; false when the parse failed or stopped.
    virtual bool FinishImport(std::string& folder) = 0;
    // Why the parse failed; empty when there is nothing to say.
    virtual std::string GetErrorText() = 0;
};

// The parse job of the program: the resource cache's import.
ISwfParseJob& GetResourceCacheParseJob();

// Parse: the SWF file's path, a bar from 0 to 200 and Cancel. The parse starts
// when the dialog is shown; exec() gives Accepted with the extraction folder
// in GetOutputFolder(), or kFailed when it failed or was cancelled. Cancel
// only asks the parse to stop: the dialog ends when the parse reports its end.
class CDlgImportingSWF : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFailed = 3;
    CDlgImportingSWF(const std::string& path, ISwfParseJob& job, QWidget* parent = nullptr);
    const std::string& GetOutputFolder() const { return m_folder; }
    QLabel* GetPathLabel() const { return m_pathLabel; }
    QProgressBar* GetProgressBar() const { return m_bar; }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnProgress(int value);

    std::string m_path;
    ISwfParseJob& m_job;
    std::string m_folder;
    std::atomic<bool> m_cancel{false};
    bool m_started = false;
    QLabel* m_pathLabel;
    QProgressBar* m_bar;
};
