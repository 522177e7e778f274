#pragma once
// The sound rate codes of documents and SWF sound records: 0 5512 Hz,
// 1 11025, 2 22050, 3 44100; codes 4 to 255 stand for that many kHz.

#include <cstdint>

// 0 -> 5512, 1 -> 11025, 2 -> 22050, 3 -> 44100, other -> code x 1000.
int SoundRateToHz(int code);
// 5512/5513 -> 0, 11024/11025 -> 1, 22048/22050 -> 2, 44100 -> 3, otherwise
// hz / 1000 when that is 4..255, else 255.
int HzToRateCode(int hz);
