/*
 * Unpacks the bit fields that follow the start code of a Sorenson H.263 picture; they are not
 * byte-aligned, so most values are joined from two or three neighbouring bytes.
 */
#include "Tessel/model/video/flv_picture.h"

bool ParseFlvPictureHeader(const uint8_t* data, size_t length, uint16_t& width, uint16_t& height,
                           uint8_t& frameType) {
    if (!data || length <= 4) return false;
    if (data[0] != 0 || data[1] != 0 || !(data[2] & 0x80)) return false;
    int version = (data[2] >> 2) & 0x1F;
    if (version > 1) return false;
    // The three bits are the low two of data[3] and the top one of data[4]: with those at 01 and 0
    // the code is 2, which the table below turns into 352 x 288.
    int sizeCode = ((data[3] << 1) & 7) | (data[4] >> 7);
    switch (sizeCode) {
    case 0:
        if (length < 7) return false;
        width = uint16_t(((data[4] << 1) & 0xFF) | (data[5] >> 7));
        height = uint16_t(((data[5] << 1) & 0xFF) | (data[6] >> 7));
        frameType = (data[6] >> 5) & 3;
        return true;
    case 1:
        if (length < 9) return false;
        width = uint16_t((data[4] << 9) | ((data[5] << 1) & 0x1FF) | (data[6] >> 7));
        height = uint16_t((data[6] << 9) | ((data[7] << 1) & 0x1FF) | (data[8] >> 7));
        frameType = (data[8] >> 5) & 3;
        return true;
    case 7: return false;
    default: break;
    }
    static constexpr uint16_t kSizes[7][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    width = kSizes[sizeCode][0];
    height = kSizes[sizeCode][1];
    frameType = (data[4] >> 5) & 3;
    return true;
}
