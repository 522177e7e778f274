#pragma once
// The resource cache: SWF files opened as folders of reusable items.
//
// Expanding an SWF file parses it on a worker thread and writes each shape,
// button, movie clip, image and sound it holds as an item file into one of
// the category folders "shapes", "buttons", "movieclips", "images" and
// "sounds" of a new extraction folder, a braced-GUID child of the cache
// folder. The index file "cache.db" in the cache folder remembers which SWF
// each extraction came from (by path and CRC-32), so that opening the same
// unchanged file again finds its folder at once. At most 99 files stay in
// the index after each clean-up, the least recently used going first.
//
// Use from the UI (one import at a time):
//     CResourceCache& cache = GetResourceCache();
//     cache.SetCachingEnabled(options.cacheSwfResources);
//     cache.SetProgressCallback([](int value) { ...; return !cancelled; });
//     cache.StartImport(swfPath);   // -1, progress 0..200, -2 reach the callback
//     ... after the callback saw -2:
//     std::string folder;
//     if (cache.FinishImport(folder)) { /* folder/shapes, folder/images, ... */ }
//     else message = cache.GetErrorText();
// The callback runs on the worker thread, or on the calling thread at once
// (-1, 200, -2) when the file is in the index; answering false stops the
// import, which then leaves no folder and no index entry behind.
//
// cache.db, all integers little-endian, strings a u32 byte count and the
// bytes: string "Cache"; u16 version 2; u32 entry count; per entry the key
// (the SWF path), the folder, u32 CRC-32 of the SWF, and u16 year, month,
// day, day of week, hour, minute, second, milliseconds of its last use
// (UTC); then u32 raw CRC register (start 0, no inversion) over every byte
// before it. Files above 32768 bytes or of 18 bytes or less are refused.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Tessel/core/signals/signals.h"

class CSignal;
class CSwfReader;

// A UTC date and time in the eight fields of the index.
struct CCacheTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    static CCacheTime Now();
    // Orders by date and time; the day of week is ignored.
    bool operator<(const CCacheTime& other) const;
};

struct CacheEntry {
    std::uint32_t checksum = 0;
    std::string folder;
    CCacheTime lastUsed;
};

// Keys are SWF paths as the caller spelled them, compared byte by byte.
using CacheIndex = std::map<std::string, CacheEntry>;

inline constexpr std::uint16_t kCacheIndexVersion = 2;
inline constexpr std::size_t kCacheIndexMaxBytes = 32768;
inline constexpr std::size_t kCacheIndexMaxEntries = 99;

// The bytes of cache.db for the entries, in key order.
std::vector<std::uint8_t> BuildCacheIndex(const CacheIndex& index);
// Reads cache.db bytes; false, with index empty and why set, for a file of
// the wrong size, a wrong checksum, magic or version, or entries that run
// past the data.
bool ParseCacheIndex(std::span<const std::uint8_t> bytes, CacheIndex& index, std::string* why = nullptr);

// True for a name of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
bool IsBracedGuidName(std::string_view name);
// A fresh GUID in its 38-character registry form with braces.
std::string NewBracedGuid();

// Deletes the folder and everything below it without following links (a
// link is removed, never what it points at); true when nothing is left at
// the path.
bool DeleteFolderTree(const std::string& path);

// One file-name component made of an element name: no separators, no NUL
// or control characters, never "." or "..", never empty, short enough for
// the extension and a " (n)" suffix.
std::string SafeItemName(std::string_view name);

// The five categories: element kind, folder name and item extension by the
// element's format.
struct ResourceCategory {
    std::uint16_t kind;
    const char* folder;
};
const std::vector<ResourceCategory>& GetResourceCategories();

// Progress values reported by an import.
inline constexpr int kImportStarted = -1;
inline constexpr int kImportEnded = -2;
inline constexpr int kImportCached = 200;

class CResourceCache : public CSignalListener {
public:
    using ProgressCallback = std::function<bool(int value)>;

    CResourceCache();
    ~CResourceCache() override;
    CResourceCache(const CResourceCache&) = delete;
    CResourceCache& operator=(const CResourceCache&) = delete;

    // Stores the cache folder and creates it with its missing parents;
    // false, after a warning naming the folder and the system's reason,
    // when that fails.
    bool CreateFolder(const std::string& folder);
    // Stores the folder without creating it.
    void SetFolderPath(const std::string& folder) { m_folder = folder; }
    const std::string& GetFolderPath() const { return m_folder; }
    std::string GetIndexPath() const;

    // The extraction folder of an SWF in the index whose file is unchanged;
    // marks it used now. A damaged index is deleted, and the extraction
    // folders it named are freed with it (not those this cache made during
    // the run).
    bool Lookup(const std::string& swfPath, std::string& folder);
    // Enters an extraction of the SWF into the index; an entry of the same
    // path stays as it is.
    void Add(const std::string& swfPath, const std::string& folder);
    // Drops entries whose SWF changed or vanished, whose folder is gone or
    // is no extraction folder of this cache, then the least recently used
    // until at most 99 remain; deletes the extraction folders of dropped
    // entries.
    void Prune(CacheIndex& index);

    void SetCachingEnabled(bool enabled) { m_cachingEnabled = enabled; }
    bool IsCachingEnabled() const { return m_cachingEnabled; }
    void SetProgressCallback(ProgressCallback callback);

    // Starts the import of the SWF (on the calling thread at once when it is
    // in the index, else on a worker); always true.
    bool StartImport(const std::string& swfPath);
    // Waits for the worker; the extraction folder when the import succeeded.
    bool FinishImport(std::string& folder);
    // Why the last import failed; empty when there is nothing to say.
    std::string GetErrorText() const;

    // The "ImportSWF" notification: hands the value to the callback and
    // turns its answer into the running reader's cancel flag.
    void OnSignal(std::intptr_t value) override;

    // The import itself, on the calling thread: parses the SWF into the
    // output folder's category folders and, with caching on, enters it into
    // the index. The signal (may be null) carries progress. False, with the
    // error text set and nothing left in the folder, on failure or cancel;
    // a movie cut short fails, its error saying where it ends.
    bool ImportSwf(const std::string& swfPath, const std::string& outputFolder, CSwfReader& reader,
                   CSignal* signal);

private:
    void ImportThreadProc();
    // Deletes an extraction folder of this cache; anything else is left.
    void DeleteExtraction(const std::string& folder);
    bool IsExtractionFolder(const std::string& folder) const;
    // Frees the extraction folders no entry names, keeping `keep` and the
    // folders this cache made during the run (an import with caching off
    // makes folders no index names, and a view may still show them).
    void FreeOrphans(const CacheIndex& index, const std::string& keep);
    void SetError(std::string text);

    std::string m_folder;
    std::thread m_thread;
    std::string m_swfPath;
    std::string m_outputFolder;
    mutable std::mutex m_errorMutex;
    std::string m_error;
    std::atomic<std::atomic<bool>*> m_cancel{nullptr};
    std::atomic<bool> m_success{true};
    std::atomic<bool> m_cachingEnabled{true};
    ProgressCallback m_callback;
    std::mutex m_madeMutex;
    std::set<std::string> m_madeHere;
};

// The program's single cache, created on first use with caching enabled.
CResourceCache& GetResourceCache();
