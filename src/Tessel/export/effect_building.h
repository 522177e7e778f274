#pragma once
// Building the effects of a whole movie before an export: every instance
// with effects, in every main and background scene, and the background
// content of each main scene, is built into an effect timeline of its own
// while the progress dialog shows "Generating effects..." and a percentage.
//
// Runs on the export thread, which has initialised COM for itself. The
// instances built keep their effect timelines (also when the build stops
// early); the export releases them at its end.

class CDlgProgress;
class CMovie;

// The text the dialog shows while effects are built.
extern const char* const kGeneratingEffectsText;

// True when every build succeeded; false after a failure (reported with
// message 465) or when the user pressed Cancel, which is tested between
// instances. The cancel flag lent to the dialog is withdrawn before return.
bool BuildEffects(CDlgProgress* dialog);
// The same for a given movie.
bool BuildMovieEffects(CMovie& movie, CDlgProgress* dialog);
