#pragma once
// SVG import: ConvertSvgToSwf turns an SVG or gzip-compressed SVG drawing
// into a one-frame SWF file (FWS, version 4, 12 frames a second) that the
// document's vector import reads like any other movie.
//
// CSvgConverter walks the element tree once in document order: every path
// and basic shape becomes a DefineShape with its PlaceObject2, every
// character of text a DefineFont, DefineFontInfo, DefineText2 and
// PlaceObject2, each placement at the next depth from 1. Gradients are found
// only among the direct children of defs elements met before the paint that
// names them. The text pen carries over from one text element to the next.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/import/svg/svg_elements.h"
#include "Tessel/import/svg/svg_reader.h"
#include "Tessel/import/vector/drawing_context.h"
#include "Tessel/import/vector/parse_string.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_stream.h"

class CSwfGradientFill;

// Converts source into target. Returns 0 on success, -2 when no XML parser
// could be had, -3 when the target cannot be created, -1 for every other
// failure (a bad drawing, a failed write). The default width and height
// (such as "800px" and "600px") are the drawing's size when its root gives
// none; quality is kept for the converters' shared signature and unused.
// *failure says why when one is given. *notes, when given, receives a
// sentence for every path that was drawn otherwise than the drawing says
// (a non-zero fill whose cut would pass its bound, kNonZeroCutCrossings
// crossings or kNonZeroCutPieces pieces, or its bound of work, is filled
// by the even-odd rule), naming the path by its id or number.
// A set *stop ends the conversion early with code XmfError::Stopped.
int ConvertSvgToSwf(const char* source, const char* target, int quality, const char* defaultWidth,
                    const char* defaultHeight, CVectorFailure* failure = nullptr,
                    std::vector<std::string>* notes = nullptr, const CConversionStop* stop = nullptr);

// Paint flags of a shape.
namespace SvgPaintFlags {
constexpr int Fill = 1;
constexpr int Stroke = 2;
}  // namespace SvgPaintFlags

class CSvgConverter {
public:
    // Draws a basic shape into the open path of the context in whole user
    // units; returns the shape's paint flags.
    using DrawCallback = int (*)(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);

    // A set *stop ends Convert with CXMFException(XmfError::Stopped): it is
    // looked at before each element and every few thousand steps of a
    // path's non-zero cut.
    CSvgConverter(const char* source, const char* target, const char* defaultWidth, const char* defaultHeight,
                  const CConversionStop* stop = nullptr);
    virtual ~CSvgConverter();
    CSvgConverter(const CSvgConverter&) = delete;
    CSvgConverter& operator=(const CSvgConverter&) = delete;

    // Loads, converts and writes; every failure throws (CSVGException, or
    // CXMFException 1 and 3 from writing the target).
    virtual void Convert();

    void ConvertChildren(const CSvgElement& element);
    void CollectGradients(const CSvgElement& defs);
    // Appends a DefineShape and a PlaceObject2, or nothing when the path
    // gives no edge or no style.
    void ConvertPath(const CSvgPath& path, int paintFlags);
    void ConvertGdiShape(const CSvgElement& element, DrawCallback draw);
    void ConvertText(const CSvgText& text);
    void ConvertTextSpan(const CSvgTextRun& run);
    // Writes the four tags of one character (UTF-8 bytes) at the pen and
    // returns its advance in twips.
    int ConvertGlyphs(const std::string& character, double penX, double penY, const CSvgStyle& style, double angle,
                      const CDoubleMatrix& transform);
    LogFont MakeLogFont(const CSvgStyle& style) const;

    // alpha: the records' alpha byte for a DefineShape3, or -1 for RGB records.
    std::unique_ptr<CSwfGradientFill> BuildLinearGradientFill(const CSvgGradient& gradient, double minX, double minY,
                                                              double maxX, double maxY, int alpha = -1) const;
    std::unique_ptr<CSwfGradientFill> BuildRadialGradientFill(const CSvgGradient& gradient, double minX, double minY,
                                                              double maxX, double maxY, int alpha = -1) const;

    const CTwipsRect& GetFrame() const { return m_frame; }
    // The sentences of the paths drawn otherwise than the drawing says, in order.
    const std::vector<std::string>& GetNotes() const { return m_notes; }
    CSvgReader& GetReader() { return m_document; }

private:
    uint16_t TakeDepth();
    void PlaceCharacter(uint16_t characterId, const CDoubleMatrix& matrix);
    double RootWidth() const;
    double RootHeight() const;

    const CConversionStop* m_stop;
    CParseString m_source;
    CParseString m_target;
    CSvgReader m_document;
    uint16_t m_nextDepth = 1;
    CSwfStream m_tags;
    const CSvgRoot* m_root = nullptr;
    CTwipsRect m_frame;
    double m_penX = 0.0, m_penY = 0.0;
    std::deque<double> m_xQueue, m_yQueue, m_dxQueue, m_dyQueue, m_rotateQueue;
    std::map<std::string, const CSvgGradient*> m_linearGradients;
    std::map<std::string, const CSvgGradient*> m_radialGradients;
    CDrawingContext m_dc;
    int m_pathNumber = 0;
    std::vector<std::string> m_notes;
};

// The draw callbacks of the basic shapes.
int DrawSvgRect(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);
int DrawSvgCircle(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);
int DrawSvgEllipse(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);
int DrawSvgLine(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);
int DrawSvgPolyline(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);
int DrawSvgPolygon(const CSvgRoot& root, CDrawingContext& dc, const CSvgElement& element);
