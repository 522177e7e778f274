// WAV parsing and PCM streaming of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tessel/swf/sound/sound_stream.h"
#include "Tessel/swf/sound/wav_data.h"

// Parses a WAV header, looks up the data position of the middle sample frame, then streams the
// sound with two loops. Input the parser rejects ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WavInfo info;
    size_t offset = 0;
    if (!ParseWavData(data, size, info, offset)) return 0;
    size_t at = 0, left = 0;
    GetWavDataAt(data, size, info.sampleFrames / 2, at, left);
    // Zero bytes left means no position to check; otherwise the range must lie between the data
    // start and the input's end.
    if (left > 0 && (at < offset || at + left > size)) __builtin_trap();
    SoundStreamSource source;
    source.soundFormat = 2;
    source.soundData = data;
    source.soundDataLength = size;
    source.sampleCount = info.sampleFrames < 20000 ? info.sampleFrames : 20000;
    source.is16Bit = info.is16Bit;
    source.isStereo = info.channelsMinusOne == 1;
    source.rateCode = info.rateCode;
    source.loops = 2;
    CSoundStream stream(0, source, 100, 22050, 1, 4096, 1);
    std::vector<int16_t> buffer(2 * 3000);
    stream.ReadSamples(buffer.data(), 0, 3000);
    // Starts inside the first read's range, so the stream must step back.
    stream.ReadSamples(buffer.data(), 2500, 3000);
    return 0;
}
