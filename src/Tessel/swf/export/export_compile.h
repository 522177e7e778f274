#pragma once
// The export thread's side of the compile run and of its questions.

#include <memory>
#include <string>
#include <vector>

class CMovieClipElement;
class CTimeline;

// Opens the compile run at the start of the export thread.
void OpenExportCompileRun();
// Compiles every script of the main timeline and of the export library;
// false when a script has errors (listed in the Output pane).
bool CompileExportScripts(CTimeline& mainTimeline);
// Each compiled class becomes a "__Packages." clip of the export library;
// the clips are appended to the run's temporary clips.
void PackageExportClasses(std::vector<std::unique_ptr<CMovieClipElement>>& temporaryClips);
// Releases the effect timelines, resets the compiled scripts and ends the
// compile run.
void CloseExportCompileRun();
// A Yes/No question with the warning icon; true for Yes.
bool AskExportQuestion(const std::string& text);
