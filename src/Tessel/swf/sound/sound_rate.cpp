/*
 * Maps sound rate codes to Hz and back; the reverse mapping accepts neighbouring values such as
 * 5513 and gives 255 for rates without a code.
 */
#include "Tessel/swf/sound/sound_rate.h"

int SoundRateToHz(int code) {
    switch (code) {
    case 0: return 5512;
    case 1: return 11025;
    case 2: return 22050;
    case 3: return 44100;
    default: return code * 1000;
    }
}

int HzToRateCode(int hz) {
    switch (hz) {
    case 5512:
    case 5513: return 0;
    case 11024:
    case 11025: return 1;
    case 22048:
    case 22050: return 2;
    case 44100: return 3;
    default: break;
    }
    int khz = hz / 1000;
    return khz >= 4 && khz <= 255 ? khz : 255;
}
