#pragma once
// Windows metafiles (WMF), with or without the placeable header, into a
// one-frame SWF. A placeable header fixes the frame and the units per inch;
// without one the frame is the bounds of the shapes drawn.

#include <cstdint>
#include <span>
#include <string>

#include "Tessel/import/metafile/metafile_converter.h"

class CWmfConverter : public CMetafileConverter {
public:
    CWmfConverter(std::string sourcePath, std::string targetPath, uint8_t quality);
    void Convert() override;

    // The steps of Convert on bytes already read: ReadHeader throws code 2
    // for a short header or a wrong checksum, PlayRecords for parameters
    // reaching past the end of the file; FinishFrame fixes a frame that
    // depends on what was drawn.
    void ReadHeader(std::span<const uint8_t> file);
    void PlayRecords(std::span<const uint8_t> file);
    void FinishFrame();
    bool IsPlaceable() const { return m_placeable; }

private:
    class Params;
    void PlayRecord(uint16_t function, const Params& w);
    void OnPolygonOrLine(uint16_t function, const Params& w);
    void OnPolyPolygon(const Params& w);
    void OnCreateFont(const Params& w);
    void OnTextOut(const Params& w);
    void OnExtTextOut(const Params& w);
    void OnDrawText(const Params& w);
    // Text of count bytes with per-byte advances measured in the current font.
    void DrawMeasuredText(int32_t x, int32_t y, std::string_view bytes);
    void DrawText(int32_t x, int32_t y, std::string_view bytes, std::span<const int32_t> advances);
    void OnBitmap(uint16_t function, const Params& w);

    bool m_placeable = false;
    uint64_t m_recordsAt = 0;
};

// The front door: 0, or -2 (source), -3 (target), -1 (anything else);
// *failure says why when one is given. A set *stop ends the conversion early
// with code XmfError::Stopped and no target.
int ConvertWmfToSwf(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure = nullptr,
                    const CConversionStop* stop = nullptr);
