/*
 * Packs named texts into a ZIP archive held in memory, keeping their order, and returns its bytes.
 */
#pragma once
// ZIP archives written through libzip for the tests.

#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zip_test {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of the named entries, deflated.
inline std::vector<std::uint8_t> MakeZip(const Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the buffer; this extra one keeps it readable
    // afterwards.
    zip_source_keep(buffer);
    for (const auto& [name, text] : entries) {
        // The text is not copied and is read only in zip_close, so the entries must live until
        // then.
        zip_source_t* data = zip_source_buffer(archive, text.data(), text.size(), 0);
        zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    std::vector<std::uint8_t> out;
    zip_stat_t stat;
    // If either call fails, the result stays empty.
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        out.resize(static_cast<std::size_t>(stat.size));
        zip_source_read(buffer, out.data(), out.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

}  // namespace zip_test
