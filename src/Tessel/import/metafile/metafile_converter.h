#pragma once
// What the EMF and WMF converters share: the replay state, the drawing
// brackets around drawing calls, and the output of recorded paths as SWF
// shapes, of text as DefineFont/DefineText2 with outline glyphs, and of
// bitmaps as JPEG-filled rectangles, each placed at the next depth of the
// one frame.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/import/metafile/metafile_state.h"
#include "Tessel/import/vector/drawing_context.h"
#include "Tessel/import/vector/jpeg_keeper.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_stream.h"

class CSwfCharacterTag;

// The height a font object keeps for a recorded height h (logical units):
// |ScaleLengthX(h)| / 20, truncated, so that text drawn with it is 20 times
// that many twips high, whatever the face.
int32_t MetafileFontHeight(const CMetafileMapping& mapping, int32_t h);

// The points of one drawing call.
class CMetafilePoints {
public:
    void Clear() { m_points.clear(); }
    // count pairs of little-endian int32 or int16 (sign-extended).
    void AddPoints(const uint8_t* data, uint32_t count);
    void AddPoints16(const uint8_t* data, uint32_t count);
    void Add(PathPoint p) { m_points.push_back(p); }
    // Appends the first point when the last differs from it.
    void ClosePolygon();
    size_t GetCount() const { return m_points.size(); }
    const PathPoint& GetPoint(size_t i) const { return m_points[i]; }
    std::span<const PathPoint> ToArray() const { return m_points; }
    std::span<PathPoint> Mutable() { return m_points; }

private:
    std::vector<PathPoint> m_points;
};

class CMetafileConverter {
public:
    virtual ~CMetafileConverter();
    // The whole conversion; every failure is a CXMFException.
    virtual void Convert() = 0;

    CMetafileState& State() { return m_state; }
    const CTwipsRect& GetFrame() const { return m_frame; }
    // Depth of the next placement; a frame holds at most 65535.
    uint32_t GetNextDepth() const { return m_nextDepth; }
    // A set *stop ends Convert between records with code XmfError::Stopped,
    // before the target is written; the stop outlives the conversion.
    void SetStop(const CConversionStop* stop) { m_stop = stop; }

protected:
    // zeroWidthPenStrokes: a pen of width 0 strokes (WMF) or does not (EMF).
    CMetafileConverter(std::string sourcePath, std::string targetPath, uint8_t quality, bool zeroWidthPenStrokes);

    // The source file's bytes; code 0 when it cannot be opened or read.
    std::vector<uint8_t> ReadSource() const;
    // The movie with the frame rectangle (codes 1 and 3 on failure).
    void WriteTarget();

    void BeginDrawing();
    void EndDrawing(bool stroke, bool fill);
    void EmitPathShape(bool stroke, bool fill);

    // One text output: the characters, the logical advance of each
    // (missing ones count 0), the logical width of the opaque cell (mapped
    // like the advances).
    void DrawTextRun(int32_t x, int32_t y, std::u16string_view text, std::span<const int32_t> advances,
                     int64_t opaqueWidth);
    // A bitmap at offset in the record into the logical rectangle;
    // cxSrc and cySrc of 0 take the bitmap's own size.
    void DrawBitmap(int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest, std::span<const uint8_t> record,
                    uint64_t bitmapOffset, int32_t cxSrc, int32_t cySrc);
    // The current font with another height and width 0, on the text context.
    void SelectTextFont(int32_t height);
    // Polygons one after another, each closed by repeating its first point,
    // drawn as a move and lines in one bracket (stroke and fill).
    void DrawPolyPolygon(const CMetafilePoints& points, std::span<const uint32_t> counts);

    CMetafileState m_state;
    std::string m_sourcePath, m_targetPath;
    std::vector<uint8_t> m_brackets;
    CTwipsRect m_frame;
    uint32_t m_nextDepth = 1;
    CSwfStream m_tags;
    uint8_t m_quality;
    // The text context: glyphs and extents, apart from the file's own path.
    CDrawingContext m_textDC;
    const CConversionStop* m_stop = nullptr;

private:
    void Place(uint16_t characterId, int32_t x, int32_t y, bool translate);
    bool HasDepthLeft() const { return m_nextDepth <= 0xFFFF; }

    bool m_zeroWidthPenStrokes;
    CJpegBufferKeeper m_jpegs;
};

// A front door: converts with a converter of the type and gives 0, or -2
// (source), -3 (target), -1 (anything else, a stop among them).
template <typename Converter>
int ConvertMetafile(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure,
                    const CConversionStop* stop) {
    return RunVectorConversion(
        [&] {
            ThrowIfStopped(stop);
            Converter converter(sourcePath ? sourcePath : "", targetPath ? targetPath : "", quality);
            converter.SetStop(stop);
            converter.Convert();
        },
        failure);
}
