/*
 * Finds the first entry with a given extension in a ZIP archive and returns its bytes or writes
 * them to a file. The archive comes from memory or from a path; both ways open it read-only with
 * libzip's consistency checks and then share ReadEntry. Failures come back as false with a text
 * for the caller, and the output vector changes only on success.
 */
#include "Tessel/model/insert/banner_archive.h"

#include <zip.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace {

struct ZipCloser {
    // Discarding frees the archive without writing anything back, which suits one opened only for
    // reading.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The casts to unsigned char are needed because tolower is undefined for negative values, which
// bytes above 127 can be in a plain char. An empty suffix matches every name.
bool EndsWithNoCase(const char* name, const std::string& suffix) {
    const std::string text(name);
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// The first name that matches decides the result: if that entry is too large or damaged, the
// search ends with an error and later matches are not tried. Entries that cannot be examined are
// skipped.
bool ReadEntry(zip_t* archive, const std::string& extension, std::vector<std::uint8_t>& out, std::string& error) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) continue;
        if (!(stat.valid & ZIP_STAT_NAME) || !stat.name || !EndsWithNoCase(stat.name, extension)) continue;
        // Checked before the buffer is allocated from the stated size. An entry of exactly the
        // limit still passes.
        if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > kMaxBannerEntrySize) {
            error = "the document in the archive is too large";
            return false;
        }
        ZipFilePtr file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
        if (!file) {
            error = std::string("cannot open the document in the archive: ") + zip_strerror(archive);
            return false;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
        std::size_t filled = 0;
        // zip_fread may deliver less than asked for, so it is repeated; 0 means the end and a
        // negative value an error.
        while (filled < bytes.size()) {
            const zip_int64_t got = zip_fread(file.get(), bytes.data() + filled, bytes.size() - filled);
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        // The archive's stated size must be the whole entry: no more, no less.
        std::uint8_t extra = 0;
        // The extra read must return 0: 1 means data beyond the stated size and -1 an error, such
        // as the checksum mismatch libzip reports at the end of the data. An empty entry passes
        // with no bytes.
        if (filled != bytes.size() || zip_fread(file.get(), &extra, 1) != 0) {
            error = "the document in the archive is damaged";
            return false;
        }
        out = std::move(bytes);
        return true;
    }
    error = "the archive holds no " + extension + " file";
    return false;
}

}  // namespace

bool ReadFirstArchiveEntry(std::span<const std::uint8_t> archive, const std::string& extension,
                           std::vector<std::uint8_t>& out, std::string* error) {
    std::string ignored;
    // Binding to a local string when the caller wants no text saves a null test at each failure.
    std::string& reason = error ? *error : ignored;
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 tells libzip not to free the buffer. It is not copied either, so the caller's bytes
    // must stay in place until the archive is closed on return.
    zip_source_t* source = zip_source_buffer_create(archive.empty() ? nullptr : archive.data(), archive.size(), 0,
                                                    &zipError);
    if (!source) {
        reason = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return false;
    }
    ZipPtr zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError));
    if (!zip) {
        reason = std::string("not a readable archive: ") + zip_error_strerror(&zipError);
        // The archive takes over the source only when the open succeeds; after a failure it must
        // be freed here. The text is copied out first, as it belongs to the error object.
        zip_source_free(source);
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);
    return ReadEntry(zip.get(), extension, out, reason);
}

bool ReadFirstArchiveEntry(const std::string& archivePath, const std::string& extension,
                           std::vector<std::uint8_t>& out, std::string* error) {
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    int code = 0;
    ZipPtr zip(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) {
        // zip_open reports only a number, so an error object is built from it to get the text.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        reason = std::string("not a readable archive: ") + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return false;
    }
    return ReadEntry(zip.get(), extension, out, reason);
}

// The entry is read completely before the target is opened. Any failure removes the target, so a
// file that stood there before is lost as well.
bool ExtractFirstArchiveEntry(const std::string& archivePath, const std::string& extension,
                              const std::string& target, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFirstArchiveEntry(archivePath, extension, bytes, error)) {
        std::remove(target.c_str());
        return false;
    }
    std::FILE* file = std::fopen(target.c_str(), "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
        if (error) *error = "cannot write " + target;
        std::remove(target.c_str());
    }
    return written;
}
