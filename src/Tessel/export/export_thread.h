#pragma once
// The SWF export thread: builds the effects, turns the document's movie
// (scenes, background scenes, instances with effects, scene sounds, the
// movie sound) into one flat main timeline over an export library,
// compiles every script, and has the movie builder write the file.
//
// Every scene becomes a run of frames of the main timeline and every
// instance a layer; what SWF has no notion of (scene links, enter and exit
// scripts, scene navigation, masks, effects, named or scripted shapes) is
// rewritten into ordinary layers, clips and generated ActionScript.
//
// Runs on its own thread while the user-interface thread waits in the
// modal progress dialog; it reads and changes the document's model without
// locks. One export at a time: the serialization context and the character
// id counter are process-wide.

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct CExportThreadParams;
class CActionElement;
class CComponentClipCache;
class CDlgProgress;
class CElement;
class CFontElement;
class CFillStyle;
class CRGBA;
class CShapeElement;
class CCxform;
class CInstance;
class CKeyFrame;
class CMatrix;
class CLibrary;
class CMovie;
class CMovieClipElement;
class CPlacement;
class CScene;
class CSceneSound;
class CSymbolLibrary;
class CTextElement;
class CTesselDoc;
class CTimeline;

// The frame every export thread runs in: waits for the dialog, starts COM
// and a compile run, builds the movie's effects and, when that succeeded,
// converts and writes the movie through `convert` (true: completed); then
// releases what the effects and the compile run left in the document, puts
// its saved form back, and ends the dialog with 1 or 2 as its last action.
using ExportConversion = std::function<bool(CTesselDoc& document, CMovie& movie, CDlgProgress* dialog)>;
int RunExportThread(CExportThreadParams* params, const ExportConversion& convert);

// The thread procedure: reports to the dialog of the parameters and ends it
// with 1 (completed) or 2 (failed or cancelled) as its last action.
int SwfExportThreadProc(CExportThreadParams* params);

// Where the movie sound plays: from the first frame of the scene its start
// scene names (without regard to case; frame 0 when none does), for the
// sound's length times its loops, ending with the movie; at least 1 frame.
struct MovieSoundSpan {
    int start = 0;
    int length = 1;
};
MovieSoundSpan GetMovieSoundSpan(const CMovie& movie);

// The scene navigation calls of a script rewritten: the first
// "prevScene()" becomes previous and the first "nextScene()" next, ignoring
// case and allowing white space before the parentheses.
std::string ReplaceSceneNavigation(const std::string& script, const std::string& previous, const std::string& next);

// The text as an ActionScript string literal's contents: backslashes,
// quotes and control characters escaped, so generated code keeps its shape
// whatever the text holds.
std::string EscapeActionScriptString(const std::string& text);

// The clip-event code of a scene link.
std::string MakeSceneLinkScript(const std::string& url, const std::string& target);


// What building a movie changes in the document's own elements without
// changing the document: the placements' depths (set while the frame
// entries are built) and the actions' compiled flags (set and reset by the
// compile run). Both are part of the saved form, so they are put back when
// the export ends and the file saved after it is the one saved before.
class CSavedFormKeeper {
public:
    explicit CSavedFormKeeper(const CSymbolLibrary* symbols);
    CSavedFormKeeper(const CSavedFormKeeper&) = delete;
    CSavedFormKeeper& operator=(const CSavedFormKeeper&) = delete;
    ~CSavedFormKeeper();

private:
    void Keep(CActionElement* action);
    void Keep(CTimeline* timeline);

    std::vector<std::pair<CPlacement*, std::uint16_t>> m_depths;
    std::vector<std::pair<CActionElement*, bool>> m_compiled;
};

// The kinds of element the conversion treats apart; false for null.
bool IsButtonElement(const CElement* element);
bool IsClipElement(const CElement* element);
bool IsComponentElement(const CElement* element);
// A text element of the input-field kind.
bool IsEditTextElement(const CElement* element);

// A shape of one rectangle, width x height twips, centred on its origin and
// filled with the fill; outlined one twip wide in the colour when given.
std::unique_ptr<CShapeElement> MakeCentredRectangle(std::int32_t width, std::int32_t height,
                                                    std::unique_ptr<CFillStyle> fill, const CRGBA* outline);

// The preloader movie of the name: only a file of the program's
// "Preloaders" folder; empty for a name that would lead out of it.
std::filesystem::path PreloaderPath(const std::string& name);

// The metadata packet written into exported movies.
extern const char* const kExportMetadata;

// One run of the conversion, holding what it made for the run only. The
// steps are called in order; CleanUp (also run by the destructor) puts the
// serialization context back and deletes what the run made.
class CSwfExportRun {
public:
    CSwfExportRun(CMovie& movie, CSymbolLibrary* symbols, CDlgProgress* dialog);
    ~CSwfExportRun();
    CSwfExportRun(const CSwfExportRun&) = delete;
    CSwfExportRun& operator=(const CSwfExportRun&) = delete;

    // The main timeline and the export library, installed in the
    // serialization context.
    void PrepareLibrary();
    void AddMovieSound();
    // Without a preloader nothing happens; a preloader that cannot be read
    // is reported and left out. Otherwise its clip alone fills the first
    // frame (layer "Preload", at the stage centre) and the scenes start
    // after it.
    void AddPreloader();
    void ConvertScenes();
    // False when a script has errors.
    bool CompileScripts();
    // CompileScripts; on errors shows the Output bar and asks whether to go
    // on: false when the answer is no.
    bool CompileOrAsk();
    // The compiled classes become "__Packages." clips of the library.
    void PackageClasses();
    // Writes the file; false after a failure was reported or on cancel.
    bool BuildFile(const std::string& path, bool compress);
    // A preview's failure names the preview file, any other the movie file.
    void SetPreview(bool preview) { m_preview = preview; }
    // BuildFile with a stage of the given size in pixels.
    bool BuildFile(const std::string& path, bool compress, std::int32_t width, std::int32_t height);
    void CleanUp();

    CTimeline* GetMainTimeline() const { return m_mainTimeline.get(); }
    CLibrary* GetExportLibrary() const { return m_library.get(); }
    int GetFrameOffset() const { return m_frameOffset; }

protected:
    struct SceneParts {
        std::vector<CInstance*> instances;
        std::vector<CSceneSound*> sounds;
        int frames = 0;
    };
    SceneParts GatherSceneParts(const CScene& scene) const;
    void AddLinkLayer(const CScene& scene, int frames);
    void AddScriptLayer(const CScene& scene, int frames, const std::string& previous, const std::string& next);
    void AddInstanceLayer(CInstance& instance, int frames, bool& masking, const std::string& previous,
                          const std::string& next);
    void AddBackgroundLayer(const CScene& scene, int frames, const std::string& previous, const std::string& next);
    void AddSoundLayer(const CSceneSound& sound, int frames);
    // Places the component's shared clip at the instance's place, scaled to
    // the component's size, with the generated event code; a shipped
    // component's label adds its glyphs to the movie's label field.
    CPlacement* PlaceComponent(CKeyFrame& keyFrame, CElement* element, const CMatrix& matrix, const CCxform& cxform);
    // The library's font of the family, regular, that the export builds
    // (the one the movie's texts use, so that the movie has one font of that
    // name); a new temporary one when there is none, or when a font read
    // from a movie has the family's name: that one goes into the movie
    // under a name no font of the library has.
    CFontElement* LabelFont(const std::string& family);
    // The clip that shows the instance's effect timeline for the run.
    CMovieClipElement* BorrowEffectTimeline(CInstance& instance);
    // Loads the element file into a temporary instance and adds what it made
    // to the library as temporary elements; the instance's element, or null
    // after message 461.
    CElement* LoadElementFile(const std::filesystem::path& path, std::vector<CElement*>* made = nullptr);
    // A clip of the run that owns its content.
    CMovieClipElement* AddTemporaryClip(std::unique_ptr<CMovieClipElement> clip);
    CElement* AddTemporaryElement(std::unique_ptr<CElement> element);
    // With a new serial.
    void AddToLibrary(CElement* element);
    void ListInLibrary(CElement* element);

private:
    void ConvertScene(const CScene& scene);

protected:
    CMovie& m_movie;
    CSymbolLibrary* m_symbols;
    CDlgProgress* m_dialog;
    bool m_preview = false;
    std::unique_ptr<CTimeline> m_mainTimeline;
    std::unique_ptr<CLibrary> m_library;
    CLibrary* m_previousLibrary = nullptr;
    bool m_installed = false;
    int m_frameOffset = 0;
    // The first frame of the scene converted before the current one.
    int m_previousSceneOffset = 0;
    // Elements in the library's element list that it must not delete.
    std::set<CElement*> m_lentElements;
    std::vector<std::unique_ptr<CMovieClipElement>> m_temporaryClips;
    // After the clips: class clips are among these.
    std::vector<std::unique_ptr<CElement>> m_temporaryElements;
    std::vector<std::unique_ptr<CMovieClipElement>> m_borrowingClips;
    std::unique_ptr<CComponentClipCache> m_componentClips;
    // The text field of the components' labels, among the temporary
    // elements once a label needs it.
    CTextElement* m_labelField = nullptr;
};
