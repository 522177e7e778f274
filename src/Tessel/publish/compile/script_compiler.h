#pragma once
// The program's side of the ActionScript compiler library: one compile run
// from InitScriptCompiler to UninitScriptCompiler, the callbacks the library
// calls back into, each script written to a temporary "~as" source file, the
// walk over timelines, the library's table passes, the byte code routed back
// into the action elements, compiler errors listed in the Output pane, class
// packaging, and the resets at the end of an export.
//
// One compile run at a time in the process. Whole-movie compiles run on an
// export worker thread while the user-interface thread waits in the modal
// progress dialog; the callbacks read the movie without locks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CActionElement;
class CElement;
class CLibrary;
class CMovie;
class CPlacement;
class CTimeline;

// Where a script handed to the compiler came from, so that its byte code can
// be routed back. Created by the program per script and per class, kept in
// the library's table node and owned by the compile run.
struct CScriptOrigin {
    // The action kind of the script (CActionElement kinds 1 to 4); 5 for a
    // class file.
    std::int32_t kind = 0;
    // The temporary source file (element scripts) or the class file.
    std::string path;
    std::uint32_t reserved1 = 0;
    // The library element whose timeline holds the script; null for the
    // main timeline; for a placement script the placed button or clip. Not
    // owned.
    CElement* owner = nullptr;
    // 0-based layer and key-frame position; -1 for a timeline's own action.
    std::int32_t layerIndex = -1;
    std::int32_t keyFrameIndex = -1;
    // The placement for kinds 2 and 3; null otherwise. Not owned.
    CPlacement* placement = nullptr;
    std::uint32_t reserved2 = 0;
};

// The class kind of an origin.
constexpr std::int32_t kClassScriptKind = 5;

// The text shown when a syntax check finds no error.
extern const char* const kNoErrorFoundText;

// Begins a compile run whose callbacks read the document's movie (the scene
// callbacks count its scenes, the resolvers search its class path) and the
// document's full path (empty for a document never saved). This overload
// takes both from the program's document (GetDocument, else the document
// movie with no path). Every caller passes 3.
void InitScriptCompiler(int options = 3);
// Process-wide: the compiler library keeps one compile run for the process,
// and its callbacks (scene counts, class and include files) take no context,
// so the run's movie and path are kept where they reach them.
void InitScriptCompiler(int options, CMovie* movie, const std::string& documentPath);
// Ends the compile run: the library's tables and byte code are gone, and the
// origins the run still holds are freed.
void UninitScriptCompiler();
// True between InitScriptCompiler and UninitScriptCompiler.
bool IsScriptCompilerRunning();

// Parses one source file: the action kind maps to the library's kind (a kind
// above 5 fails without calling the library); errors are listed when the
// library reports any. Success when the library's result is not positive.
// The compile run owns the origin from then on and frees it in the
// byte-code passes, or at its end.
bool CompileScriptFile(int actionKind, const std::string& path, const char* name, const char* className,
                       std::unique_ptr<CScriptOrigin> origin);
// One entry of the library's error table.
struct CompilerError {
    int line = 0;
    std::string message;
};
// The library's error table of the open compile run, in its order.
std::vector<CompilerError> ReadCompilerErrors();
// Shows the Output bar and prints every error of the library's error table
// as "line%d: %s", one per line.
void ListCompilerErrors();
// Writes the element's source text to a fresh "~as" file in the private
// temporary folder, parses it with the origin's kind and deletes the file.
// A file that cannot be written is reported to the user and fails.
bool CompileElementScript(const CActionElement& actionElement, std::unique_ptr<CScriptOrigin> origin);
// Parses every script of the timeline, and of the buttons and clips it
// places whose character id is 0 (their id becomes 1 and they own their
// timeline from then on). A null timeline succeeds. The walk always goes to
// the end; false when any script failed.
bool CompileTimelineScripts(CTimeline* timeline);
// The whole movie: the main timeline, the timelines of the exported
// elements of the serialization context's library, the classes they name and
// those the scripts use; then symbol tables and byte code, which goes back
// into the action elements. False when anything failed.
// Process-wide: the main timeline joins the run InitScriptCompiler began,
// which the compiler's callbacks reach without a context.
bool CompileMovieScripts(CTimeline* mainTimeline);
// Makes one "__Packages." clip per class that got byte code, adds it to the
// unowned elements of the serialization context's library and hands it to
// the caller in temporaries (the caller deletes them at its end, after the
// library is done with them).
void PackageCompiledClasses(std::vector<std::unique_ptr<CElement>>& temporaries);

// Empties the compiled byte code of the timeline's frame actions (unless
// keepFrameActions) and of its button and clip placements, and clears their
// compiled flags; the code stored with the document is current again. No
// recursion.
void ResetTimelineScripts(CTimeline* timeline, bool keepFrameActions);
// Resets the buttons and clips of every main scene, then every button and
// clip of the serialization context's library (buttons keep their frame
// actions).
void ResetCompiledScripts(CMovie* movie);
// Releases the effect timeline of every instance of every scene and
// background scene and of every scene background's content (the effect
// engine gives back what they hold).
void ReleaseEffectTimelines(CMovie* movie);

// The "Check Syntax" command: compiles the text as a script of the action
// kind in a compile run of its own. True when the compiler reported no
// error; errors are listed in the Output pane. The default is the compiler's
// kind 1: an instance's script is a series of on() and onClipEvent()
// handlers, which only the clip-event kind accepts together.
// `errors` (may be null) receives the error table before the run ends.
bool CheckScriptSyntax(const std::string& text, std::uint8_t actionKind = 3,
                       std::vector<CompilerError>* errors = nullptr);
// Check Syntax on an editor's text: nothing for an empty text; otherwise the
// check, and on success kNoErrorFoundText printed in the Output pane beside
// where the errors of a failed check are listed (an information message
// only when there is no Output pane).
void OnCheckSyntax(const std::string& text, std::uint8_t actionKind = 3, std::vector<CompilerError>* errors = nullptr);

// The export's question after a failed compile: string 191, Yes/No with the
// warning icon; true to go on. Without a sink that can ask, the question is
// shown as a warning and answered Yes (its default).
bool AskContinueAfterScriptErrors();

// The callbacks the library calls, exposed for tests. They read the movie
// and document path of the open compile run (nothing when none is open).
// The resolvers answer only with regular files (symbolic links followed)
// that are no reserved device names, never with a path cut to fit outSize,
// and refuse class names that hold a path separator or an empty part.
int SceneStartFrameByName(const char* name);
int SceneStartFrameByIndex(int index);
int ResolveClassFile(const char* className, char* outPath, int outSize);
int ResolveIncludeFile(const char* path, const char* includingFile, char* outPath, int outSize);
