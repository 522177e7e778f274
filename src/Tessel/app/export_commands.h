#pragma once
// The document's File commands that write movies: Export Movie, Fast
// Export and Preview. The windows they need (file dialog, export, preview
// window) come through IExportHost, so tests answer with fakes.
#include <optional>
#include <string>

class CTesselDoc;

class IExportHost {
public:
    struct Choice {
        std::string path;
        bool compress = true;
    };
    virtual ~IExportHost() = default;
    // Makes the focused control finish its edit and ends the stage tool.
    virtual void CommitPendingEdits() = 0;
    // The export file dialog (title 509, filter 510, extension "swf") with
    // the initial name; none on Cancel.
    virtual std::optional<Choice> ChooseExportPath(const std::string& initialName) = 0;
    // The SWF export entry; true when the movie was written.
    virtual bool ExportSwf(const std::string& path, bool compress, bool preview) = 0;
    // The animated GIF and AVI exports, each with its settings dialog.
    virtual void ExportGif(const std::string& path) = 0;
    virtual void ExportAvi(const std::string& path) = 0;
    // The preview window.
    virtual bool PreviewWindowExists() = 0;
    // Destroys it; it deletes the file it showed.
    virtual void DestroyPreviewWindow() = 0;
    // Shows the movie in a new preview window that deletes the file when it
    // closes.
    virtual void ShowPreviewWindow(const std::string& path) = 0;
};

// "name.swf" from the export path's file name, else from the document
// title; without extension in both cases. An empty name stays empty.
std::string GetDefaultSwfName(const std::string& exportPath, const std::string& title);
// The text after the last '.', lower-cased; empty without one.
std::string LowerExtension(const std::string& path);

class CExportCommands {
public:
    explicit CExportCommands(IExportHost& host) : m_host(host) {}
    // 32961: the dialog, then by extension: swf exports (and becomes the
    // export path), gif and avi export as such; anything else is message
    // 511.
    void OnExportMovie(CTesselDoc& document);
    // 33113: message 212 without an export path; else an export there with
    // "Export" / "Compress" (default 1).
    void OnFastExport(CTesselDoc& document);
    // 32798: closes the earlier preview, exports into a new "~preview<n>.swf"
    // in the options' preview folder, uncompressed, and shows it. The path
    // written, or empty when nothing was shown.
    std::string OnPreview(CTesselDoc& document);

private:
    IExportHost& m_host;
};
