/*
 * Keeps one process-wide cached copy of a registry file and runs reads and edits as callbacks on
 * it under one mutex. Each access first compares the file's stamp with the cached one and parses
 * again only when they differ. An edit also takes a lock file, re-reads, changes a copy of the
 * tree, writes the file and only then makes the copy current. The functions that get, list, set
 * and delete are thin wrappers over these two paths. The mutex is not recursive, so a callback
 * must not call back into a function that takes it.
 */
#include "platform/registry/registry.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/object.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

// Largest registry file read; a bigger one counts as damaged.
constexpr off_t kMaxFileBytes = off_t{64} << 20;

// Tells whether the file changed since it was loaded. Device and inode reveal a replaced file,
// size and time one rewritten in place. Two stamps of a missing file are equal, so its absence is
// cached too.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Everything but the generation is read and written only with the mutex held.
struct Store {
    std::mutex mutex;
    fs::path overridden;
    fs::path loadedFrom;
    FileStamp stamp;
    bool loaded = false;
    bool damaged = false;
    RegistryTree tree;
    // RegistryGeneration's number: raised where the tree is loaded or
    // replaced, and where the file is set, under the mutex.
    std::atomic<std::uint64_t> generation{0};
};

Store& TheStore() {
    static Store store;
    return store;
}

// The path is worked out anew at each access: the override first, then a non-empty environment
// variable, then the default. Caller holds the mutex, since the override is read here.
fs::path FilePath(Store& s) {
    if (!s.overridden.empty()) return s.overridden;
    if (const char* v = std::getenv("TESSEL_REGISTRY_FILE"); v && *v) return v;
    return GetUserConfigDirectory() / "registry.reg";
}

FileStamp StampOf(int fd) {
    FileStamp st;
    struct stat info {};
    if (fstat(fd, &info) != 0) return st;
    st.exists = true;
    st.device = info.st_dev;
    st.inode = info.st_ino;
    st.size = info.st_size;
    st.modified = info.st_mtim;
    return st;
}

FileStamp StampOf(const fs::path& path) {
    FileStamp st;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return st;
    st.exists = true;
    st.device = info.st_dev;
    st.inode = info.st_ino;
    st.size = info.st_size;
    st.modified = info.st_mtim;
    return st;
}

// Brings the cached tree up to the file's contents. Caller holds the mutex.
HRESULT Refresh(Store& s) {
    fs::path path = FilePath(s);
    FileStamp now = StampOf(path);
    // Damage is remembered with the stamp, so an unchanged bad file fails again without being
    // parsed again.
    if (s.loaded && path == s.loadedFrom && now == s.stamp) return s.damaged ? REGDB_E_READREGDB : S_OK;
    s.generation.fetch_add(1, std::memory_order_relaxed);
    s.loadedFrom = path;
    s.loaded = true;
    s.damaged = false;
    if (!now.exists) {
        s.stamp = now;
        s.tree = RegistryTree();
        return S_OK;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No contents were obtained, so the next access must try again even if the stamp is the
        // same.
        s.loaded = false;
        return REGDB_E_READREGDB;
    }
    // Taken from the descriptor, not the path: if the file is replaced between stat and open, the
    // stamp still belongs to the text read here.
    FileStamp opened = StampOf(fd);
    std::string text;
    // Exactly 67108864 bytes still pass; one more and the file counts as damaged without being
    // read.
    bool ok = opened.size <= kMaxFileBytes;
    if (ok) {
        text.resize(static_cast<std::size_t>(opened.size));
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ended early. With a size of 100 and only 60 bytes read, done
            // differs from the text's size and the file counts as damaged.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ok = done == text.size();
    }
    close(fd);
    s.stamp = opened;
    if (!ok) {
        s.damaged = true;
        return REGDB_E_READREGDB;
    }
    // A file of no bytes is an empty registry, not a parse failure.
    if (text.empty()) {
        s.tree = RegistryTree();
        return S_OK;
    }
    auto parsed = RegistryTree::Parse(text);
    if (!parsed) {
        s.damaged = true;
        s.tree = RegistryTree();
        return REGDB_E_READREGDB;
    }
    s.tree = std::move(*parsed);
    return S_OK;
}

// An exclusive lock on "<file>.lock" held for the object's life.
class FileLock {
public:
    // Locks a sibling file, "registry.reg.lock" for "registry.reg", so the registry file need not
    // exist yet. A failure to create the folder is ignored here because the open below then fails.
    explicit FileLock(const fs::path& file) {
        std::error_code ec;
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
        fs::path lock = file;
        lock += ".lock";
        fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        // Closing the descriptor releases the lock; the lock file itself stays.
        if (fd_ >= 0) close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

HRESULT NotFound() { return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

HRESULT ReadLocked(const std::function<void(const RegistryTree&)>& read);
HRESULT EditLocked(const std::function<HRESULT(RegistryTree&)>& edit);

}  // namespace

fs::path GetRegistryFile() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return FilePath(s);
}

// An empty path drops the override, so the environment variable or the default applies again.
void SetRegistryFile(const fs::path& file) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.overridden = file;
    s.loaded = false;
    s.generation.fetch_add(1, std::memory_order_relaxed);
}

// Takes no mutex and does not look at the file, so another process's change shows here only after
// the next read or edit has reloaded the tree.
std::uint64_t RegistryGeneration() { return TheStore().generation.load(std::memory_order_relaxed); }

HRESULT RegistryRead(const std::function<void(const RegistryTree&)>& read) {
    return ComGuard([&] { return ReadLocked(read); });
}

HRESULT RegistryEdit(const std::function<HRESULT(RegistryTree&)>& edit) {
    return ComGuard([&] { return EditLocked(edit); });
}

namespace {

// The tree is lent only for the length of the callback. Pointers into it must not be kept, since a
// later reload or edit replaces it.
HRESULT ReadLocked(const std::function<void(const RegistryTree&)>& read) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    HRESULT hr = Refresh(s);
    if (FAILED(hr)) return hr;
    read(s.tree);
    return S_OK;
}

HRESULT EditLocked(const std::function<HRESULT(RegistryTree&)>& edit) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    fs::path path = FilePath(s);
    FileLock fileLock(path);
    if (!fileLock.Held()) return REGDB_E_WRITEREGDB;
    // Another process may have written while this one waited for the lock; clearing the flag
    // forces a parse whatever the stamp says.
    s.loaded = false;  // re-read under the file lock
    HRESULT hr = Refresh(s);
    // A damaged file ends the edit here, so it is not overwritten with an empty tree plus one
    // change.
    if (FAILED(hr)) return hr;
    // The edit works on a copy, so a failed callback or write leaves the cached tree matching the
    // file.
    RegistryTree working = s.tree;
    hr = edit(working);
    if (FAILED(hr)) return hr;
    std::string text = working.Serialize();
    if (!ReplaceFileContents(path, text)) return REGDB_E_WRITEREGDB;
    s.tree = std::move(working);
    // Taken while the file lock is still held, so the next access finds an equal stamp and skips
    // the parse.
    s.stamp = StampOf(path);
    s.generation.fetch_add(1, std::memory_order_relaxed);
    return hr;
}

}  // namespace

// Returns a copy that outlives the mutex. A missing key, a missing value and an unreadable file
// all give nullopt.
std::optional<RegistryData> RegistryGetValue(RegistryRoot root, std::string_view key, std::string_view name) {
    std::optional<RegistryData> result;
    RegistryRead([&](const RegistryTree& tree) {
        if (const RegistryKey* k = tree.Find(root, key))
            if (const RegistryValue* v = k->FindValue(name)) result = v->data;
    });
    return result;
}

// A value of another type gives nullopt; a number is not turned into text.
std::optional<std::string> RegistryGetString(RegistryRoot root, std::string_view key, std::string_view name) {
    auto v = RegistryGetValue(root, key, name);
    if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
    return std::get<std::string>(*v);
}

std::optional<DWORD> RegistryGetDword(RegistryRoot root, std::string_view key, std::string_view name) {
    auto v = RegistryGetValue(root, key, name);
    if (!v || !std::holds_alternative<DWORD>(*v)) return std::nullopt;
    return std::get<DWORD>(*v);
}

bool RegistryKeyExists(RegistryRoot root, std::string_view key) {
    bool found = false;
    RegistryRead([&](const RegistryTree& tree) { found = tree.Find(root, key) != nullptr; });
    return found;
}

HRESULT RegistryEnumSubkeys(RegistryRoot root, std::string_view key, std::vector<std::string>* names) {
    if (!names) return E_POINTER;
    names->clear();
    HRESULT result = S_OK;
    HRESULT hr = RegistryRead([&](const RegistryTree& tree) {
        const RegistryKey* k = tree.Find(root, key);
        if (!k) {
            result = NotFound();
            return;
        }
        for (const auto& sub : k->Subkeys()) names->push_back(sub->Name());
    });
    // A failed read takes precedence; otherwise the callback's own finding, such as a missing key,
    // is returned.
    return FAILED(hr) ? hr : result;
}

HRESULT RegistryEnumValues(RegistryRoot root, std::string_view key, std::vector<RegistryValue>* values) {
    if (!values) return E_POINTER;
    values->clear();
    HRESULT result = S_OK;
    HRESULT hr = RegistryRead([&](const RegistryTree& tree) {
        const RegistryKey* k = tree.Find(root, key);
        if (!k) {
            result = NotFound();
            return;
        }
        *values = k->Values();
    });
    return FAILED(hr) ? hr : result;
}

HRESULT RegistryCreateKey(RegistryRoot root, std::string_view key) {
    return RegistryEdit([&](RegistryTree& tree) { return tree.Create(root, key) ? S_OK : E_INVALIDARG; });
}

HRESULT RegistrySetString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value) {
    // Checked first, so a name that is too long costs no lock or reload.
    if (name.size() > kRegistryMaxNameLength) return E_INVALIDARG;
    return RegistryEdit([&](RegistryTree& tree) {
        RegistryKey* k = tree.Create(root, key);
        if (!k) return E_INVALIDARG;
        k->SetValue(name, std::string(value));
        return S_OK;
    });
}

HRESULT RegistrySetDword(RegistryRoot root, std::string_view key, std::string_view name, DWORD value) {
    if (name.size() > kRegistryMaxNameLength) return E_INVALIDARG;
    return RegistryEdit([&](RegistryTree& tree) {
        RegistryKey* k = tree.Create(root, key);
        if (!k) return E_INVALIDARG;
        k->SetValue(name, value);
        return S_OK;
    });
}

HRESULT RegistryDeleteValue(RegistryRoot root, std::string_view key, std::string_view name) {
    return RegistryEdit([&](RegistryTree& tree) {
        RegistryKey* k = tree.Find(root, key);
        // Not found is a failure code, so EditLocked stops before writing the file.
        return k && k->RemoveValue(name) ? S_OK : NotFound();
    });
}

HRESULT RegistryDeleteKey(RegistryRoot root, std::string_view key) {
    return RegistryEdit([&](RegistryTree& tree) {
        // An empty path is refused, so a whole root cannot be deleted this way, and a malformed
        // one is reported as invalid rather than not found.
        if (!SplitRegistryPath(key) || key.empty()) return E_INVALIDARG;
        RegistryKey* k = tree.Find(root, key);
        if (!k) return NotFound();
        // Only a key without subkeys is deleted here; RegistryDeleteTree takes the subkeys along.
        if (!k->Subkeys().empty()) return E_ACCESSDENIED;
        tree.RemoveTree(root, key);
        return S_OK;
    });
}

HRESULT RegistryDeleteTree(RegistryRoot root, std::string_view key) {
    return RegistryEdit([&](RegistryTree& tree) {
        if (!SplitRegistryPath(key) || key.empty()) return E_INVALIDARG;
        return tree.RemoveTree(root, key) ? S_OK : NotFound();
    });
}

// Arguments "--registry a.reg x y" select a.reg and return x and y. An unknown option, an empty
// argument or a final "--registry" gives an empty list, though an earlier "--registry" has already
// taken effect.
std::vector<std::string> ReadWriterArguments(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--registry" && i + 1 < argc) {
            // Made absolute so that a later change of working directory does not move the
            // registry.
            SetRegistryFile(std::filesystem::absolute(argv[++i]));
        } else if (!arg.empty() && arg[0] != '-') {
            paths.push_back(arg);
        } else {
            return {};
        }
    }
    return paths;
}
