#pragma once
// Banner templates come as ZIP archives holding a document (".zva") and
// its pictures. New From Template takes the archive's first document out
// into a file of its own and opens that.
//
// Entry sizes come from the archive and are checked before anything is
// allocated; the entry's bytes must be exactly the size the archive states.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The largest document taken out of an archive.
inline constexpr std::uint64_t kMaxBannerEntrySize = std::uint64_t(256) << 20;

// The bytes of the first entry whose name ends with the extension (".zva";
// compared without regard to case). False with the reason in error when the
// archive cannot be read, holds no such entry, or the entry is damaged or
// larger than kMaxBannerEntrySize.
bool ReadFirstArchiveEntry(std::span<const std::uint8_t> archive, const std::string& extension,
                           std::vector<std::uint8_t>& out, std::string* error = nullptr);
bool ReadFirstArchiveEntry(const std::string& archivePath, const std::string& extension,
                           std::vector<std::uint8_t>& out, std::string* error = nullptr);
// Writes that entry into the file at target (which may exist: it is written
// over). False, with the target removed, when anything fails.
bool ExtractFirstArchiveEntry(const std::string& archivePath, const std::string& extension,
                              const std::string& target, std::string* error = nullptr);
