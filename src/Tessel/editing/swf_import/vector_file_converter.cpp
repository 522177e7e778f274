/*
 * Hands a drawing to the converter chosen by its file extension and puts a failure into words for
 * the user. The four converters fill the same failure record and report success with a result of
 * zero or more. A negative result leads to DescribeVectorFailure, unless the user stopped the
 * conversion, which ends with no message and no target file.
 */
#include "Tessel/editing/swf_import/vector_file_converter.h"

#include <cstdio>

#include "Tessel/import/ai/ai_converter.h"
#include "Tessel/import/metafile/emf_converter.h"
#include "Tessel/import/metafile/wmf_converter.h"
#include "Tessel/import/svg/svg_converter.h"
#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/vector/vector_frame.h"

int CVectorFileConverter::Convert(const std::string& extension, const std::string& source, const std::string& target,
                                  int flags, std::string& reason, const CConversionStop* stop) {
    reason.clear();
    // Keeps the low eight bits for the metafile and Illustrator converters; the SVG converter gets
    // the whole flags value.
    const auto quality = static_cast<uint8_t>(flags);
    CVectorFailure failure;
    int result = -1;
    // The comparison is exact, so the extension must come in lower case with its dot: ".WMF" falls
    // through to the refusal at the end.
    if (extension == ".wmf") {
        result = ConvertWmfToSwf(source.c_str(), target.c_str(), quality, &failure, stop);
    } else if (extension == ".emf") {
        result = ConvertEmfToSwf(source.c_str(), target.c_str(), quality, &failure, stop);
    } else if (extension == ".svg") {
        std::vector<std::string> notes;
        result = ConvertSvgToSwf(source.c_str(), target.c_str(), flags, "800px", "600px", &failure, &notes, stop);
        // Notes are joined by line breaks and stay in the reason on success, so a reason that is
        // not empty does not by itself mean failure.
        for (const std::string& note : notes) reason += (reason.empty() ? "" : "\n") + note;
    } else if (extension == ".ai") {
        result = ConvertAiToSwf(source.c_str(), target.c_str(), quality, &failure, stop);
    } else {
        reason = "Only WMF, EMF, SVG and Illustrator drawings can be inserted.";
        return -1;
    }
    if (result >= 0) return result;
    // SVG notes may already stand in the reason, so it is cleared again here.
    if (failure.code == XmfError::Stopped) {
        reason.clear();
        std::remove(target.c_str());
    } else {
        reason = DescribeVectorFailure(failure);
    }
    return result;
}

IVectorConverter& GetVectorFileConverter() {
    static CVectorFileConverter converter;
    return converter;
}

std::string DescribeVectorFailure(const CVectorFailure& failure) {
    std::string text;
    switch (failure.code) {
    case XmfError::OpenSource: text = "The file cannot be opened."; break;
    case XmfError::CreateTarget: text = "The temporary movie cannot be created."; break;
    case XmfError::ReadSource: text = "The file is damaged or holds nothing that can be drawn."; break;
    case XmfError::WriteTarget: text = "The temporary movie cannot be written."; break;
    case XmfError::OutOfMemory: text = "There is not enough memory."; break;
    case SvgError::XmlSyntax: text = "The file is not well-formed XML."; break;
    case SvgError::BadValue: text = "An attribute or property has a value of the wrong syntax."; break;
    case SvgError::BadPathData: text = "A path has data of the wrong syntax."; break;
    default: text = "The drawing cannot be converted."; break;
    }
    if (!failure.detail.empty()) text += "\n" + failure.detail;
    return text;
}
