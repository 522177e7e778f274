#pragma once
// The vector import's four drawing converters (WMF, EMF, SVG, Illustrator)
// behind the document's converter interface, and the sentences that tell
// the user why a drawing could not be converted.

#include <string>

#include "Tessel/editing/swf_import/swf_document_import.h"

struct CVectorFailure;

class CVectorFileConverter : public IVectorConverter {
public:
    // Picks the converter by the extension; an SVG without a size of its
    // own is taken as 800 by 600 pixels. Another extension fails without
    // touching the target. A stopped conversion gives an empty reason.
    int Convert(const std::string& extension, const std::string& source, const std::string& target, int flags,
                std::string& reason, const CConversionStop* stop) override;
};

// The converter the application installs (SetVectorConverter).
IVectorConverter& GetVectorFileConverter();

// Why a conversion failed, as one sentence for a message box.
std::string DescribeVectorFailure(const CVectorFailure& failure);
