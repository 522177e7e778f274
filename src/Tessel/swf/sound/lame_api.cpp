#include "Tessel/swf/sound/lame_api.h"

#include <lame/lame.h>

namespace {

lame_t Encoder(LameHandle handle) { return static_cast<lame_t>(handle); }

// LAME's own messages go to stderr by default; a library must stay quiet.
void Quiet(const char*, va_list) {}

}  // namespace

LameHandle LameInit() {
    lame_t gf = lame_init();
    if (gf == nullptr) return nullptr;
    lame_set_errorf(gf, Quiet);
    lame_set_debugf(gf, Quiet);
    lame_set_msgf(gf, Quiet);
    lame_set_VBR(gf, vbr_off);
    // The information frame is meant for files rewritten after encoding; in a
    // stream it would be a silent frame with the wrong duration.
    lame_set_bWriteVbrTag(gf, 0);
    return gf;
}

void LameSetInSamplerate(LameHandle handle, int hz) {
    if (handle) lame_set_in_samplerate(Encoder(handle), hz);
}

void LameSetOutSamplerate(LameHandle handle, int hz) {
    if (handle) lame_set_out_samplerate(Encoder(handle), hz);
}

void LameSetMode(LameHandle handle, int mode) {
    if (!handle) return;
    // Input stays two channels: a mono stream is the mix of both buffers,
    // which callers with one channel pass twice.
    lame_set_mode(Encoder(handle), mode == kLameModeMono ? MONO : static_cast<MPEG_mode>(mode));
}

void LameSetBRate(LameHandle handle, int kbps) {
    if (handle) lame_set_brate(Encoder(handle), kbps);
}

int LameInitParams(LameHandle handle) { return handle ? lame_init_params(Encoder(handle)) : -1; }

int LameEncodeBuffer(LameHandle handle, const int16_t* left, const int16_t* right, int samples, uint8_t* out,
                     int outSize) {
    if (!handle || samples < 0 || !out || outSize < 0) return -1;
    if (samples == 0) return 0;
    return lame_encode_buffer(Encoder(handle), left, right, samples, out, outSize);
}

int LameEncodeFlush(LameHandle handle, uint8_t* out, int outSize) {
    if (!handle || !out || outSize < 0) return -1;
    return lame_encode_flush_nogap(Encoder(handle), out, outSize);
}

void LameClose(LameHandle handle) {
    if (handle) lame_close(Encoder(handle));
}
