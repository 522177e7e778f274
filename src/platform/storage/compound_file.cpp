#include <cstring>
#include <fstream>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"
#include "platform/text.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TESSEL_LEAK_CHECKER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TESSEL_LEAK_CHECKER 1
#endif
#ifdef TESSEL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

// Bounds on what a file may make the reader hold: a damaged or hostile
// directory can point many entries at the same sectors.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
constexpr std::size_t kMaxTotalStreamBytes = std::size_t{1} << 30;
constexpr std::size_t kMaxElements = 1 << 16;
constexpr int kMaxDepth = 64;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

struct Node {
    std::u16string name;
    bool isStorage = false;
    CLSID clsid{};
    DWORD stateBits = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::shared_ptr<Node>> children;
};

// One open compound file (or none, for a memory stream).
struct Document {
    fs::path path;
    bool writable = false;
    bool closed = false;
    bool dirty = false;
    std::shared_ptr<Node> root;
};

void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// Element names: 1 to 31 units, without the characters the format reserves.
HRESULT CheckName(LPCOLESTR name, std::u16string* out) {
    if (!name) return STG_E_INVALIDPOINTER;
    std::u16string n;
    for (const OLECHAR* p = name; *p; ++p) {
        if (*p == u'/' || *p == u'\\' || *p == u':' || *p == u'!') return STG_E_INVALIDNAME;
        n += *p;
        if (n.size() > kStorageMaxNameLength) return STG_E_INVALIDNAME;
    }
    if (n.empty()) return STG_E_INVALIDNAME;
    *out = std::move(n);
    return S_OK;
}

std::shared_ptr<Node> FindChild(const Node& parent, std::u16string_view name) {
    for (const auto& c : parent.children)
        if (SameName(c->name, name)) return c;
    return nullptr;
}

bool Writes(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

LPOLESTR TaskString(std::u16string_view text) {
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
    out[text.size()] = 0;
    return out;
}

HRESULT FillStat(const Node& node, DWORD mode, DWORD flags, STATSTG* stat) {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG();
    if (!(flags & STATFLAG_NONAME)) {
        stat->pwcsName = TaskString(node.name);
        if (!stat->pwcsName) return E_OUTOFMEMORY;
    }
    stat->type = node.isStorage ? STGTY_STORAGE : STGTY_STREAM;
    stat->cbSize.QuadPart = node.isStorage ? 0 : node.data.size();
    stat->grfMode = mode;
    stat->clsid = node.clsid;
    stat->grfStateBits = node.stateBits;
    return S_OK;
}

// ---- writing through libgsf

bool WriteChildren(GsfOutfile* dir, const Node& node) {
    if (node.clsid != GUID_NULL) {
        auto bytes = GuidToBytes(node.clsid);
        if (!gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(dir), bytes.data())) return false;
    }
    for (const auto& child : node.children) {
        std::string name = Utf16ToUtf8(child->name);
        GsfOutput* out = gsf_outfile_new_child(dir, name.c_str(), child->isStorage);
        if (!out) return false;
        bool ok = true;
        if (child->isStorage)
            ok = WriteChildren(GSF_OUTFILE(out), *child);
        else if (!child->data.empty())
            ok = gsf_output_write(out, child->data.size(), child->data.data());
        ok = gsf_output_close(out) && ok;
        g_object_unref(out);
        if (!ok) return false;
    }
    return true;
}

// Writes the tree into the sink, which it closes and releases.
HRESULT WriteCompoundTo(GsfOutput* sink, const Node& root, std::vector<std::uint8_t>* bytes) {
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    bool ok = ole && WriteChildren(ole, root);
    if (ole) {
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    ok = (gsf_output_is_closed(sink) || gsf_output_close(sink)) && ok;
    if (ok && bytes) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
        const gsf_off_t size = gsf_output_size(sink);
        if (data && size > 0) bytes->assign(data, data + size);
        else bytes->clear();
    }
    g_object_unref(sink);
    return ok ? S_OK : STG_E_WRITEFAULT;
}

HRESULT WriteCompoundFile(const fs::path& path, const Node& root) {
    // A document held in memory has no file to write.
    if (path.empty()) return S_OK;
    InitGsf();
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink) {
        HRESULT hr = STG_E_ACCESSDENIED;
        std::error_code ec;
        if (path.has_parent_path() && !fs::is_directory(path.parent_path(), ec)) hr = STG_E_PATHNOTFOUND;
        if (error) g_error_free(error);
        return hr;
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    bool ok = ole && WriteChildren(ole, root);
    if (ole) {
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    ok = (gsf_output_is_closed(sink) || gsf_output_close(sink)) && ok;
    g_object_unref(sink);
    return ok ? S_OK : STG_E_WRITEFAULT;
}

// ---- reading through libgsf

struct ReadBudget {
    std::size_t fileBytes = 0;
    std::size_t streamBytes = 0;
    std::size_t elements = 0;
};

HRESULT ReadChildren(GsfInfile* dir, Node& node, int depth, ReadBudget& budget) {
    if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
    guint8 clsid[16];
    if (GSF_IS_INFILE_MSOLE(dir) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(dir), clsid))
        node.clsid = *GuidFromBytes(clsid);
    int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        if (++budget.elements > kMaxElements) return STG_E_DOCFILECORRUPT;
        GsfInput* input = gsf_infile_child_by_index(dir, i);
        if (!input) return STG_E_DOCFILECORRUPT;
        auto child = std::make_shared<Node>();
        const char* name = gsf_input_name(input);
        child->name = Utf8ToUtf16(name ? name : "");
        HRESULT hr = S_OK;
        if (GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0) {
            child->isStorage = true;
            hr = ReadChildren(GSF_INFILE(input), *child, depth + 1, budget);
        } else {
            gsf_off_t size = gsf_input_size(input);
            if (size < 0 || static_cast<std::size_t>(size) > budget.fileBytes ||
                static_cast<std::size_t>(size) > kMaxTotalStreamBytes - budget.streamBytes) {
                hr = STG_E_DOCFILECORRUPT;
            } else {
                budget.streamBytes += static_cast<std::size_t>(size);
                child->data.resize(static_cast<std::size_t>(size));
                if (size > 0 && !gsf_input_read(input, static_cast<std::size_t>(size), child->data.data()))
                    hr = STG_E_DOCFILECORRUPT;
            }
        }
        g_object_unref(input);
        if (FAILED(hr)) return hr;
        // A damaged directory can name two elements alike; opening by name
        // could then reach only the first, so the file is refused.
        for (const auto& sibling : node.children)
            if (SameName(sibling->name, child->name)) return STG_E_DOCFILECORRUPT;
        node.children.push_back(std::move(child));
    }
    return S_OK;
}

std::uint32_t ReadU32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// True when every sector that the header and the allocation table use lies
// inside the file. libgsf asserts (and prints) on a sector past the end of a
// truncated file before it fails, so such a file is refused here first.
bool SectorsFitTheFile(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kLastRegular = 0xFFFFFFFA;  // higher values mark free or special sectors
    constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
    constexpr std::uint32_t kFree = 0xFFFFFFFF;
    constexpr std::size_t kHeaderEntries = 109;
    const unsigned shift = unsigned(bytes[30]) | unsigned(bytes[31]) << 8;
    if (shift != 9 && shift != 12) return false;
    const std::size_t sectorSize = std::size_t{1} << shift;
    if (bytes.size() < sectorSize) return false;
    const std::size_t sectors = (bytes.size() - sectorSize) / sectorSize;
    auto inside = [&](std::uint32_t sector) { return sector < sectors; };
    auto sectorAt = [&](std::uint32_t sector) { return bytes.subspan((std::size_t(sector) + 1) * sectorSize, sectorSize); };

    // The allocation table's own sectors: from the header, then the chain of
    // extension sectors, each ending in the next one's number.
    const std::uint32_t fatCount = ReadU32At(bytes, 44);
    if (fatCount > sectors) return false;
    std::vector<std::uint32_t> fat;
    for (std::size_t i = 0; i < kHeaderEntries && fat.size() < fatCount; ++i) fat.push_back(ReadU32At(bytes, 76 + 4 * i));
    std::uint32_t extension = ReadU32At(bytes, 68);
    std::uint32_t extensionCount = ReadU32At(bytes, 72);
    const std::size_t perSector = sectorSize / 4;
    while (fat.size() < fatCount) {
        if (extensionCount-- == 0 || !inside(extension)) return false;
        const auto sector = sectorAt(extension);
        for (std::size_t i = 0; i + 1 < perSector && fat.size() < fatCount; ++i) fat.push_back(ReadU32At(sector, 4 * i));
        extension = ReadU32At(sector, 4 * (perSector - 1));
    }
    // Every used entry, and every sector it chains to, lies in the file.
    for (std::size_t f = 0; f < fat.size(); ++f) {
        if (!inside(fat[f])) return false;
        const auto sector = sectorAt(fat[f]);
        for (std::size_t i = 0; i < perSector; ++i) {
            const std::uint32_t next = ReadU32At(sector, 4 * i);
            if (next == kFree) continue;
            if (f * perSector + i >= sectors) return false;
            if (next <= kLastRegular && !inside(next)) return false;
        }
    }
    const std::uint32_t directory = ReadU32At(bytes, 48);
    const std::uint32_t miniFat = ReadU32At(bytes, 60);
    return inside(directory) && (miniFat == kEndOfChain || miniFat == kFree || inside(miniFat));
}

HRESULT ReadCompoundBytes(std::span<const std::uint8_t> bytes, std::shared_ptr<Node>* root) {
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return STG_E_INVALIDHEADER;
    if (bytes.size() > kMaxFileBytes) return STG_E_DOCFILECORRUPT;
    if (!SectorsFitTheFile(bytes)) return STG_E_DOCFILECORRUPT;
    InitGsf();
    GsfInput* input = gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE);
    if (!input) return E_OUTOFMEMORY;
    GError* error = nullptr;
    GsfInfile* ole = nullptr;
    {
#ifdef TESSEL_LEAK_CHECKER
        // libgsf's OLE reader loses the directory entries it drops from the
        // tree of some damaged files; they are not this reader's to free, so
        // the leak checker is told to leave what the reader allocates alone.
        __lsan::ScopedDisabler libraryAllocations;
#endif
        ole = gsf_infile_msole_new(input, &error);
    }
    g_object_unref(input);
    if (error) g_error_free(error);
    if (!ole) return STG_E_DOCFILECORRUPT;
    auto node = std::make_shared<Node>();
    node->isStorage = true;
    ReadBudget budget;
    budget.fileBytes = bytes.size();
    HRESULT hr = ComGuard([&] { return ReadChildren(ole, *node, 0, budget); });
    g_object_unref(ole);
    if (FAILED(hr)) return hr;
    *root = std::move(node);
    return S_OK;
}

// ---- objects

class Stream : public ComObject<IStream> {
public:
    explicit Stream(ModuleCount* module) : ComObject(module) {}

    std::shared_ptr<Document> doc;  // null for a memory stream
    std::shared_ptr<Node> node;
    bool writable = true;
    ULONGLONG position = 0;
    DWORD mode = STGM_READWRITE;

    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        if (read) *read = 0;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        const auto& data = node->data;
        ULONG n = 0;
        if (position < data.size()) n = static_cast<ULONG>(std::min<ULONGLONG>(bytes, data.size() - position));
        if (n) std::memcpy(buffer, data.data() + position, n);
        position += n;
        if (read) *read = n;
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
        if (written) *written = 0;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        if (position + bytes > kStreamMaxBytes) return STG_E_MEDIUMFULL;
        return ComGuard([&] {
            auto& data = node->data;
            if (position + bytes > data.size()) data.resize(position + bytes);
            if (bytes) std::memcpy(data.data() + position, buffer, bytes);
            position += bytes;
            if (written) *written = bytes;
            MarkDirty();
            return S_OK;
        });
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        long long base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(position); break;
        case STREAM_SEEK_END: base = static_cast<long long>(node->data.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        long long target = 0;
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        position = static_cast<ULONGLONG>(target);
        if (newPosition) newPosition->QuadPart = position;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        if (size.QuadPart > kStreamMaxBytes) return STG_E_MEDIUMFULL;
        return ComGuard([&] {
            node->data.resize(size.QuadPart);
            MarkDirty();
            return S_OK;
        });
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!target) return STG_E_INVALIDPOINTER;
        ULONGLONG available = position < node->data.size() ? node->data.size() - position : 0;
        ULONGLONG n = std::min(bytes.QuadPart, available);
        ULONGLONG done = 0;
        while (done < n) {
            ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(n - done, 1u << 20));
            ULONG w = 0;
            HRESULT hr = target->Write(node->data.data() + position + done, chunk, &w);
            done += w;
            if (FAILED(hr) || w != chunk) {
                position += done;
                if (read) read->QuadPart = done;
                if (written) written->QuadPart = done;
                return FAILED(hr) ? hr : STG_E_MEDIUMFULL;
            }
        }
        position += n;
        if (read) read->QuadPart = n;
        if (written) written->QuadPart = n;
        return S_OK;
    }

    HRESULT Commit(DWORD) override { return Live(); }
    HRESULT Revert() override { return Live(); }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        return FillStat(*node, mode, flags, stat);
    }

    HRESULT Clone(IStream** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        *copy = nullptr;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        return ComGuard([&] {
            auto* c = new Stream(nullptr);
            c->doc = doc;
            c->node = node;
            c->writable = writable;
            c->position = position;
            c->mode = mode;
            *copy = c;
            return S_OK;
        });
    }

private:
    HRESULT Live() const { return doc && doc->closed ? STG_E_REVERTED : S_OK; }
    void MarkDirty() {
        if (doc) doc->dirty = true;
    }
};

class Storage;

class ElementEnumerator : public ComObject<IEnumSTATSTG> {
public:
    explicit ElementEnumerator(ModuleCount* module) : ComObject(module) {}
    std::vector<std::shared_ptr<Node>> items;
    std::size_t position = 0;

    HRESULT Next(ULONG count, STATSTG* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return STG_E_INVALIDPOINTER;
        ULONG done = 0;
        while (done < count && position < items.size()) {
            HRESULT hr = FillStat(*items[position], 0, STATFLAG_DEFAULT, &out[done]);
            if (FAILED(hr)) {
                for (ULONG i = 0; i < done; ++i) CoTaskMemFree(out[i].pwcsName);
                return hr;
            }
            ++done;
            ++position;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::size_t left = items.size() - position;
        position += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        return ComGuard([&] {
            auto* c = new ElementEnumerator(nullptr);
            c->items = items;
            c->position = position;
            *copy = c;
            return S_OK;
        });
    }
};

class Storage : public ComObject<IStorage> {
public:
    explicit Storage(ModuleCount* module) : ComObject(module) {}
    ~Storage() override {
        if (isRoot && !doc->closed) {
            if (doc->writable && doc->dirty) WriteCompoundFile(doc->path, *doc->root);
            doc->closed = true;
        }
    }

    std::shared_ptr<Document> doc;
    std::shared_ptr<Node> node;
    bool isRoot = false;
    bool writable = false;
    DWORD mode = 0;

    HRESULT CreateStream(LPCOLESTR name, DWORD childMode, DWORD, DWORD, IStream** stream) override {
        return CreateElement(name, childMode, false, reinterpret_cast<void**>(stream));
    }
    HRESULT OpenStream(LPCOLESTR name, void*, DWORD childMode, DWORD, IStream** stream) override {
        return OpenElement(name, childMode, false, reinterpret_cast<void**>(stream));
    }
    HRESULT CreateStorage(LPCOLESTR name, DWORD childMode, DWORD, DWORD, IStorage** storage) override {
        return CreateElement(name, childMode, true, reinterpret_cast<void**>(storage));
    }
    HRESULT OpenStorage(LPCOLESTR name, IStorage*, DWORD childMode, SNB, DWORD, IStorage** storage) override {
        return OpenElement(name, childMode, true, reinterpret_cast<void**>(storage));
    }
    HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return STG_E_UNIMPLEMENTEDFUNCTION; }
    HRESULT MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override { return STG_E_UNIMPLEMENTEDFUNCTION; }

    HRESULT Commit(DWORD) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!doc->writable || doc->path.empty()) return S_OK;
        HRESULT hr = WriteCompoundFile(doc->path, *doc->root);
        if (SUCCEEDED(hr)) doc->dirty = false;
        return hr;
    }
    HRESULT Revert() override { return Live(); }

    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override {
        if (!elements) return STG_E_INVALIDPOINTER;
        *elements = nullptr;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        return ComGuard([&] {
            auto* e = new ElementEnumerator(nullptr);
            e->items = node->children;
            *elements = e;
            return S_OK;
        });
    }

    HRESULT DestroyElement(LPCOLESTR name) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        std::u16string n;
        if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        auto& c = node->children;
        for (auto it = c.begin(); it != c.end(); ++it)
            if (SameName((*it)->name, n)) {
                c.erase(it);
                doc->dirty = true;
                return S_OK;
            }
        return STG_E_FILENOTFOUND;
    }

    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        std::u16string from, to;
        if (HRESULT hr = CheckName(oldName, &from); FAILED(hr)) return hr;
        if (HRESULT hr = CheckName(newName, &to); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        auto element = FindChild(*node, from);
        if (!element) return STG_E_FILENOTFOUND;
        if (auto existing = FindChild(*node, to); existing && existing != element) return STG_E_FILEALREADYEXISTS;
        return ComGuard([&] {
            element->name = to;
            doc->dirty = true;
            return S_OK;
        });
    }

    HRESULT SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) override { return Live(); }

    HRESULT SetClass(REFCLSID clsid) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        node->clsid = clsid;
        doc->dirty = true;
        return S_OK;
    }

    HRESULT SetStateBits(DWORD bits, DWORD mask) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        node->stateBits = (node->stateBits & ~mask) | (bits & mask);
        doc->dirty = true;
        return S_OK;
    }

    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        return FillStat(*node, mode, flags, stat);
    }

private:
    HRESULT Live() const { return doc->closed ? STG_E_REVERTED : S_OK; }

    HRESULT CreateElement(LPCOLESTR name, DWORD childMode, bool isStorage, void** out) {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        std::u16string n;
        if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        return ComGuard([&]() -> HRESULT {
            auto& c = node->children;
            for (auto it = c.begin(); it != c.end(); ++it)
                if (SameName((*it)->name, n)) {
                    if (!(childMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
                    c.erase(it);
                    break;
                }
            auto element = std::make_shared<Node>();
            element->name = n;
            element->isStorage = isStorage;
            c.push_back(element);
            doc->dirty = true;
            *out = Wrap(element, childMode | STGM_READWRITE);
            return S_OK;
        });
    }

    HRESULT OpenElement(LPCOLESTR name, DWORD childMode, bool isStorage, void** out) {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        std::u16string n;
        if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
        auto element = FindChild(*node, n);
        if (!element || element->isStorage != isStorage) return STG_E_FILENOTFOUND;
        if (Writes(childMode) && !writable) return STG_E_ACCESSDENIED;
        return ComGuard([&] {
            *out = Wrap(element, childMode);
            return S_OK;
        });
    }

    // A new object for the element; its interface pointer as void*.
    void* Wrap(const std::shared_ptr<Node>& element, DWORD childMode) {
        bool childWrites = writable && Writes(childMode);
        if (element->isStorage) {
            auto* s = new Storage(nullptr);
            s->doc = doc;
            s->node = element;
            s->writable = childWrites;
            s->mode = childMode;
            return static_cast<IStorage*>(s);
        }
        auto* s = new Stream(nullptr);
        s->doc = doc;
        s->node = element;
        s->writable = childWrites;
        s->mode = childMode;
        return static_cast<IStream*>(s);
    }
};

HRESULT MakeRoot(std::shared_ptr<Document> doc, DWORD mode, IStorage** storage) {
    return ComGuard([&] {
        auto* s = new Storage(nullptr);
        s->doc = std::move(doc);
        s->node = s->doc->root;
        s->isRoot = true;
        s->writable = s->doc->writable;
        s->mode = mode;
        *storage = s;
        return S_OK;
    });
}

HRESULT ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        return fs::exists(path, ec) ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return STG_E_READFAULT;
    if (static_cast<std::uint64_t>(size) > kMaxFileBytes) return STG_E_DOCFILECORRUPT;
    in.seekg(0);
    bytes->resize(static_cast<std::size_t>(size));
    if (size && !in.read(reinterpret_cast<char*>(bytes->data()), size)) return STG_E_READFAULT;
    return S_OK;
}

}  // namespace

HRESULT StgCreateDocfile(const fs::path& path, DWORD mode, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (path.empty()) return STG_E_INVALIDNAME;
    std::error_code ec;
    if (!(mode & STGM_CREATE) && fs::exists(path, ec)) return STG_E_FILEALREADYEXISTS;
    return ComGuard([&] {
        auto doc = std::make_shared<Document>();
        doc->path = path;
        doc->writable = true;
        doc->root = std::make_shared<Node>();
        doc->root->isStorage = true;
        doc->root->name = Utf8ToUtf16(path.filename().string());
        HRESULT hr = WriteCompoundFile(path, *doc->root);
        if (FAILED(hr)) return hr;
        return MakeRoot(std::move(doc), mode | STGM_READWRITE, storage);
    });
}

HRESULT StgCreateDocfileInMemory(IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    return ComGuard([&] {
        auto doc = std::make_shared<Document>();
        doc->writable = true;
        doc->root = std::make_shared<Node>();
        doc->root->isStorage = true;
        return MakeRoot(std::move(doc), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, storage);
    });
}

HRESULT StgSaveToMemory(IStorage* storage, std::vector<std::uint8_t>& bytes) {
    auto* root = dynamic_cast<Storage*>(storage);
    if (!root || !root->isRoot || !root->doc || !root->doc->root) return STG_E_INVALIDPOINTER;
    InitGsf();
    GsfOutput* sink = gsf_output_memory_new();
    if (!sink) return E_OUTOFMEMORY;
    return ComGuard([&] { return WriteCompoundTo(sink, *root->doc->root, &bytes); });
}

HRESULT StgOpenStorage(const fs::path& path, DWORD mode, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    return ComGuard([&] {
        std::vector<std::uint8_t> bytes;
        HRESULT hr = ReadWholeFile(path, &bytes);
        if (FAILED(hr)) return hr;
        auto doc = std::make_shared<Document>();
        hr = ReadCompoundBytes(bytes, &doc->root);
        if (FAILED(hr)) return hr;
        doc->root->name = Utf8ToUtf16(path.filename().string());
        doc->path = path;
        doc->writable = Writes(mode);
        return MakeRoot(std::move(doc), mode, storage);
    });
}

HRESULT StgOpenStorageFromMemory(std::span<const std::uint8_t> bytes, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    return ComGuard([&] {
        auto doc = std::make_shared<Document>();
        HRESULT hr = ReadCompoundBytes(bytes, &doc->root);
        if (FAILED(hr)) return hr;
        return MakeRoot(std::move(doc), STGM_READ, storage);
    });
}

bool StgIsStorageFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[8] = {};
    return in.read(reinterpret_cast<char*>(head), 8) && std::memcmp(head, kSignature, 8) == 0;
}

HRESULT CreateMemoryStream(IStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    return ComGuard([&] {
        auto* s = new Stream(nullptr);
        s->node = std::make_shared<Node>();
        *stream = s;
        return S_OK;
    });
}
