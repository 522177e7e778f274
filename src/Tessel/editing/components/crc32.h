#pragma once
// CRC-32 of IEEE 802.3 (the checksum of zlib and ZIP files), as the
// resource cache keeps it.

#include <cstddef>
#include <cstdint>
#include <filesystem>

// crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8): the raw register, without
// inversion before or after.
void Crc32UpdateByte(std::uint8_t byte, std::uint32_t& crc);
// The raw register over the bytes, in order; the caller chooses the start
// value and any final step.
void Crc32Update(const std::uint8_t* data, std::size_t length, std::uint32_t& crc);
// The standard CRC-32 of the file's contents (0 for an empty file). Returns
// 0, or the system's error code when the file cannot be opened or read (crc
// is then 0 for a file that could not be opened).
int FileCrc32(const std::filesystem::path& path, std::uint32_t& crc);
