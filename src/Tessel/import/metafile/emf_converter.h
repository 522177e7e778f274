#pragma once
// Enhanced metafiles (EMF) into a one-frame SWF: the header sets the frame
// and the device scale, then the records are played on the replay state.
// Clipping, raster operations, regions, gradients and EMF+ comments are not
// converted.

#include <cstdint>
#include <span>
#include <string>

#include "Tessel/import/metafile/metafile_converter.h"

class CEmfConverter : public CMetafileConverter {
public:
    CEmfConverter(std::string sourcePath, std::string targetPath, uint8_t quality);
    void Convert() override;

    // The steps of Convert on bytes already read (for tests and fuzzing):
    // ReadHeader throws code 2 for a file that is no EMF; PlayRecords
    // throws code 2 for a record reaching past the end of the file.
    void ReadHeader(std::span<const uint8_t> file);
    void PlayRecords(std::span<const uint8_t> file);

private:
    void PlayRecord(uint32_t type, std::span<const uint8_t> record);
    void OnPoints(uint32_t type, std::span<const uint8_t> record, bool wide);
    void OnPolyPoly(uint32_t type, std::span<const uint8_t> record, bool wide);
    void OnPolyDraw(std::span<const uint8_t> record, bool wide);
    void OnCreateFont(std::span<const uint8_t> record);
    void OnText(std::span<const uint8_t> record, uint64_t at, bool wide);
    void OnPolyText(std::span<const uint8_t> record, bool wide);
    // Clamps the 16-bit points into the header bounds; false when none was inside.
    bool ClampPolygonToBounds(std::span<PathPoint> points) const;

    int32_t m_bounds[4] = {0, 0, 0, 0};  // left, top, right, bottom
    uint32_t m_headerSize = 0;
};

// The front door: 0, or -2 (source), -3 (target), -1 (anything else);
// *failure says why when one is given. A set *stop ends the conversion early
// with code XmfError::Stopped and no target.
int ConvertEmfToSwf(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure = nullptr,
                    const CConversionStop* stop = nullptr);
