#pragma once
// The one document of the program: its movie, symbol library and template
// descriptor, the document file (a compound file with the storages "Doc",
// "Lib" and "Main"), and the lifecycle of new, open, save and close with
// the modified flag.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "platform/storage/storage.h"

class CCommandManager;
class CElement;
class CMovie;
class CSymbolLibrary;
class CTemplateInfo;
struct ITSL_TemplateParameters;

// The questions the document asks the user, and the view that shows its
// movie; the application shell answers them with dialogs and the design
// window, tests with recorded answers.
class IDocumentPrompts {
public:
    enum class Answer { Yes, No, Cancel, Ok };
    virtual ~IDocumentPrompts() = default;
    // "Save changes to <name>?" with Yes, No and Cancel.
    virtual Answer AskSaveChanges(const std::string& name) = 0;
    // A warning with OK and Cancel.
    virtual Answer AskOkCancel(const std::string& text) = 0;
    // The Save As dialog; none when cancelled.
    virtual std::optional<std::string> ChooseSavePath(const std::string& currentPath) = 0;
    // Makes the focused control finish its edit and deactivates the stage tool.
    virtual void CommitPendingEdits() = 0;
    // After every new or loaded movie, once its stage is built: the design
    // window takes the stage editor's new state, the movie's size and
    // background, and shows the stage centred at 100 %.
    virtual void ResetDocumentView() = 0;
};

// Document version written by this program, and the element format version
// (major in the high byte, minor in the low byte) of each known version.
constexpr std::uint16_t GetDocumentVersion() { return 4; }
std::uint16_t DocumentVersionToFormat(std::uint16_t version);
bool IsKnownDocumentVersion(std::uint16_t version);
constexpr std::uint8_t FormatVersionMajor(std::uint16_t format) { return static_cast<std::uint8_t>(format >> 8); }
constexpr std::uint8_t FormatVersionMinor(std::uint16_t format) { return static_cast<std::uint8_t>(format & 0xFF); }

class CTesselDoc {
public:
    // Becomes the global document; listens to "ModifyDocument".
    CTesselDoc();
    virtual ~CTesselDoc();
    CTesselDoc(const CTesselDoc&) = delete;
    CTesselDoc& operator=(const CTesselDoc&) = delete;

    // A new movie with a first scene.
    bool OnNewDocument();
    // A new movie from the profile's "Movie" defaults.
    bool CreateNewMovie(bool firstScene);
    // Loads the file; on success it becomes the document's path and title.
    bool OnOpenDocument(const std::string& path);
    // Reads the document file and makes it the document's contents; false
    // after the failure was reported, with the document as it was.
    bool LoadDocument(const std::string& path);
    // Writes the document file: into a temporary file beside the target,
    // then renamed over it, so that a failed save leaves the previous file
    // as it was. False after the failure was reported.
    bool OnSaveDocument(const std::string& path);
    // Writes the path to "Last File" and empties the document.
    void OnCloseDocument();
    // Asks to save a modified document; false when the user cancels or the
    // save fails.
    bool SaveModified();
    // Saves under the path, asking for another when the file is read-only or
    // there is none.
    bool DoFileSave();
    // Saves under the path, or under one the user chooses when it is empty
    // (Save As); on success the file becomes the document's path and title.
    bool DoSave(const std::string& path);
    void DeleteContents();

    void SetModified(bool modified) { SetModifiedFlag(modified); }
    // Tells the modified observer when the flag changes.
    virtual void SetModifiedFlag(bool modified);
    bool IsModified() const { return m_modified; }
    // Called with the new value each time the modified flag changes, in the
    // call that changes it (the frame's title follows it).
    void SetModifiedObserver(std::function<void(bool modified)> observer) { m_modifiedObserver = std::move(observer); }

    // Replaces the template descriptor by one of the kind (0 or 1) built
    // from the movie; false for another kind.
    bool SetTemplateParameters(std::int32_t templateKind);
    // The same with the kind the object model's template parameters name;
    // false when they cannot say or name another kind.
    bool SetTemplateParameters(ITSL_TemplateParameters* parameters);

    CMovie* GetMovie() const { return m_movie.get(); }
    CSymbolLibrary* GetSymbolLibrary() const { return m_symbols.get(); }
    CTemplateInfo* GetTemplateInfo() const { return m_templateInfo.get(); }
    void SetTemplateInfo(std::unique_ptr<CTemplateInfo> info);
    const std::string& GetPathName() const { return m_path; }
    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }
    std::string exportPath;

    // The command history whose save point a save moves; not owned.
    void SetCommandManager(CCommandManager* manager) { m_commandManager = manager; }
    void SetPrompts(IDocumentPrompts* prompts) { m_prompts = prompts; }

    // Saves the document's streams into the compound file's root (for
    // OnSaveDocument and tests).
    HRESULT SaveToStorage(IStorage* root);

private:
    struct LoadOutcome;
    HRESULT LoadFromStorage(IStorage* root, LoadOutcome& outcome);
    void CommitPendingEdits();
    // Writes the file; on failure the message to show and the system's
    // reason (an errno value, 0 for none).
    void WriteDocumentFile(const std::string& path, std::string& failure, int& reason);
    void InstallModel(std::unique_ptr<CMovie> movie, std::unique_ptr<CSymbolLibrary> symbols);

    std::string m_path;
    std::string m_title;
    bool m_modified = false;
    std::function<void(bool modified)> m_modifiedObserver;
    CScopedSignalListener m_modifiedListener;
    std::int32_t m_reserved = 0;
    std::unique_ptr<CMovie> m_movie;
    std::unique_ptr<CSymbolLibrary> m_symbols;
    std::unique_ptr<CTemplateInfo> m_templateInfo;
    CCommandManager* m_commandManager = nullptr;
    IDocumentPrompts* m_prompts = nullptr;
};

// The document the program works on; null before one is created.
CTesselDoc* GetDocument();
