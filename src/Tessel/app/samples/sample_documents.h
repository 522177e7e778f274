#pragma once
// The sample documents this program ships (Help > View Samples leads to
// them): small movies of shapes and effects, written through the document
// model and the effect plug-ins the registry names.

#include <string>
#include <vector>

// The file names of the samples, in the order the samples page lists them.
const std::vector<std::string>& SampleDocumentNames();

// Writes every sample into the folder (made when missing). False, with the
// reason in `error`, when a sample cannot be made or written.
bool WriteSampleDocuments(const std::string& folder, std::string& error);
