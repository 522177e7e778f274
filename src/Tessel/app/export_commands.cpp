/*
 * Runs the movie export commands against a host that supplies the dialogs, the exporters and the
 * preview window. Each command first commits pending edits, so that the movie contains them, then
 * settles on a path and hands it to the host. The document's export path links the commands:
 * Export Movie sets it, Fast Export reuses it, and Preview only reads it to choose a folder.
 */
#include "Tessel/app/export_commands.h"

#include <cstdio>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/ui/core/app_options.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {
// Cuts at the last dot only: "a.b.swf" gives "a.b", and ".swf" gives an empty name.
std::string WithoutExtension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

std::string GetDefaultSwfName(const std::string& exportPath, const std::string& title) {
    std::string base = WithoutExtension(exportPath.empty() ? title : GetFileNamePart(exportPath));
    return base.empty() ? std::string() : base + ".swf";
}

std::string LowerExtension(const std::string& path) {
    // The folder is dropped first so that a dot in it is not taken for an extension:
    // "dir.v2/movie" has none.
    std::string name = GetFileNamePart(path);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return AsciiLower(name.substr(dot + 1));
}

void CExportCommands::OnExportMovie(CTesselDoc& document) {
    m_host.CommitPendingEdits();
    // The default name is stripped again because the dialog is given the bare name, "movie" rather
    // than "movie.swf".
    std::string initial = WithoutExtension(GetDefaultSwfName(document.exportPath, document.GetTitle()));
    std::optional<IExportHost::Choice> choice = m_host.ChooseExportPath(initial);
    if (!choice) return;
    const std::string extension = LowerExtension(choice->path);
    if (extension == "swf") {
        // Only the swf branch stores the path, since OnFastExport always writes SWF to it whatever
        // its extension.
        document.exportPath = choice->path;
        m_host.ExportSwf(choice->path, choice->compress, false);
        return;
    }
    if (extension == "avi") {
        m_host.ExportAvi(choice->path);
        return;
    }
    if (extension == "gif") {
        m_host.ExportGif(choice->path);
        return;
    }
    ShowMessage(LoadStringId(511), MessageBoxType::Warning);
}

void CExportCommands::OnFastExport(CTesselDoc& document) {
    m_host.CommitPendingEdits();
    if (document.exportPath.empty()) {
        ShowMessage(LoadStringId(212), MessageBoxType::Warning);
        return;
    }
    bool compress = GetAppProfile().GetProfileInt("Export", "Compress", 1) != 0;
    m_host.ExportSwf(document.exportPath, compress, false);
}

std::string CExportCommands::OnPreview(CTesselDoc& document) {
    // Destroying the window also deletes its file, so this comes before a new name is reserved.
    if (m_host.PreviewWindowExists()) m_host.DestroyPreviewWindow();
    m_host.CommitPendingEdits();
    std::string folder = GetAppOptions().GetPreviewTempFolder(document.exportPath, document.GetPathName());
    std::string path = GetUniqueFileName(folder.c_str(), "~preview", "swf");
    if (!m_host.ExportSwf(path, false, true)) {
        // The name was reserved by an empty file; a failed export leaves
        // nothing behind.
        std::remove(path.c_str());
        return {};
    }
    // From here the preview window owns the file and deletes it on closing.
    m_host.ShowPreviewWindow(path);
    return path;
}
