// MP3 measuring, frame search and decoding of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/sound_stream.h"

// Runs the tag, header and frame-search parsers on the raw input, then streams from the same bytes
// if the header parse succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GetId3v2Size(data, size);
    Mp3Info info;
    bool ok = GetMp3Info(data, size, info);
    size_t offset = 0;
    int index = 0;
    uint32_t start = 0;
    // A found frame must leave room for four header bytes: with size 10, offset 6 passes and 7
    // traps.
    if (FindMp3Frame(data, size, 3000, offset, index, start) && offset + 4 > size) __builtin_trap();
    if (!ok) return 0;
    SoundStreamSource source;
    source.soundFormat = 1;
    source.soundData = data;
    source.soundDataLength = size;
    source.sampleCount = info.samples < 50000 ? info.samples : 50000;
    source.is16Bit = true;
    source.isStereo = info.stereo;
    source.rateCode = info.rateCode;
    CSoundStream stream(0, source, 0, 44100, 1, 4096, 1);
    // Two values per requested sample, enough for stereo.
    std::vector<int16_t> buffer(2 * 2000);
    stream.ReadSamples(buffer.data(), 0, 2000);
    stream.ReadSamples(buffer.data(), 9000, 2000);
    return 0;
}
