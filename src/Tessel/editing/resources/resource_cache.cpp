#include "Tessel/editing/resources/resource_cache.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editing/components/crc32.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "platform/com/runtime.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kStringImportFailed = 349;
constexpr unsigned kStringCreateFolderFailed = 350;
constexpr unsigned kStringComFailed = 386;
constexpr const char* kUserCanceled = "User canceled.";
constexpr const char* kSignalName = "ImportSWF";
constexpr const char* kIndexName = "cache.db";
// Bytes of an empty index: magic, version, count and checksum.
constexpr std::size_t kIndexMinBytes = 19;
constexpr int kOpenAttempts = 5;
// Element names longer than this are cut (at a character boundary), which
// leaves room for " (n)" and the extension within the 255 bytes of a name.
constexpr std::size_t kMaxItemNameBytes = 200;

// Holds COM for the calling thread while it lives.
class CComInitScope {
public:
    CComInitScope() : m_result(CoInitialize(nullptr)) {}
    ~CComInitScope() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    CComInitScope(const CComInitScope&) = delete;
    CComInitScope& operator=(const CComInitScope&) = delete;
    HRESULT GetResult() const { return m_result; }

private:
    HRESULT m_result;
};

// Bounds-checked little-endian reads over the index bytes.
class CIndexReader {
public:
    explicit CIndexReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool U16(std::uint16_t& value) {
        if (m_bytes.size() - m_at < 2) return false;
        value = std::uint16_t(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return true;
    }
    bool U32(std::uint32_t& value) {
        if (m_bytes.size() - m_at < 4) return false;
        value = std::uint32_t(m_bytes[m_at]) | std::uint32_t(m_bytes[m_at + 1]) << 8 |
                std::uint32_t(m_bytes[m_at + 2]) << 16 | std::uint32_t(m_bytes[m_at + 3]) << 24;
        m_at += 4;
        return true;
    }
    bool String(std::string& text) {
        std::uint32_t length = 0;
        if (!U32(length) || m_bytes.size() - m_at < length) return false;
        text.assign(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// The index file, open and locked against the other side of the cache.
class CIndexFile {
public:
    ~CIndexFile() { Close(); }
    // Up to five attempts: a missing file is created by the next one, a
    // file held by someone else is tried again.
    bool Open(const std::string& path) {
        bool create = false;
        for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
            const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
            const int fd = ::open(path.c_str(), flags, 0644);
            if (fd < 0) {
                if (errno == ENOENT) {
                    create = true;
                    continue;
                }
                if (errno == EACCES || errno == EINTR) continue;
                return false;
            }
            struct stat status {};
            if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
                ::close(fd);
                return false;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                if (errno == EWOULDBLOCK || errno == EINTR) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                return false;
            }
            m_fd = fd;
            return true;
        }
        return false;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // True when the file holds any bytes (a file just created holds none).
    bool HasBytes() const {
        struct stat status {};
        return ::fstat(m_fd, &status) == 0 && status.st_size > 0;
    }
    // The whole file, when its length is within the index's limits.
    bool Load(CacheIndex& index) {
        index.clear();
        struct stat status {};
        if (::fstat(m_fd, &status) != 0) return false;
        if (status.st_size > off_t(kCacheIndexMaxBytes) || status.st_size < off_t(kIndexMinBytes)) return false;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(m_fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += std::size_t(got);
        }
        return ParseCacheIndex(bytes, index);
    }
    bool Save(const CacheIndex& index) {
        if (::ftruncate(m_fd, 0) != 0) return false;
        const std::vector<std::uint8_t> bytes = BuildCacheIndex(index);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += std::size_t(put);
        }
        return true;
    }

private:
    int m_fd = -1;
};

bool IsCutByte(unsigned char c) { return (c & 0xC0) == 0x80; }

const char* ItemExtension(const CElement* element) {
    switch (element->typeCode) {
    case ElementType::kShape: return "zvs";
    case ElementType::kButton: return "zvb";
    case ElementType::kMovieClip: return "zvm";
    case ElementType::kImage: {
        const auto* image = static_cast<const CImageElement*>(element);
        switch (image->format) {
        case CImageElement::kFormatJpeg: return "jpg";
        case CImageElement::kFormatPng: return "png";
        case CImageElement::kFormatBmp: return "bmp";
        default: return "unk";
        }
    }
    case ElementType::kSound: {
        const auto* sound = static_cast<const CSoundElement*>(element);
        switch (sound->soundFormat) {
        case kSoundMp3: return "mp3";
        case kSoundWav: return "wav";
        default: return "unk";
        }
    }
    default: return "unk";
    }
}

// The bytes of an item: the encoded data of an image or sound, the
// compound file of a shape, button or movie clip (made in memory). The
// conversion map is shared by the items of one import, so that a symbol
// placed by many clips is converted once.
bool ItemBytes(CElement* element, std::vector<std::uint8_t>& bytes) {
    switch (element->typeCode) {
    case ElementType::kImage: {
        const auto* image = static_cast<const CImageElement*>(element);
        if (!image->GetData() || image->dataLength <= 0) return false;
        bytes.assign(image->GetData(), image->GetData() + image->dataLength);
        return true;
    }
    case ElementType::kSound: {
        const auto* sound = static_cast<const CSoundElement*>(element);
        if (!sound->GetSoundData() || sound->GetSoundDataLength() <= 0) return false;
        bytes.assign(sound->GetSoundData(), sound->GetSoundData() + sound->GetSoundDataLength());
        return true;
    }
    default: {
        ComPtr<ITSL_Object> object;
        if (FAILED(ElementToCom(element, object.Receive())) || !object) return false;
        CElementFileInfo info;
        info.flags = 0;
        return SUCCEEDED(WriteObjectFileBytes(object.Get(), info, bytes)) && !bytes.empty();
    }
    }
}

// Writes the item files of one import. Creating a file costs the file
// system more than making the bytes of a small item, so the files are
// written on helper threads while the caller makes the next items' bytes,
// and by the caller too once it has made them all.
// Names are chosen by the caller's thread in item order: an item is
// "name.ext", else "name (2).ext", "name (3).ext" and on, the same on every
// run, and never over an existing entry (each file is created exclusively,
// without following a link, in a folder held open from its creation).
class CItemWriter {
public:
    // Without a helper thread (none could start) the caller writes.
    explicit CItemWriter(unsigned threads) {
        try {
            for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    // Drops what is still queued (a cancelled import) and waits for the
    // files being written.
    ~CItemWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
        for (const Folder& folder : m_folders)
            if (folder.fd >= 0) ::close(folder.fd);
    }
    CItemWriter(const CItemWriter&) = delete;
    CItemWriter& operator=(const CItemWriter&) = delete;

    // Makes the folder (one level) and holds it open; -1 when it cannot be
    // made or is no folder of its own.
    int AddFolder(const fs::path& path) {
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return -1;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        std::lock_guard lock(m_mutex);
        m_folders.push_back({fd, {}});
        return static_cast<int>(m_folders.size()) - 1;
    }

    // Queues the item; waits while too many bytes are queued already.
    void Write(int folder, const std::string& name, const char* extension, std::vector<std::uint8_t> bytes) {
        if (m_threads.empty()) {
            Job job{folder, m_folders[std::size_t(folder)].fd, name, extension, 1, {}, std::move(bytes)};
            Reserve(job);
            WriteJob(job);
            return;
        }
        std::vector<std::vector<std::uint8_t>> spent;
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_queuedBytes < kMaxQueuedBytes || m_queue.empty(); });
        Job job{folder, m_folders[std::size_t(folder)].fd, name, extension, 1, {}, std::move(bytes)};
        Reserve(job);
        m_queuedBytes += job.bytes.size();
        m_queue.push_back(std::move(job));
        spent.swap(m_spent);
        const bool sleeping = m_sleeping > 0;
        lock.unlock();
        if (sleeping) m_wake.notify_one();
        // The written buffers are freed here, by the thread that made them.
    }

    // Waits until every queued item is written.
    void Finish() {
        std::unique_lock lock(m_mutex);
        // The caller has nothing else to do: it writes queued items too.
        while (!m_queue.empty()) {
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= job.bytes.size();
            lock.unlock();
            WriteJob(job);
            lock.lock();
        }
        m_idle.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
    }

private:
    static constexpr std::size_t kMaxQueuedBytes = std::size_t(32) << 20;
    struct Folder {
        int fd;
        std::set<std::string> names;
    };
    struct Job {
        int folder;
        int dir;
        std::string name;
        const char* extension;
        int number;
        std::string file;
        std::vector<std::uint8_t> bytes;
    };

    // Takes the job's first free name in its folder (under the lock).
    void Reserve(Job& job) {
        std::set<std::string>& names = m_folders[std::size_t(job.folder)].names;
        for (;; ++job.number) {
            job.file = job.number == 1 ? job.name : job.name + " (" + std::to_string(job.number) + ")";
            job.file += ".";
            job.file += job.extension;
            if (names.insert(job.file).second) return;
        }
    }

    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_sleeping;
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            --m_sleeping;
            if (m_queue.empty()) return;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= job.bytes.size();
            ++m_busy;
            lock.unlock();
            m_room.notify_one();
            WriteJob(job);
            lock.lock();
            m_spent.push_back(std::move(job.bytes));
            --m_busy;
            if (m_queue.empty() && m_busy == 0) m_idle.notify_all();
        }
    }

    // A failed item is skipped; a failed write leaves no partial file.
    void WriteJob(Job& job) {
        const int dir = job.dir;
        for (;;) {
            const int fd = ::openat(dir, job.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0) {
                WriteAll(fd, dir, job.file, job.bytes);
                return;
            }
            // Only an entry that was there before the import: the next
            // free name.
            if (errno != EEXIST) return;
            std::lock_guard lock(m_mutex);
            ++job.number;
            Reserve(job);
        }
    }

    static void WriteAll(int fd, int dir, const std::string& file, const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        bool ok = true;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += std::size_t(put);
        }
        if (::close(fd) != 0) ok = false;
        if (!ok) ::unlinkat(dir, file.c_str(), 0);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_room, m_idle;
    std::deque<Job> m_queue;
    // Written items' bytes, left for the caller's thread to free.
    std::vector<std::vector<std::uint8_t>> m_spent;
    std::size_t m_queuedBytes = 0;
    int m_busy = 0;
    int m_sleeping = 0;
    bool m_stop = false;
    // Held open until the writer goes; only the caller's thread adds.
    std::deque<Folder> m_folders;
    std::vector<std::thread> m_threads;
};

// Helper threads for the item files: enough to overlap the file system's
// work with the making of the bytes, few enough to leave the machine to
// the user. Counted from the cores this process may run on: writers beyond
// them wait for a core, spin on the folder's lock that file creation takes,
// and starve the thread making the bytes.
unsigned ItemWriterThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::clamp(cores / 2, 1u, 3u);
}

}  // namespace

// ---------------------------------------------------------------- index

CCacheTime CCacheTime::Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    CCacheTime time;
    time.year = std::uint16_t(utc.tm_year + 1900);
    time.month = std::uint16_t(utc.tm_mon + 1);
    time.dayOfWeek = std::uint16_t(utc.tm_wday);
    time.day = std::uint16_t(utc.tm_mday);
    time.hour = std::uint16_t(utc.tm_hour);
    time.minute = std::uint16_t(utc.tm_min);
    time.second = std::uint16_t(utc.tm_sec);
    time.milliseconds = std::uint16_t(ms < 0 ? 0 : ms);
    return time;
}

bool CCacheTime::operator<(const CCacheTime& other) const {
    auto key = [](const CCacheTime& t) {
        return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    return key(*this) < key(other);
}

std::vector<std::uint8_t> BuildCacheIndex(const CacheIndex& index) {
    CByteWriter writer;
    writer.WriteString("Cache");
    writer.WriteInt16(std::int16_t(kCacheIndexVersion));
    writer.WriteUInt32(std::uint32_t(index.size()));
    for (const auto& [key, entry] : index) {
        writer.WriteString(key);
        writer.WriteString(entry.folder);
        writer.WriteUInt32(entry.checksum);
        const CCacheTime& t = entry.lastUsed;
        for (std::uint16_t field : {t.year, t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second, t.milliseconds})
            writer.WriteInt16(std::int16_t(field));
    }
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    std::uint32_t crc = 0;
    Crc32Update(bytes.data(), bytes.size(), crc);
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(crc >> (8 * i)));
    return bytes;
}

bool ParseCacheIndex(std::span<const std::uint8_t> bytes, CacheIndex& index, std::string* why) {
    index.clear();
    if (bytes.size() > kCacheIndexMaxBytes) return Fail(why, "the index is too large");
    if (bytes.size() < kIndexMinBytes) return Fail(why, "the index is too small");
    const std::size_t body = bytes.size() - 4;
    std::uint32_t crc = 0;
    Crc32Update(bytes.data(), body, crc);
    const std::uint32_t stored = std::uint32_t(bytes[body]) | std::uint32_t(bytes[body + 1]) << 8 |
                                 std::uint32_t(bytes[body + 2]) << 16 | std::uint32_t(bytes[body + 3]) << 24;
    if (crc != stored) return Fail(why, "the index checksum does not match");
    CIndexReader reader(bytes.first(body));
    std::string magic;
    std::uint16_t version = 0;
    if (!reader.String(magic) || magic.size() != 5 || strncasecmp(magic.c_str(), "cache", 5) != 0)
        return Fail(why, "the index has no cache magic");
    if (!reader.U16(version) || version != kCacheIndexVersion) return Fail(why, "the index version is not 2");
    std::uint32_t count = 0;
    if (!reader.U32(count)) return Fail(why, "the index has no entry count");
    CacheIndex read;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        CacheEntry entry;
        CCacheTime& t = entry.lastUsed;
        bool ok = reader.String(key) && reader.String(entry.folder) && reader.U32(entry.checksum);
        for (std::uint16_t* field : {&t.year, &t.month, &t.day, &t.dayOfWeek, &t.hour, &t.minute, &t.second,
                                     &t.milliseconds})
            ok = ok && reader.U16(*field);
        if (!ok) {
            index.clear();
            return Fail(why, "an index entry runs past the data");
        }
        read.emplace(std::move(key), std::move(entry));
    }
    index = std::move(read);
    return true;
}

bool IsBracedGuidName(std::string_view name) {
    if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const char c = name[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string NewBracedGuid() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::uint8_t bytes[16];
    {
        std::lock_guard lock(mutex);
        for (int i = 0; i < 16; i += 8) {
            const std::uint64_t value = engine();
            std::memcpy(bytes + i, &value, 8);
        }
    }
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool DeleteFolderTree(const std::string& path) {
    std::error_code error;
    const fs::path root(path);
    const fs::file_status status = fs::symlink_status(root, error);
    if (fs::is_directory(status)) {
        fs::directory_iterator it(root, error), end;
        for (; !error && it != end; it.increment(error)) {
            std::error_code entryError;
            const fs::file_status entry = it->symlink_status(entryError);
            if (fs::is_directory(entry)) {
                if (!DeleteFolderTree(it->path().string())) return false;
            } else {
                // Files and links alike: the link goes, not its target.
                fs::remove(it->path(), entryError);
            }
        }
        std::error_code removeError;
        fs::remove(root, removeError);
    } else if (fs::is_symlink(status)) {
        fs::remove(root, error);
    }
    std::error_code existsError;
    return !fs::exists(fs::symlink_status(root, existsError));
}

std::string SafeItemName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    if (safe.size() > kMaxItemNameBytes) {
        std::size_t cut = kMaxItemNameBytes;
        while (cut > 0 && IsCutByte(static_cast<unsigned char>(safe[cut]))) --cut;
        safe.resize(cut);
    }
    // Leading dots would hide the item; "." and ".." would leave the folder.
    std::size_t dots = 0;
    while (dots < safe.size() && safe[dots] == '.') ++dots;
    if (dots) safe.replace(0, dots, std::string(dots, '_'));
    if (safe.empty()) safe = "_";
    return safe;
}

const std::vector<ResourceCategory>& GetResourceCategories() {
    static const std::vector<ResourceCategory> categories{
        {ElementType::kShape, "shapes"},
        {ElementType::kButton, "buttons"},
        {ElementType::kMovieClip, "movieclips"},
        {ElementType::kImage, "images"},
        {ElementType::kSound, "sounds"},
    };
    return categories;
}

// ---------------------------------------------------------------- cache

CResourceCache::CResourceCache() = default;

CResourceCache::~CResourceCache() {
    if (m_thread.joinable()) m_thread.join();
}

CResourceCache& GetResourceCache() {
    static CResourceCache cache;
    return cache;
}

bool CResourceCache::CreateFolder(const std::string& folder) {
    m_folder = folder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error && fs::is_directory(folder, error)) return true;
    std::string reason = error ? error.message() : std::strerror(ENOTDIR);
    ShowMessage(FormatStringId(kStringCreateFolderFailed, folder.c_str()) + "\n" + reason, MessageBoxType::Warning);
    return false;
}

std::string CResourceCache::GetIndexPath() const { return (fs::path(m_folder) / kIndexName).string(); }

bool CResourceCache::IsExtractionFolder(const std::string& folder) const {
    if (m_folder.empty()) return false;
    const fs::path path(folder);
    return path.parent_path() == fs::path(m_folder) && IsBracedGuidName(path.filename().string());
}

void CResourceCache::DeleteExtraction(const std::string& folder) {
    if (IsExtractionFolder(folder)) DeleteFolderTree(folder);
}

void CResourceCache::FreeOrphans(const CacheIndex& index, const std::string& keep) {
    std::lock_guard lock(m_madeMutex);
    std::set<std::string> named;
    for (const auto& [key, entry] : index) named.insert(fs::path(entry.folder).filename().string());
    std::error_code error;
    fs::directory_iterator it(m_folder, error), end;
    std::vector<std::string> orphans;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsBracedGuidName(name) && !named.count(name) && it->path().string() != keep &&
            !m_madeHere.count(it->path().string()))
            orphans.push_back(it->path().string());
    }
    for (const std::string& orphan : orphans) DeleteFolderTree(orphan);
}

void CResourceCache::Prune(CacheIndex& index) {
    for (auto it = index.begin(); it != index.end();) {
        const CacheEntry& entry = it->second;
        std::uint32_t crc = 0;
        std::error_code error;
        bool drop = !IsExtractionFolder(entry.folder);
        if (!drop) drop = FileCrc32(it->first, crc) != 0 || crc != entry.checksum;
        if (!drop) drop = !fs::is_directory(fs::symlink_status(entry.folder, error));
        if (!drop) {
            ++it;
            continue;
        }
        DeleteExtraction(entry.folder);
        it = index.erase(it);
    }
    if (index.size() <= kCacheIndexMaxEntries) return;
    std::vector<CacheIndex::iterator> byAge;
    for (auto it = index.begin(); it != index.end(); ++it) byAge.push_back(it);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](auto a, auto b) { return a->second.lastUsed < b->second.lastUsed; });
    const std::size_t excess = index.size() - kCacheIndexMaxEntries;
    for (std::size_t i = 0; i < excess; ++i) {
        DeleteExtraction(byAge[i]->second.folder);
        index.erase(byAge[i]);
    }
}

bool CResourceCache::Lookup(const std::string& swfPath, std::string& folder) {
    CIndexFile file;
    if (!file.Open(GetIndexPath())) return false;
    CacheIndex index;
    if (!file.Load(index)) {
        const bool damaged = file.HasBytes();
        file.Close();
        std::error_code error;
        fs::remove(GetIndexPath(), error);
        // Nothing names the extraction folders of a damaged index any more:
        // free them.
        if (damaged) FreeOrphans({}, {});
        return false;
    }
    const std::size_t loaded = index.size();
    Prune(index);
    auto it = index.find(swfPath);
    if (it == index.end()) {
        // Entries pruned away leave the file too, so that it never names a
        // folder that is gone.
        if (index.size() != loaded) file.Save(index);
        return false;
    }
    folder = it->second.folder;
    it->second.lastUsed = CCacheTime::Now();
    file.Save(index);
    return true;
}

void CResourceCache::Add(const std::string& swfPath, const std::string& folder) {
    std::uint32_t crc = 0;
    if (FileCrc32(swfPath, crc) != 0) return;
    CIndexFile file;
    if (!file.Open(GetIndexPath())) return;
    CacheIndex index;
    if (!file.Load(index) && file.HasBytes()) FreeOrphans({}, folder);
    CacheEntry entry;
    entry.checksum = crc;
    entry.folder = folder;
    entry.lastUsed = CCacheTime::Now();
    index.emplace(swfPath, std::move(entry));
    Prune(index);
    file.Save(index);
}

void CResourceCache::SetProgressCallback(ProgressCallback callback) { m_callback = std::move(callback); }

void CResourceCache::SetError(std::string text) {
    std::lock_guard lock(m_errorMutex);
    m_error = std::move(text);
}

std::string CResourceCache::GetErrorText() const {
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

void CResourceCache::OnSignal(std::intptr_t value) {
    if (!m_callback) return;
    const bool goOn = m_callback(static_cast<int>(value));
    if (std::atomic<bool>* cancel = m_cancel.load()) cancel->store(!goOn);
}

bool CResourceCache::StartImport(const std::string& swfPath) {
    if (m_thread.joinable()) m_thread.join();
    m_success = false;
    m_cancel = nullptr;
    SetError({});
    std::string folder;
    if (m_cachingEnabled && Lookup(swfPath, folder)) {
        m_outputFolder = folder;
        m_success = true;
        if (m_callback) {
            m_callback(kImportStarted);
            m_callback(kImportCached);
            m_callback(kImportEnded);
        }
        return true;
    }
    m_outputFolder = (fs::path(m_folder) / NewBracedGuid()).string();
    {
        std::lock_guard lock(m_madeMutex);
        m_madeHere.insert(m_outputFolder);
    }
    m_swfPath = swfPath;
    m_thread = std::thread([this] { ImportThreadProc(); });
    return true;
}

bool CResourceCache::FinishImport(std::string& folder) {
    if (m_thread.joinable()) m_thread.join();
    if (m_success) folder = m_outputFolder;
    return m_success;
}

void CResourceCache::ImportThreadProc() {
    auto signal = std::make_unique<CSignal>();
    CSignalRegistry* registry = CSignalRegistry::Instance();
    registry->Register(kSignalName, signal.get());
    signal->Connect(this);
    {
        auto reader = std::make_unique<CSwfReader>();
        m_cancel = &reader->cancel;
        reader->cancel = false;
        signal->Fire(kImportStarted);
        if (!ImportSwf(m_swfPath, m_outputFolder, *reader, signal.get())) DeleteFolderTree(m_outputFolder);
        signal->Fire(kImportEnded);
        m_cancel = nullptr;
    }
    registry->Remove(kSignalName);
    signal->Disconnect(this);
}

bool CResourceCache::ImportSwf(const std::string& swfPath, const std::string& outputFolder, CSwfReader& reader,
                               CSignal* signal) {
    auto fire = [signal](int value) {
        if (signal) signal->Fire(value);
    };
    auto canceled = [&reader] { return reader.cancel.load(); };
    // The message names the file; the reason follows it, as a sentence.
    auto failed = [&](unsigned id, const std::string& name, std::string reason) {
        std::string text = FormatStringId(id, name.c_str());
        if (!reason.empty()) {
            reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
            text += "\r\n" + reason + ".";
        }
        SetError(std::move(text));
        return false;
    };
    if (!reader.ParseFile(swfPath.c_str()) || canceled()) {
        if (canceled()) {
            SetError(kUserCanceled);
            return false;
        }
        return failed(kStringImportFailed, swfPath, reader.GetError().message);
    }
    // A movie cut short would open as whatever its first tags hold: it is
    // refused, and the reason says where it ends.
    if (!reader.GetTruncation().message.empty())
        return failed(kStringImportFailed, swfPath, reader.GetTruncation().message);
    std::error_code error;
    fs::create_directories(outputFolder, error);
    if (error || !fs::is_directory(outputFolder, error))
        return failed(kStringCreateFolderFailed, outputFolder, error ? error.message() : std::string());
    CImportedSwf imported;
    if (!ImportParsedSwf(reader, imported)) {
        if (canceled()) {
            SetError(kUserCanceled);
            return false;
        }
        return failed(kStringImportFailed, swfPath, "Its contents cannot be imported");
    }
    // Element code of this thread works in the imported library; the UI
    // thread keeps its own.
    CContextLibraryScope scope(imported.library.get());
    // The elements go while the scope still holds: their clean-up works in
    // the same library.
    struct CFreeImported {
        CImportedSwf& imported;
        ~CFreeImported() {
            imported.clip.reset();
            imported.library.reset();
        }
    } freeImported{imported};
    std::vector<CElement*> elements;
    for (const auto& element : imported.library->elements)
        if (element) elements.push_back(element.get());
    const std::size_t n = elements.size();

    for (std::size_t k = 0; k < n; ++k) {
        if (elements[k]->typeCode == ElementType::kText) LayOutImportedText(elements[k]);
        fire(int(80 + 20 * k / n));
        if (canceled()) {
            SetError(kUserCanceled);
            return false;
        }
    }

    CComInitScope com;
    if (FAILED(com.GetResult())) {
        SetError(LoadStringId(kStringComFailed));
        return false;
    }
    // The category folders made so far, by element kind.
    std::map<std::uint16_t, int> made;
    // On a cancel the writer drops the queued items and waits for the files
    // being written, before the caller deletes the folder.
    CItemWriter writer(ItemWriterThreads());
    {
        CElementObjectMap converted;
        CCurrentMapScope<CElementObjectMap> convertedScope(&converted);
        for (std::size_t k = 0; k < n; ++k) {
            CElement* element = elements[k];
            const auto& categories = GetResourceCategories();
            auto category =
                std::find_if(categories.begin(), categories.end(),
                             [element](const ResourceCategory& c) { return c.kind == element->typeCode; });
            if (category != categories.end()) {
                auto found = made.find(category->kind);
                if (found == made.end()) {
                    const int folder = writer.AddFolder(fs::path(outputFolder) / category->folder);
                    found = made.emplace(category->kind, folder).first;
                }
                // A failed item is skipped.
                std::vector<std::uint8_t> bytes;
                if (found->second >= 0 && ItemBytes(element, bytes))
                    writer.Write(found->second, SafeItemName(element->name), ItemExtension(element),
                                 std::move(bytes));
            }
            fire(int(100 + 100 * k / n));
            if (canceled()) {
                SetError(kUserCanceled);
                return false;
            }
        }
    }
    // The converted objects and the imported elements go while the last
    // files are being written.
    imported.clip.reset();
    imported.library.reset();
    writer.Finish();
    if (m_cachingEnabled) Add(swfPath, outputFolder);
    m_success = true;
    return true;
}
