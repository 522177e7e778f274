#pragma once
// The sample documents this program ships (Help > View Samples leads to
// them): small movies of shapes and effects, written through the document
// model and the effect plug-ins the registry names.

#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/values/rgba.h"
#include "platform/com/runtime.h"

class CInstance;
class CShapeElement;

// The file names of the samples, in the order the samples page lists them.
const std::vector<std::string>& SampleDocumentNames();

// Writes every sample into the folder (made when missing). False, with the
// reason in `error`, when a sample cannot be made or written.
bool WriteSampleDocuments(const std::string& folder, std::string& error);

// A shape filled with one colour, of the size in pixels, its top left corner
// at its origin: a rectangle, or an ellipse drawn as four curves. The writers
// of shipped documents (the samples, the banners) draw with it.
std::unique_ptr<CShapeElement> MakeFilledShape(int width, int height, const CRGBA& color, bool round);

// Adds the effect of the plug-in to the instance, `gap` frames after the
// instance's other effects end, at its default length; false when the
// plug-in cannot be made.
bool AppendEffect(CInstance& instance, const CLSID& clsid, int gap);
