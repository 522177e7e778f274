#pragma once
// What an element file (the library file of a shape, button or movie clip)
// carries beside its object: a description (stream "Desc": u32 byte count
// and that many narrow characters) and the placed instance's transform
// (stream "Trans": u16 version 1, a matrix object and a colour-transform
// object of the object model). Also the CLSID helpers of effect-settings
// files.

#include <cstdint>
#include <string>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "platform/storage/storage.h"

class CElementFileInfo {
public:
    static constexpr std::uint32_t kDescription = 1;
    static constexpr std::uint32_t kTransform = 2;
    static constexpr std::uint16_t kTransformVersion = 1;
    // The longest description read back.
    static constexpr std::uint32_t kMaxDescription = 1024;

    // Writes the parts the flags name; the first failure is returned, a
    // short write is E_FAIL.
    HRESULT Save(IStorage* storage) const;
    // Reads the parts the flags name. The description is read up to 1024
    // bytes; a missing or short one is remembered and returned unless the
    // transform fails first. Without the transform flag the answer is the
    // description's.
    HRESULT Load(IStorage* storage);

    std::uint32_t flags = 0;
    std::string description;
    CMatrix matrix;
    CCxform cxform;
};

// The 16 bytes of the CLSID through the stream's Write; S_OK exactly when 16
// bytes were written, else E_FAIL.
HRESULT WriteClsidToStream(IStream* stream, const CLSID& clsid);
// S_OK exactly when 16 bytes were read, else E_FAIL.
HRESULT ReadClsidFromStream(IStream* stream, CLSID* clsid);
