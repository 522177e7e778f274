#pragma once
// The design canvas's own commands, without a window: Tab and Shift+Tab over
// the scene's instances, Copy Effects, saving and applying effect settings,
// Change Button Text, the scene background commands and the routing of
// files dropped on the canvas. Each change is one undoable command of the
// stage editor's command manager. The dialogs and the program start they
// need are reached through ICanvasWindows; tests install a recording one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CInstance;

// Command ids of the canvas.
namespace CanvasCommandId {
constexpr int kSelectAll = 57642;
constexpr int kBackspace = 33073;
constexpr int kUndo = 33070;
constexpr int kRedo = 33071;
constexpr int kTextHome = 33081;
constexpr int kTextEnd = 33083;
constexpr int kPreviousInstance = 33344;
constexpr int kNextInstance = 33345;
constexpr int kSaveEffectSettings = 33364;
constexpr int kApplyEffectSettings = 33365;
constexpr int kChangeButtonText = 33369;
constexpr int kAddEffect = 33420;
constexpr int kCopyEffects = 33461;
constexpr int kSetAsBackground = 33386;
constexpr int kEmptyBackground = 33388;
constexpr int kRestoreBackground = 33389;
constexpr int kBackgroundPosition = 33390;
}  // namespace CanvasCommandId

// The windows and the program start the canvas commands use.
class ICanvasWindows {
public:
    virtual ~ICanvasWindows() = default;
    // The application's open-document operation (asks to save changes).
    virtual bool OpenDocument(const std::string& path) = 0;
    // Starts this program again with the arguments as they stand: an
    // argument vector, never a command line for a shell.
    virtual bool StartProgram(const std::vector<std::string>& arguments) = 0;
    // The input box: the validator keeps it open by answering false.
    virtual std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                               const std::string& initial,
                                               const std::function<bool(const std::string&)>& validate) = 0;
    // A Yes/No question with a "do not show again" box (checked in and out).
    virtual bool AskYesNoWithCheck(const std::string& text, const std::string& checkText, bool& checked) = 0;
    // Select Background Position from the initial mode (-1: none); false on
    // Cancel; mode -1 when OK was pressed without a choice.
    virtual bool ChooseBackgroundPosition(int initialMode, int& mode) = 0;
    // The Apply Effect Settings dialog: the chosen file; false on Cancel.
    virtual bool ChooseEffectSettingsFile(std::string& path) = 0;
    // The Select Text dialog over a button's texts; false on Cancel.
    virtual bool ChooseButtonText(const std::vector<std::string>& texts, std::string& chosen) = 0;
    // The Change Button Text dialog; false on Cancel.
    virtual bool EditButtonText(const std::string& oldText, std::string& newText, int& fitBox) = 0;
    // The effect tool bar: its Copy Effects button, its Select Effect command
    // and that command's update rule.
    virtual void ShowCopyEffectsPressed(bool pressed) = 0;
    virtual void SelectEffect() = 0;
    virtual bool CanSelectEffect() = 0;
};

// Installs the windows (null: every dialog is cancelled, nothing starts).
// Process-wide: the canvas commands lie below the application and are run by
// id from menu actions and the design window's menu, with no window at hand;
// the main frame installs its dialogs while it exists.
void SetCanvasWindows(ICanvasWindows* windows);
ICanvasWindows& GetCanvasWindows();

// True with a current scene; otherwise, when asked, shows "No current scene.".
bool CheckCurrentScene(bool message);
// The per-user folder of effect settings files, made when missing.
std::filesystem::path GetEffectSettingsFolder();

// Tab (forward) and Shift+Tab: selects the next or previous visible
// instance of the current scene.
void SelectNextInstance(bool forward);
bool CanSelectNextInstance();

// Copy Effects: the remembered source and the step run on each "Select".
class CCopyEffects {
public:
    void OnCommand();
    static bool IsEnabled();
    bool HasSource() const { return m_source != nullptr; }
    CInstance* GetSource() const { return m_source; }
    void OnSelectSignal();
    // Forgets the source and shows the button released.
    void Forget();

private:
    CInstance* m_source = nullptr;
};

// Saving and applying effect settings.
// The reason a settings name is refused (string id), or 0 to accept;
// asking whether to replace an existing file is the caller's part.
int CheckEffectSettingsName(const std::string& typed);
void SaveEffectSettingsCommand();
bool CanSaveEffectSettings();
void ApplyEffectSettingsCommand();
bool CanApplyEffectSettings();

// Change Button Text.
void ChangeButtonText();
bool CanChangeButtonText();

// The scene background commands.
void SetAsBackground();
bool CanSetAsBackground();
void EmptyBackground();
void RestoreBackground();
void PositionBackground();
bool HasSceneBackground();

// The routines files dropped on the canvas go to, by kind.
struct CDropRoutines {
    bool (*insertImage)(const std::string& path, std::int32_t x, std::int32_t y, bool ask);
    bool (*insertGif)(const std::string& path);
    bool (*insertVector)(const std::string& path, std::int32_t x, std::int32_t y);
    bool (*insertShapeFile)(const std::string& path, std::int32_t x, std::int32_t y);
    bool (*insertLibraryFile)(const std::string& path, std::int32_t x, std::int32_t y);
    bool (*insertSound)(const std::string& path);
    bool (*importSwf)(const std::string& path);
    // The extension with its dot.
    bool (*insertVideo)(const std::string& path, const std::string& extension);
    bool (*insertComponent)(const std::string& path, std::int32_t x, std::int32_t y);
};
// The document's insert and import routines.
const CDropRoutines& GetDocumentDropRoutines();

// Files dropped at the view point (pixels), in the order given, each handed
// to the routine of its kind.
void DropFiles(const std::vector<std::string>& paths, std::int32_t x, std::int32_t y,
               const CDropRoutines& routines = GetDocumentDropRoutines());
