#pragma once
// The stock resources this program ships under "Resource/Default": buttons
// ("Buttons", button library files), shapes ("Shapes", shape library files),
// pictures ("Images", PNG and BMP), backgrounds of the default movie size
// ("Backgrounds", in folders by theme) and short sounds ("Misc/Sounds", WAV).
// Every one is made here: the buttons and shapes through the object model
// and the element-file writer, the pictures with the PNG writer and the
// sounds sample by sample.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TesselCom/tesselcom.h"

// The files of the stock folder, relative to it with '/' separators, in
// the order they are written.
std::vector<std::string> StockResourceFiles();

// A short sound: 16-bit mono PCM samples at kStockSoundRate.
inline constexpr int kStockSoundRate = 22050;
std::vector<std::int16_t> MakeStockSound(const std::string& name);
// A WAV file of 16-bit mono PCM samples.
std::vector<std::uint8_t> WavFileBytes(const std::vector<std::int16_t>& samples, int rate);

// Writes every stock resource into folder (the "Default" folder; created
// when missing). The object model must be reachable through the registry.
// S_OK or the first failure.
HRESULT WriteStockResources(const std::filesystem::path& folder);
