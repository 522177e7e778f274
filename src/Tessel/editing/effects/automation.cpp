/*
 * Serves the editor to COM clients through one automation class and runs template wizards against
 * it. A call looks up the current document, movie, scene or stage editor at that moment, checks
 * its arguments, and then either hands a command to the editor's command manager or changes the
 * model directly and marks the document modified. COM objects passed in become document elements
 * through a conversion map; a wizard run installs one map that the conversions made during it
 * share. RunTemplateWizard obtains its application object through COM like an outside client, so
 * the class has to be obtainable there before a wizard can run.
 */
#include "Tessel/editing/effects/automation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/editing/commands/background_commands.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/script.h"
#include "platform/string_table.h"

namespace {

// Composite command types of the automation object's edits.
constexpr std::int32_t kCreateInstanceType = 117;
constexpr std::int32_t kAddSceneSoundType = 189;
constexpr std::int32_t kDeleteSceneType = 194;
constexpr std::int32_t kBackgroundType = 118;
// The placement mode Background gives its picture: stretched over the stage.
constexpr std::int32_t kBackgroundMode = CSceneBackground::kStretched;
constexpr int kMessageTemplateFailed = 462;

// Null until SetAutomationWindows is called, and not owned here. Without it the window handle
// reads as 0, export gets a null dialog parent and a wizard run skips the template build notices,
// so a new use needs its own null test.
IAutomationWindows* g_windows = nullptr;
// Exists for the side effect of its initialiser; nothing reads the variable, hence maybe_unused.
// The lambda reads g_windows when it is called, so its answer changes from true to false once a
// non-null hook is installed.
[[maybe_unused]] const bool g_windowsRegistered =
    RegisterInstallable("SetAutomationWindows", [] { return g_windows == nullptr; });
ModuleCount g_module;
// Nonzero while the class object is registered. Registering and revoking both test it, which makes
// a repeated call of either harmless.
DWORD g_classCookie = 0;

// ------------------------------------------------------------ document access

CMovie* Movie() {
    CTesselDoc* document = GetDocument();
    return document ? document->GetMovie() : nullptr;
}

// May be a main scene or a background scene. Code that needs the members of CScene has to test
// IsMainScene before casting, as CurrentMainScene does.
CSceneBase* CurrentScene() {
    CMovie* movie = Movie();
    return movie ? movie->currentScene : nullptr;
}

// Folds "the editor has no state" into a null pointer, so callers need one test before they touch
// the selection, the stage or the command manager.
CStageEditor* Editor() {
    CStageEditor& editor = GetStageEditor();
    return editor.HasState() ? &editor : nullptr;
}

// For the methods that write to the model themselves instead of going through Execute, such as
// SetMovieSize or put_FrameRate.
void MarkModified() {
    if (CTesselDoc* document = GetDocument()) document->SetModifiedFlag(true);
}

// The instance of the only selected object; null unless exactly one is.
CInstance* SelectedInstance() {
    CStageEditor* editor = Editor();
    if (!editor || editor->GetSelection().GetCount() != 1) return nullptr;
    const CStagePos pos = *editor->GetSelection().begin();
    if (!pos.IsValid()) return nullptr;
    CInstance* instance = nullptr;
    return GetSelItemInstance(instance, pos);
}

// Takes the command over in every case: without an editor it is destroyed unrun and the result is
// false, so callers must not keep a raw pointer to it.
bool Execute(std::unique_ptr<CCommand> command) {
    CStageEditor* editor = Editor();
    return editor && editor->GetCommandManager().Execute(std::move(command));
}

HRESULT ExecuteResult(std::unique_ptr<CCommand> command) { return Execute(std::move(command)) ? S_OK : E_FAIL; }

// The string made here passes to the caller, who frees it. A null result of the conversion is
// reported as E_FAIL instead of being handed out as a success.
HRESULT OutString(const std::string& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = AnsiToBstr(text);
    return *out ? S_OK : E_FAIL;
}

// ------------------------------------------------------------ conversions

// Converts an object into a document element inside the conversion map of
// the wizard run, or inside a map of its own outside one. Whatever the
// conversion created joins the symbol library at once, so that an element
// never waits in a map for a command that may drop it.
class CElementConversion {
public:
    // Joins the map that is already current, which during a wizard run is the one
    // RunTemplateWizard set up; otherwise it uses the member m_own. Because m_map may point into
    // this very object, a copy would refer to the map of its source, which is why copying is
    // deleted.
    CElementConversion() : m_map(CObjectElementMap::Current() ? CObjectElementMap::Current() : &m_own) {}
    ~CElementConversion() {
        // Discards the private map only; a shared map belongs to the wizard run and still serves
        // later calls. After a committed conversion the created elements have already been taken
        // out, so this drops what a failed conversion left behind.
        if (m_map == &m_own) m_own.Discard();
    }
    CElementConversion(const CElementConversion&) = delete;
    CElementConversion& operator=(const CElementConversion&) = delete;

    HRESULT Convert(ITSL_Object* object, CElement** element) {
        CCurrentMapScope<CObjectElementMap> scope(m_map);
        const HRESULT hr = ElementFromCom(object, element);
        CTesselDoc* document = GetDocument();
        // A failed conversion commits nothing: its elements go with the private map or, in a
        // wizard run, stay in the shared map until a later commit.
        if (SUCCEEDED(hr) && document && document->GetSymbolLibrary())
            CommitElementMap(*m_map, *document->GetSymbolLibrary());
        return hr;
    }

private:
    CObjectElementMap m_own;
    CObjectElementMap* m_map;
};

// The sound as a sound element; E_UNEXPECTED when it cannot be converted.
HRESULT ConvertSound(ITSL_Sound* sound, CElement** element) {
    LONG type = 0;
    // The type is tested before converting, so that an object of another kind is turned away
    // before its elements could join the symbol library.
    if (FAILED(sound->GetType(&type)) || type != TSL_TYPE_SOUND) return E_UNEXPECTED;
    // Once Convert has moved the element into the symbol library, the library owns it, so the
    // pointer returned outlives this local conversion.
    CElementConversion conversion;
    if (FAILED(conversion.Convert(sound, element)) || !*element || (*element)->typeCode != ElementType::kSound) return E_UNEXPECTED;
    return S_OK;
}

// ------------------------------------------------------------ the object

class CTSL_Application : public ComObject<ITSL_Application> {
public:
    explicit CTSL_Application(ModuleCount* module) : ComObject(module) {}

    HRESULT AddScene(LONG position, BSTR name) override {
        return ComGuard([&]() -> HRESULT {
            CMovie* movie = Movie();
            // Positions count from 1 and may lie one past the end to append: with 3 scenes, 4 is
            // accepted and reaches the command as index 3, while 0 and 5 fail.
            if (!movie || position < 1 || position > static_cast<LONG>(movie->scenes.size()) + 1) return E_FAIL;
            return ExecuteResult(std::make_unique<CInsertSceneCommand>(BstrToAnsi(name), position - 1));
        });
    }

    HRESULT DeleteScene() override {
        return ComGuard([&]() -> HRESULT {
            CMovie* movie = Movie();
            CSceneBase* scene = CurrentScene();
            if (!scene) return E_INVALIDARG;
            const bool background = !scene->IsMainScene();
            // The index is looked up for the scene itself and then compared with the count of its
            // own kind, since main and background scenes are kept in separate lists.
            const int index = movie->GetSceneIndex(scene);
            const int count = background ? static_cast<int>(movie->bkScenes.size())
                                         : static_cast<int>(movie->scenes.size());
            CSceneBase* neighbour = nullptr;
            if (count > 1) {
                // The scene after the deleted one becomes current, or the one before it when the
                // last is deleted: of 3 scenes, deleting index 1 moves to index 2, and deleting
                // index 2 moves to index 1. This runs only when count exceeds 1, so the result
                // stays within the list.
                const int at = index + 1 < count ? index + 1 : index - 1;
                neighbour = background ? static_cast<CSceneBase*>(movie->GetBkScene(at))
                                       : static_cast<CSceneBase*>(movie->GetScene(at));
            }
            const bool toBackground = !neighbour || !neighbour->IsMainScene();
            auto composite = std::make_unique<CCompositeCommand>(kDeleteSceneType);
            // The switch to the neighbour comes before the removal, so the scene is no longer the
            // current one when it is taken out. Both sit in one composite and therefore form one
            // undo step.
            composite->AppendCommand(std::make_unique<CSetCurrentSceneCommand>(neighbour, toBackground, background));
            composite->AppendCommand(std::make_unique<CRemoveSceneCommand>(scene, true));
            return ExecuteResult(std::move(composite));
        });
    }

    HRESULT SetCurScene(LONG position) override {
        return ComGuard([&]() -> HRESULT {
            CMovie* movie = Movie();
            // The test of position comes first so that 0 and negative numbers never reach
            // GetScene; a null scene then stands for any position that cannot be used. Background
            // scenes cannot be chosen here.
            CScene* scene = movie && position >= 1 ? movie->GetScene(position - 1) : nullptr;
            if (!scene) return E_FAIL;
            return ExecuteResult(std::make_unique<CSetCurrentSceneCommand>(scene, false, false));
        });
    }

    HRESULT CreateInstance(ITSL_Object* object, ITSL_Matrix* matrix, ITSL_ColorTransform* cxform,
                           LONG* position) override {
        return ComGuard([&]() -> HRESULT {
            CSceneBase* scene = CurrentScene();
            // A missing object is reported as E_UNEXPECTED even when there is no current scene
            // either; E_FAIL is left for the missing scene alone.
            if (!object || !scene) return !object ? E_UNEXPECTED : E_FAIL;
            CElement* element = nullptr;
            CElementConversion conversion;
            if (FAILED(conversion.Convert(object, &element)) || !element) return E_UNEXPECTED;
            CMatrix placement;
            // A matrix that cannot be read does not fail the call. The placement is set afresh to
            // its default, so that values filled in before the failure are not used; the colour
            // transform below is treated the same way.
            if (matrix && FAILED(MatrixFromCom(matrix, &placement))) placement = CMatrix();
            CCxform colors;
            if (cxform && FAILED(CxformFromCom(cxform, &colors))) colors = CCxform();
            auto composite = std::make_unique<CCompositeCommand>(kCreateInstanceType);
            // The symbol is added before the instance that refers to its element, and the
            // composite keeps the two together for undo.
            composite->AppendCommand(std::make_unique<CAddSymbolCommand>(element));
            composite->AppendCommand(
                std::make_unique<CAddInstanceCommand>(scene, element, placement, colors, -1, false));
            if (!Execute(std::move(composite))) return E_FAIL;
            // Read after the command has run: a scene that held 4 instances now reports 5, the
            // 1-based position that Select accepts. On failure the caller's variable is left
            // untouched.
            if (position) *position = static_cast<LONG>(scene->instances.size());
            return S_OK;
        });
    }

    HRESULT Select(LONG position, VARIANT_BOOL append) override {
        return ComGuard([&]() -> HRESULT {
            CStageEditor* editor = Editor();
            CSceneBase* scene = CurrentScene();
            CInstance* instance = scene && position >= 1 ? scene->GetInstance(position - 1) : nullptr;
            if (!editor || !instance) return E_FAIL;
            CStagePos pos;
            GetInstanceStageObject(pos, instance);
            // An instance of the scene need not have an object on the stage; without one there is
            // nothing to select.
            if (!pos.IsValid()) return E_FAIL;
            CStageObjectList list;
            // When appending, the list starts as a copy of the current selection and the Contains
            // test keeps an object from being entered twice. Otherwise it holds the one object
            // alone.
            if (append) list = editor->GetSelection();
            if (!list.Contains(pos)) list.Add(pos);
            editor->PrepareTargets(list, true, true);
            return S_OK;
        });
    }

    HRESULT GetMovieSize(LONG* width, LONG* height) override {
        CStageEditor* editor = Editor();
        // The caller's pointers are tested before the editor, so a null pointer gives E_POINTER
        // even when no editor is available. The size comes from the editor's stage, not from the
        // movie.
        if (!width || !height) return E_POINTER;
        if (!editor) return E_FAIL;
        *width = editor->GetStageSize().width;
        *height = editor->GetStageSize().height;
        return S_OK;
    }

    HRESULT SetMovieSize(LONG width, LONG height) override {
        return ComGuard([&]() -> HRESULT {
            CMovie* movie = Movie();
            CStageEditor* editor = Editor();
            if (!movie || !editor) return E_FAIL;
            // The size is kept twice, in the movie and in the editor's stage, and both must be
            // set: GetMovieSize reads the stage. No command is involved, so the change does not
            // become an undo step, and the refresh, the signal and the modified mark have to be
            // made here.
            movie->width = width;
            movie->height = height;
            CPixelSize size{width, height};
            editor->SetStageSize(size, false);
            RefreshCurrentScene(true);
            RepaintStage();
            FireNamedSignal("ChangeMovieProperties", 0);
            MarkModified();
            return S_OK;
        });
    }

    HRESULT GetViewSize(LONG* width, LONG* height) override {
        CStageEditor* editor = Editor();
        if (!width || !height) return E_POINTER;
        if (!editor) return E_FAIL;
        *width = editor->GetViewSize().width;
        *height = editor->GetViewSize().height;
        return S_OK;
    }

    HRESULT ViewToCanvas(LONG* x, LONG* y) override {
        CStageEditor* editor = Editor();
        if (!x || !y) return E_POINTER;
        if (!editor) return E_FAIL;
        // Converts in place: the caller's two variables hold view coordinates on entry and stage
        // coordinates on return.
        editor->ViewToStage(*x, *y);
        return S_OK;
    }

    HRESULT CenterMovie() override {
        CStageEditor* editor = Editor();
        if (!editor) return E_FAIL;
        editor->CenterStage();
        return S_OK;
    }

    HRESULT AddEffect(LONG position, BSTR progId, LONG startTime, LONG length,
                      ITSL_Parameters* parameters) override {
        return ComGuard([&]() -> HRESULT {
            // Start time counts from 1. The selection is tested here because AddEffectOf uses the
            // selected instance without a test of its own; AddEffectByClsid makes the same checks.
            if (startTime < 1 || length < 1 || !parameters || !SelectedInstance()) return E_FAIL;
            CLSID clsid;
            if (FAILED(CLSIDFromProgID(BstrToAnsi(progId), &clsid))) return E_FAIL;
            return AddEffectOf(position, clsid, startTime, length, parameters);
        });
    }

    HRESULT AddEffectByClsid(LONG position, GUID clsid, LONG startTime, LONG length,
                             ITSL_Parameters* parameters) override {
        return ComGuard([&]() -> HRESULT {
            if (startTime < 1 || length < 1 || !parameters || !SelectedInstance()) return E_FAIL;
            return AddEffectOf(position, clsid, startTime, length, parameters);
        });
    }

    HRESULT LoadObjectFromFile(BSTR fileName, ITSL_Object** object) override {
        return ComGuard([&]() -> HRESULT {
            if (!object) return E_POINTER;
            *object = nullptr;
            // Receives the text that ReadDescription also delivers; the interface has no parameter
            // for it, so it is dropped.
            std::string description;
            return ReadDescription(BstrToAnsi(fileName), object, description);
        });
    }

    HRESULT Draw(ITSL_Object* object, HDC target, LONG x, LONG y, LONG cx, LONG cy, LONG time) override {
        return ComGuard([&]() -> HRESULT { return DrawObject(object, target, x, y, cx, cy, time); });
    }

    HRESULT ExportMovie(BSTR pathName, VARIANT_BOOL compressed) override {
        return ComGuard([&]() -> HRESULT {
            CTesselDoc* document = GetDocument();
            if (!document || !document->GetMovie()) return E_FAIL;
            const std::string path = BstrToAnsi(pathName);
            // Stored before the export runs, so the document remembers this path even when the
            // export fails.
            document->exportPath = path;
            void* parent = g_windows ? g_windows->GetDialogParent() : nullptr;
            return ExportSwfMovie(parent, path.c_str(), compressed ? 1 : 0, 0) ? S_OK : E_FAIL;
        });
    }

    HRESULT Group() override {
        return ComGuard([&]() -> HRESULT {
            CStageEditor* editor = Editor();
            if (!editor || editor->GetSelection().GetCount() < 2) return E_FAIL;
            return ExecuteResult(std::make_unique<CGroupCommand>(editor->GetSelection()));
        });
    }

    HRESULT Ungroup() override {
        return ComGuard([&]() -> HRESULT {
            CInstance* instance = SelectedInstance();
            if (!instance || !IsGroupElement(instance->element)) return E_FAIL;
            // SelectedInstance returned an instance, which means the editor exists and its
            // selection has exactly one entry; the two dereferences rely on that.
            return ExecuteResult(std::make_unique<CBreakApartCommand>(*Editor()->GetSelection().begin()));
        });
    }

    HRESULT BringForward() override { return Stacking(false, false); }
    HRESULT BringToFront() override { return Stacking(false, true); }
    HRESULT SendBackward() override { return Stacking(true, false); }
    HRESULT SendToBack() override { return Stacking(true, true); }

    HRESULT AddSceneSound(ITSL_Sound* sound, LONG startTime, LONG* position) override {
        return ComGuard([&]() -> HRESULT {
            CMovie* movie = Movie();
            CSceneBase* scene = CurrentScene();
            if (!movie || !scene) return E_FAIL;
            CElement* element = nullptr;
            // The two failures share one code: a null sound and one that does not convert both
            // give E_UNEXPECTED.
            if (!sound || FAILED(ConvertSound(sound, &element))) return E_UNEXPECTED;
            auto sceneSound = std::make_unique<CSceneSound>();
            sceneSound->soundInfo->sound = element;
            sceneSound->startFrame = startTime;
            sceneSound->name = element->name;
            // Turns the sound's duration into frames: 2.6 seconds at 12 frames per second is 31.2
            // and becomes 31. A sound shorter than one frame, such as 0.48, still gets 1, and the
            // upper bound keeps the product within what the 32-bit cast can represent.
            const double frames = static_cast<CSoundElement*>(element)->GetDuration() * movie->frameRate;
            sceneSound->frameCount = frames < 1.0 ? 1 : static_cast<std::int32_t>(std::min(frames, 2147483647.0));
            // Worked out before the command adds the sound, hence the + 1: with 2 sounds in the
            // scene the new one is number 3.
            if (position) *position = static_cast<LONG>(scene->sounds.size()) + 1;
            auto composite = std::make_unique<CCompositeCommand>(kAddSceneSoundType);
            composite->AppendCommand(std::make_unique<CAddSymbolCommand>(element));
            composite->AppendCommand(std::make_unique<CAddSceneSoundCommand>(std::move(sceneSound)));
            return ExecuteResult(std::move(composite));
        });
    }

    HRESULT DeleteSceneSound(LONG position) override {
        return ComGuard([&]() -> HRESULT {
            CSceneBase* scene = CurrentScene();
            if (!Movie() || !scene) return E_FAIL;
            CSceneSound* sound = position >= 1 ? scene->GetSound(position - 1) : nullptr;
            if (!sound) return E_INVALIDARG;
            return ExecuteResult(std::make_unique<CRemoveSceneSoundCommand>(sound));
        });
    }

    HRESULT SetMovieSound(ITSL_Sound* sound, BSTR startScene, VARIANT_BOOL loop, LONG loopTimes) override {
        return ComGuard([&]() -> HRESULT {
            CMovie* movie = Movie();
            if (!movie) return E_FAIL;
            CElement* element = nullptr;
            // A null sound is accepted and leaves element null, so the movie then gets a sound
            // entry that refers to no sound. A sound that is given but cannot be converted fails
            // the call before anything is replaced.
            if (sound && FAILED(ConvertSound(sound, &element))) return E_UNEXPECTED;
            auto movieSound = std::make_unique<CMovieSound>();
            movieSound->soundInfo->sound = element;
            movieSound->startScene = BstrToAnsi(startScene);
            movieSound->soundInfo->hasLoops = loop == VARIANT_TRUE;
            movieSound->soundInfo->loopCount = loopTimes;
            // The former movie sound is destroyed by this assignment. No command records it, so
            // undo does not bring it back.
            movie->movieSound = std::move(movieSound);
            MarkModified();
            return S_OK;
        });
    }

    HRESULT get_hWnd(LONG* window) override {
        if (!window) return E_POINTER;
        *window = g_windows ? g_windows->GetMainWindowHandle() : 0;
        return S_OK;
    }

    HRESULT get_BgColor(LONG* color) override {
        CMovie* movie = Movie();
        if (!color) return E_POINTER;
        if (!movie) return E_FAIL;
        *color = movie->backgroundColor;
        return S_OK;
    }

    HRESULT put_BgColor(LONG color) override {
        return ComGuard([&]() -> HRESULT {
            CTesselDoc* document = GetDocument();
            CMovie* movie = Movie();
            CStageEditor* editor = Editor();
            if (!movie || !editor) return E_FAIL;
            movie->backgroundColor = color;
            // A document with template information shows a white stage (0xFFFFFF) whatever colour
            // was asked for; the movie keeps the requested colour, and get_BgColor returns it. The
            // document needs no null test, because a movie was found through it.
            editor->SetBackgroundColor(document->GetTemplateInfo() ? 0xFFFFFFu : static_cast<std::uint32_t>(color),
                                       false);
            RefreshCurrentScene(true);
            RepaintStage();
            MarkModified();
            return S_OK;
        });
    }

    HRESULT get_FrameRate(double* rate) override {
        CMovie* movie = Movie();
        if (!rate) return E_POINTER;
        if (!movie) return E_FAIL;
        *rate = movie->frameRate;
        return S_OK;
    }

    // The rate is tested both as a double and after narrowing: 1e-50 is positive as a double but
    // becomes 0 as a float, and so is refused.
    HRESULT put_FrameRate(double rate) override {
        CMovie* movie = Movie();
        if (!movie) return E_FAIL;
        // A rate the float cannot hold as a positive finite number would
        // leave the movie unplayable and unexportable.
        if (!std::isfinite(rate) || rate <= 0.0 || !std::isfinite(static_cast<float>(rate)) ||
            static_cast<float>(rate) <= 0.0f)
            return E_INVALIDARG;
        movie->frameRate = static_cast<float>(rate);
        MarkModified();
        return S_OK;
    }

    HRESULT get_TotalScenes(LONG* count) override {
        CMovie* movie = Movie();
        if (!count) return E_POINTER;
        if (!movie) return E_FAIL;
        *count = static_cast<LONG>(movie->scenes.size());
        return S_OK;
    }

    // Enter and exit scripts are members of CScene, so these properties fail while a background
    // scene is current.
    HRESULT get_EnterSceneActionScript(BSTR* script) override {
        CScene* scene = CurrentMainScene();
        return scene ? OutString(scene->enterScript, script) : E_FAIL;
    }
    HRESULT put_EnterSceneActionScript(BSTR script) override { return SetSceneScript(&CScene::enterScript, script); }
    HRESULT get_ExitSceneActionScript(BSTR* script) override {
        CScene* scene = CurrentMainScene();
        return scene ? OutString(scene->exitScript, script) : E_FAIL;
    }
    HRESULT put_ExitSceneActionScript(BSTR script) override { return SetSceneScript(&CScene::exitScript, script); }

    HRESULT get_InstanceActionScript(BSTR* script) override {
        CInstance* instance = SelectedInstance();
        return instance ? OutString(instance->actionScript, script) : E_FAIL;
    }

    HRESULT put_InstanceActionScript(BSTR script) override {
        return ComGuard([&]() -> HRESULT {
            CInstance* instance = SelectedInstance();
            if (!instance) return E_FAIL;
            instance->actionScript = BstrToAnsi(script);
            MarkModified();
            return S_OK;
        });
    }

    HRESULT get_InstanceName(BSTR* name) override {
        CInstance* instance = SelectedInstance();
        return instance ? OutString(instance->name, name) : E_FAIL;
    }

    HRESULT put_InstanceName(BSTR name) override {
        return ComGuard([&]() -> HRESULT {
            CInstance* instance = SelectedInstance();
            if (!instance) return E_FAIL;
            return ExecuteResult(std::make_unique<CRenameInstanceCommand>(instance, BstrToAnsi(name)));
        });
    }

    // The scene's name needs no selection: a current scene is enough.
    HRESULT get_SceneName(BSTR* name) override {
        CSceneBase* scene = CurrentScene();
        return scene ? OutString(scene->name, name) : E_FAIL;
    }

    HRESULT put_SceneName(BSTR name) override {
        return ComGuard([&]() -> HRESULT {
            CSceneBase* scene = CurrentScene();
            if (!scene) return E_FAIL;
            return ExecuteResult(std::make_unique<CRenameSceneCommand>(scene, BstrToAnsi(name)));
        });
    }

    HRESULT get_EffectCommonParameters(ITSL_Parameters** parameters) override {
        if (!parameters) return E_POINTER;
        *parameters = nullptr;
        // The out pointer has been cleared by now, so a failure below leaves the caller with null
        // and not with a stale pointer.
        CInstance* instance = SelectedInstance();
        if (!instance || !instance->commonParameters) return E_FAIL;
        return instance->commonParameters.CopyTo(parameters);
    }

    HRESULT put_EffectCommonParameters(ITSL_Parameters* parameters) override {
        return ComGuard([&]() -> HRESULT {
            CInstance* instance = SelectedInstance();
            // Parameters can be set only on an instance that already has a common set. The command
            // receives that existing set together with the caller's.
            if (!instance || !instance->commonParameters) return E_FAIL;
            return ExecuteResult(
                std::make_unique<CSetEffectParametersCommand>(instance->commonParameters.Get(), parameters));
        });
    }

    HRESULT get_InstanceMask(VARIANT_BOOL* mask) override {
        if (!mask) return E_POINTER;
        CInstance* instance = SelectedInstance();
        if (!instance) return E_FAIL;
        *mask = instance->mask ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT put_InstanceMask(VARIANT_BOOL mask) override {
        return ComGuard([&]() -> HRESULT {
            CInstance* instance = SelectedInstance();
            if (!instance) return E_FAIL;
            return ExecuteResult(std::make_unique<CChangeMaskCommand>(instance, mask ? 1 : 0));
        });
    }

    // Succeeds with a null pointer, so a caller has to test the pointer and not the result code.
    HRESULT get_TemplatePara(ITSL_TemplateParameters** parameters) override {
        if (parameters) *parameters = nullptr;
        return S_OK;
    }

    HRESULT put_TemplatePara(ITSL_TemplateParameters* parameters) override {
        return ComGuard([&]() -> HRESULT {
            CTesselDoc* document = GetDocument();
            if (!document || !document->GetMovie() || !parameters) return E_FAIL;
            // The document is marked modified only when it reports that it took the parameters;
            // the call returns S_OK either way.
            if (document->SetTemplateParameters(parameters)) MarkModified();
            return S_OK;
        });
    }

    HRESULT put_Background(int index) override {
        return ComGuard([&]() -> HRESULT {
            CSceneBase* current = CurrentScene();
            if (!current || !current->IsMainScene()) return E_FAIL;
            auto* scene = static_cast<CScene*>(current);
            // This index counts from 0, unlike the positions of Select and CreateInstance. An
            // index that yields no instance changes nothing and still succeeds.
            CInstance* instance = index >= 0 ? scene->GetInstance(index) : nullptr;
            if (!instance) return S_OK;
            // One step, so that undo gives the instance back to the scene
            // and the scene its former background.
            auto composite = std::make_unique<CCompositeCommand>(kBackgroundType);
            composite->AppendCommand(std::make_unique<CRemoveInstancesCommand>(instance, false));
            composite->AppendCommand(
                std::make_unique<CSetSceneBackgroundCommand>(scene, instance, kBackgroundMode, true));
            return ExecuteResult(std::move(composite));
        });
    }

private:
    static CScene* CurrentMainScene() {
        CSceneBase* scene = CurrentScene();
        return scene && scene->IsMainScene() ? static_cast<CScene*>(scene) : nullptr;
    }

    // The pointer to member lets the enter and exit scripts share one setter. The script is
    // written directly, so the change forms no undo step.
    static HRESULT SetSceneScript(std::string CScene::*field, BSTR script) {
        return ComGuard([&]() -> HRESULT {
            CScene* scene = CurrentMainScene();
            if (!scene) return E_FAIL;
            scene->*field = BstrToAnsi(script);
            MarkModified();
            return S_OK;
        });
    }

    static HRESULT Stacking(bool backward, bool toTheEnd) {
        return ComGuard([&]() -> HRESULT {
            CStageEditor* editor = Editor();
            // Any non-empty selection will do; the command receives the whole selection, whereas
            // the instance properties need exactly one selected object.
            if (!editor || editor->GetSelection().IsEmpty()) return E_FAIL;
            if (backward)
                return ExecuteResult(std::make_unique<CSendBackwardCommand>(editor->GetSelection(), toTheEnd));
            return ExecuteResult(std::make_unique<CBringForwardCommand>(editor->GetSelection(), toTheEnd));
        });
    }

    static HRESULT AddEffectOf(LONG position, const CLSID& clsid, LONG startTime, LONG length,
                               ITSL_Parameters* parameters) {
        // Not tested for null: both callers have checked that exactly one object is selected.
        CInstance* instance = SelectedInstance();
        auto effect = std::make_unique<CEffectInstance>(clsid);
        // The effect is built from its class ID alone; when that yields no generator or no
        // parameter set, the effect cannot be used and is dropped before it reaches the instance.
        if (!effect->generator || !effect->parameters) return E_FAIL;
        // The interface counts frames from 1 and the effect from 0, so a start time of 1 is stored
        // as 0. The length is a count and stays as it is.
        effect->start = startTime - 1;
        effect->length = length;
        // The effect keeps the caller's set: later changes to it show.
        effect->parameters = ComPtr<ITSL_Parameters>(parameters);
        // Position 2 names the second effect as the one to insert before; a position below 1 gives
        // the command no such effect.
        CEffectInstance* before = position >= 1 ? instance->GetEffect(position - 1) : nullptr;
        return ExecuteResult(std::make_unique<CAddEffectCommand>(instance, std::move(effect), before));
    }

    static HRESULT DrawObject(ITSL_Object* object, HDC target, LONG x, LONG y, LONG cx, LONG cy, LONG time) {
        if (!object || !target) return E_POINTER;
        // An empty target area counts as success with nothing to draw.
        if (cx < 1 || cy < 1) return S_OK;
        LONG kind = 0;
        HRESULT hr = object->GetType(&kind);
        if (FAILED(hr)) return hr;
        if (kind != TSL_TYPE_SHAPE && kind != TSL_TYPE_BUTTON && kind != TSL_TYPE_MOVIECLIP) return E_FAIL;

        // A map of its own, not a CElementConversion: the elements made for a drawing are
        // temporary and must not join the symbol library. The scope makes it current in place of
        // any map of a running wizard.
        CObjectElementMap map;
        CCurrentMapScope<CObjectElementMap> scope(&map);
        CElement* element = nullptr;
        if (kind == TSL_TYPE_SHAPE) {
            hr = ElementFromCom(object, &element);
        } else {
            ComPtr<IUnknown> typed;
            // The interface asked for must match the cast below: typed is declared as IUnknown but
            // holds the pointer of exactly this interface, and kind chooses both.
            const IID& iid = kind == TSL_TYPE_BUTTON ? ITSL_Button::iid : ITSL_MovieClip::iid;
            if (FAILED(object->QueryInterface(iid, typed.ReceiveVoid()))) return E_FAIL;
            ComPtr<ITSL_Timeline> timeline;
            hr = kind == TSL_TYPE_BUTTON ? static_cast<ITSL_Button*>(typed.Get())->GetTimeline(timeline.Receive())
                                         : static_cast<ITSL_MovieClip*>(typed.Get())->GetTimeline(timeline.Receive());
            if (FAILED(hr)) return hr;
            // Buttons and movie clips are drawn alike, by converting their timeline into a
            // temporary movie clip element.
            auto clip = std::make_unique<CMovieClipElement>();
            // The time is handed on; the conversion of a whole timeline does
            // not use it.
            (void)time;
            hr = TimelineFromCom(timeline.Get(), clip->GetTimeline());
            element = clip.get();
            // The map takes ownership even when the conversion failed, so the Discard at the end
            // also covers a partly filled clip. The raw pointer in element stays usable until
            // then.
            map.InsertCreated(typed.Get(), clip.release());
        }
        if (SUCCEEDED(hr) && element) Render(element, target, x, y, cx, cy);
        // Created elements go with their display content.
        const std::vector<CElement*>& created = map.Created();
        // Outlines are freed before Discard destroys the elements they are looked up by, going
        // from the last created back to the first.
        for (auto it = created.rbegin(); it != created.rend(); ++it) FreeElementOutline(*it);
        map.Discard();
        return hr;
    }

    static void Render(CElement* element, HDC target, LONG x, LONG y, LONG cx, LONG cy) {
        EnsureElementOutline(element);
        const CStagePos outline = GetElementOutline(element);
        if (!outline.IsValid()) return;
        CTwipsRect bounds;
        outline.GetBounds(bounds);
        // Computed in 64 bits, since the difference of two extreme 32-bit bounds would overflow.
        // Empty or inverted bounds end the drawing before the divisions below.
        const std::int64_t width = std::int64_t{bounds.xmax} - bounds.xmin;
        const std::int64_t height = std::int64_t{bounds.ymax} - bounds.ymin;
        if (width <= 0 || height <= 0) return;
        // Bounds are in twips, 20 to a pixel. Content 4000 twips wide drawn into 100 pixels gives
        // 100 * 20 / 4000 = 0.5.
        const float sx = static_cast<float>(cx) * 20.0f / static_cast<float>(width);
        const float sy = static_cast<float>(cy) * 20.0f / static_cast<float>(height);
        // Using the smaller factor for both axes keeps the proportions and makes the whole content
        // fit.
        const float scale = sx < sy ? sx : sy;
        const double sum = static_cast<double>(bounds.xmin) + bounds.xmax;
        const double sumY = static_cast<double>(bounds.ymin) + bounds.ymax;
        // Centres the content: cx * 10 is half the target width in twips, and sum * 0.5 is the
        // middle of the bounds. For a 100 by 100 target and bounds of 0 to 4000 by 0 to 2000, the
        // scale is 0.5, tx is 1000 - 1000 = 0 and ty is 1000 - 500 = 500, a margin of 25 pixels
        // above and below.
        const auto tx = static_cast<std::int32_t>(std::trunc(cx * 10.0 - sum * scale * 0.5));
        const auto ty = static_cast<std::int32_t>(std::trunc(cy * 10.0 - sumY * scale * 0.5));
        // The picture is drawn on a canvas of exactly the requested size and then copied, so
        // content outside that area is cut off and CopyPixels handles the edges of the target.
        CRasterCanvas canvas(cx, cy);
        canvas.SetMatrix(CAffineMatrix(scale, 0.0f, 0.0f, scale, tx, ty));
        RenderObjectTree(outline, canvas);
        CopyPixels(canvas.GetBitmap(), target, x, y);
    }

    // Copies the canvas to (x, y) of the target, rows counted from the top,
    // clipped to the target.
    static void CopyPixels(const CPixelBuffer& source, HDC target, LONG x, LONG y) {
        if (!target->bits || target->width < 1 || target->height < 1) return;
        for (int row = 0; row < source.height; ++row) {
            // The sum is 64 bits wide so that a position near the limits of LONG cannot wrap round
            // into the target.
            const std::int64_t destRow = std::int64_t{y} + row;
            if (destRow < 0 || destRow >= target->height) continue;
            // Both buffers store the bottom row first. With a source 10 rows high, a target 100
            // rows high and y = 5, the top row is read from stored row 9 and written to stored row
            // 94.
            const std::uint32_t* from =
                source.pixels.data() + static_cast<std::size_t>(source.height - 1 - row) * source.width;
            DWORD* to = target->bits + static_cast<std::size_t>(target->height - 1 - destRow) * target->width;
            for (int column = 0; column < source.width; ++column) {
                const std::int64_t destColumn = std::int64_t{x} + column;
                if (destColumn < 0 || destColumn >= target->width) continue;
                // Replaces the target pixel outright, with no blending, so areas the content
                // leaves blank overwrite what was there too.
                to[destColumn] = from[column];
            }
        }
    }
};

// The class's registration: ProgIDs, its class key with the program as
// local server, and the application identifier.
constexpr const char* kClassScript = R"(HKCR
{
    Tessel.TSL_Application.1 = s 'TSL_Application Class'
    {
        CLSID = s '%CLSID%'
    }
    Tessel.TSL_Application = s 'TSL_Application Class'
    {
        CLSID = s '%CLSID%'
        CurVer = s 'Tessel.TSL_Application.1'
    }
    NoRemove CLSID
    {
        ForceRemove '%CLSID%' = s 'TSL_Application Class'
        {
            ProgID = s 'Tessel.TSL_Application.1'
            VersionIndependentProgID = s 'Tessel.TSL_Application'
            Programmable
            LocalServer32 = s '%MODULE%'
            val AppID = s '%APPID%'
            TypeLib = s '%LIBID%'
        }
    }
}
)";

// Ties the program's file name to the application identifier that the class key also names.
// NoRemove keeps the AppID key itself, which other programs share, when the entries are removed.
constexpr const char* kAppIdScript = R"(HKCR
{
    NoRemove AppID
    {
        '%APPID%' = s 'Tessel'
        'Tessel.exe'
        {
            val AppID = s '%APPID%'
        }
    }
}
)";

// An empty result stands for "no text", and RunTemplateWizard then shows no message. The wizard is
// first asked whether its interface supplies error information, since the thread's error object
// could otherwise stem from an unrelated call.
std::string WizardErrorText(ITSL_TemplateWizard* wizard) {
    ComPtr<ISupportErrorInfo> support;
    if (FAILED(wizard->QueryInterface(ISupportErrorInfo::iid, support.ReceiveVoid())) ||
        support->InterfaceSupportsErrorInfo(ITSL_TemplateWizard::iid) != S_OK)
        return {};
    ComPtr<IErrorInfo> info;
    // Compared with S_OK and not tested with FAILED, because GetErrorInfo answers S_FALSE, a
    // success code, when there is no error object.
    if (GetErrorInfo(0, info.Receive()) != S_OK || !info) return {};
    CComBSTR description;
    if (FAILED(info->GetDescription(description.Receive()))) return {};
    return description.ToAnsi();
}

}  // namespace

void SetAutomationWindows(IAutomationWindows* windows) { g_windows = windows; }

HRESULT CreateAutomationObject(ITSL_Application** application) {
    return CreateComObject<CTSL_Application>(&g_module, ITSL_Application::iid, reinterpret_cast<void**>(application));
}

long GetAutomationObjectCount() { return g_module.Count(); }

HRESULT RegisterAutomationClassObject() {
    // S_FALSE is a success code, so a second registration is not an error to callers that test
    // with FAILED.
    if (g_classCookie) return S_FALSE;
    return ComGuard([]() -> HRESULT {
        auto* factory = new ClassFactory<CTSL_Application>(&g_module);
        const HRESULT hr = CoRegisterClassObject(CLSID_TSL_Application, factory->GetUnknown(), CLSCTX_LOCAL_SERVER,
                                                 REGCLS_MULTIPLEUSE, &g_classCookie);
        // Gives up the reference held here whether or not the registration worked; a successful
        // registration holds its own until it is revoked.
        factory->Release();
        return hr;
    });
}

void RevokeAutomationClassObject() {
    if (!g_classCookie) return;
    CoRevokeClassObject(g_classCookie);
    // Clearing the cookie allows a later registration and turns a second revoke into a no-op.
    g_classCookie = 0;
}

HRESULT UpdateAutomationRegistration(bool registering, const std::string& programPath, std::string* error) {
    // Each name stands for the mark of the same name between percent signs in the two scripts, so
    // a new mark in either script needs an entry here.
    const std::vector<std::pair<std::string, std::string>> replacements = {
        {"CLSID", GuidToString(CLSID_TSL_Application)},
        {"APPID", GuidToString(APPID_Tessel)},
        {"LIBID", GuidToString(LIBID_TesselLib)},
        {"MODULE", programPath}};
    HRESULT hr = RunRegistryScript(kClassScript, replacements, registering, error);
    // The second script runs even if the first failed, so that one failure does not keep the other
    // entries from being written or removed. The first failure takes precedence in the result.
    const HRESULT app = RunRegistryScript(kAppIdScript, replacements, registering, error);
    return FAILED(hr) ? hr : app;
}

void CommitElementMap(CObjectElementMap& map, CSymbolLibrary& symbols) {
    // TakeCreated hands over the map's created elements, so a later Discard or a second commit
    // does not meet them again. An element without a name is given one before it enters the
    // library.
    for (auto& element : map.TakeCreated()) {
        CElement* kept = element.release();  // the library owns it from here
        if (kept->name.empty()) symbols.NewSymbolName(kept->name);
        symbols.AddRef(kept);
    }
}

void FormatSystemErrorText(HRESULT code, std::string& text) { text = DescribeHresult(code); }

void ShowSystemError(HRESULT code) {
    std::string text;
    FormatSystemErrorText(code, text);
    ShowMessage(text, MessageBoxType::Error);
}

// Returns kEnded when the run never started, kBuilt when the wizard succeeded and kFailed when it
// ran and failed. Both COM objects are created before the user is asked about unsaved changes, so
// a wizard that cannot be created leaves the open document untouched.
TemplateWizardOutcome RunTemplateWizard(CTesselDoc& document, const CLSID& wizardClass) {
    ComPtr<ITSL_Application> application;
    if (FAILED(CoCreateInstance(CLSID_TSL_Application, nullptr, CLSCTX_ALL, ITSL_Application::iid,
                                application.ReceiveVoid())))
        return TemplateWizardOutcome::kEnded;
    ComPtr<ITSL_TemplateWizard> wizard;
    if (FAILED(CoCreateInstance(wizardClass, nullptr, CLSCTX_ALL, ITSL_TemplateWizard::iid, wizard.ReceiveVoid()))) {
        ShowMessage(LoadStringId(kMessageTemplateFailed), MessageBoxType::Error);
        return TemplateWizardOutcome::kEnded;
    }
    // The order matters: when SaveModified returns false, the new movie is not created and the
    // current document stays.
    if (!document.SaveModified() || !document.CreateNewMovie(false)) return TemplateWizardOutcome::kEnded;

    CStageEditor& editor = GetStageEditor();
    HRESULT hr = E_FAIL;
    {
        // Lives for the whole run, so each CElementConversion made by the wizard's calls finds it
        // as the current map. The block ends the map before the failure path below creates another
        // movie.
        CObjectElementMap map;
        CCurrentMapScope<CObjectElementMap> scope(&map);
        // Remembers whether the first half of the paired calls was made, so an editor that gains
        // its state during the run does not receive the second half alone. The second half also
        // tests HasState again, in case the state was lost, and goes in reverse order.
        const bool stage = editor.HasState();
        if (stage) {
            editor.SuspendRefresh(false);
            editor.SuspendRepaint(false);
        }
        if (g_windows) g_windows->SetTemplateBuild(true);
        // Run goes through ComGuard so that a failure arrives in hr and the calls below still end
        // the template build and restore the editor.
        hr = ComGuard([&] { return wizard->Run(application.Get()); });
        if (g_windows) g_windows->SetTemplateBuild(false);
        if (stage && editor.HasState()) {
            editor.SuspendRepaint(true);
            editor.SuspendRefresh(true);
        }
        // Elements still in the map are committed whether or not the wizard succeeded; without a
        // symbol library to own them they are discarded.
        if (CSymbolLibrary* symbols = document.GetSymbolLibrary())
            CommitElementMap(map, *symbols);
        else
            map.Discard();
    }

    if (SUCCEEDED(hr)) {
        // What the wizard did cannot be undone: the new document starts here.
        if (editor.HasState()) editor.GetCommandManager().Clear();
        RepaintStage();
        document.SetModifiedFlag(true);
        GetEditWindows().SelectTab(0);
        FireNamedSignal("MoviePropSet", 0);
        return TemplateWizardOutcome::kBuilt;
    }
    // Read before the message box and the new movie, since COM calls made on the way could replace
    // the thread's error object.
    const std::string text = WizardErrorText(wizard.Get());
    if (!text.empty()) ShowMessage(text, MessageBoxType::Error);
    // Replaces whatever the failed wizard left half built with a new movie.
    document.CreateNewMovie(true);
    return TemplateWizardOutcome::kFailed;
}
