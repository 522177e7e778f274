/*
 * Keeps a compound file as a tree of Nodes in memory and serves it through COM storage and stream
 * objects. Opening reads the whole file, checks its sectors and builds the tree with
 * CompoundReader; callers then read and change only the Nodes. WriteCompoundTo turns the tree back
 * into sectors: on creation, on Commit, when a changed root Storage is released, or on request
 * into memory. The storages and streams opened from one root share its Document, whose closed flag
 * makes them fail once the root is gone and whose dirty flag says that the tree has changed.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Bounds on what a file may make the reader hold: a damaged or hostile
// directory can point many entries at the same sectors.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
constexpr std::size_t kMaxTotalStreamBytes = std::size_t{1} << 30;
// Counted over the whole file by ReadElement. Together with kMaxDepth, which bounds the nesting of
// ReadStorage calls, it limits the memory and the stack that one file can claim.
constexpr std::size_t kMaxElements = 1 << 16;
constexpr int kMaxDepth = 64;
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// An element's name folded to upper case, as names compare; kept within the
// element so that its entry in the parent's index needs no string of its own.
struct FoldedName {
    std::array<char16_t, kStorageMaxNameLength> units{};
    std::uint8_t size = 0;
    std::u16string_view View() const { return {units.data(), size}; }
};

// An element of the tree: a storage uses clsid, children and byName, a stream uses data. children
// and byName hold the same elements, the vector for their order and the map for lookup, and must
// change together. The map's keys point into the child's folded field, so that field must not
// change while the child is in the map, and Nodes stay behind shared_ptr so that its address
// holds.
struct Node {
    std::u16string name;
    FoldedName folded;
    bool isStorage = false;
    CLSID clsid{};
    DWORD stateBits = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::shared_ptr<Node>> children;
    // The children by their folded names (views of the children's own).
    std::unordered_map<std::u16string_view, std::shared_ptr<Node>> byName;
};

// One open compound file (or none, for a memory stream).
struct Document {
    fs::path path;
    // Set once when the document is made or opened; without it Commit and the release of the root
    // leave the file alone.
    bool writable = false;
    // Set when the root Storage is destroyed. Child objects keep the Document alive through their
    // shared_ptr and answer STG_E_REVERTED from then on.
    bool closed = false;
    // Set by each change to the tree and cleared by a Commit that has written the file.
    bool dirty = false;
    std::shared_ptr<Node> root;
};

// Folds a to z only. Other letters compare as they are, so two names that differ in the case of an
// accented letter are different names. Lookup and the sibling order in NameBefore both rest on
// this.
char16_t FoldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Element names: 1 to 31 units, without the characters the format reserves.
HRESULT CheckName(LPCOLESTR name, std::u16string* out) {
    if (!name) return STG_E_INVALIDPOINTER;
    std::u16string n;
    for (const OLECHAR* p = name; *p; ++p) {
        if (*p == u'/' || *p == u'\\' || *p == u':' || *p == u'!') return STG_E_INVALIDNAME;
        n += *p;
        // Checked inside the loop, so an overlong name is given up at its 32nd unit instead of
        // being read to its end.
        if (n.size() > kStorageMaxNameLength) return STG_E_INVALIDNAME;
    }
    if (n.empty()) return STG_E_INVALIDNAME;
    *out = std::move(n);
    return S_OK;
}

// False for a name longer than element names may be (no child has it).
bool Fold(std::u16string_view name, FoldedName& out) {
    if (name.size() > out.units.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) out.units[i] = FoldCase(name[i]);
    out.size = static_cast<std::uint8_t>(name.size());
    return true;
}

// Looks the name up by its folded form, so data finds an element named DATA. A name too long to
// fold gives null, as an unknown one does.
std::shared_ptr<Node> FindChild(const Node& parent, std::u16string_view name) {
    FoldedName key;
    if (!Fold(name, key)) return nullptr;
    auto it = parent.byName.find(key.View());
    return it == parent.byName.end() ? nullptr : it->second;
}

// Names the child (at most kStorageMaxNameLength units, as checked).
void SetName(Node& child, std::u16string name) {
    child.name = std::move(name);
    Fold(child.name, child.folded);
}

// The child must be named already, since its folded name is the key. The parent must hold no child
// of that folded name: the map would replace its entry while the vector kept both.
void AddChild(Node& parent, std::shared_ptr<Node> child) {
    parent.byName[child->folded.View()] = child;
    parent.children.push_back(std::move(child));
}

// The caller's shared_ptr keeps the node alive while map and vector let go of it, which matters
// because the key passed to erase lies inside the node. The child must belong to the parent, as
// the vector's erase needs a real position. Objects still open on the element go on using it, but
// it is no longer part of what gets written.
void RemoveChild(Node& parent, const std::shared_ptr<Node>& child) {
    parent.byName.erase(child->folded.View());
    auto& c = parent.children;
    c.erase(std::find(c.begin(), c.end(), child));
}

// STGM_READ has the value zero and so no bit to test; reading is what remains when neither write
// bit is set.
bool Writes(DWORD mode) { return (mode & (STGM_WRITE | STGM_READWRITE)) != 0; }

// Copies the text with a closing zero into memory from CoTaskMemAlloc, which the receiver of the
// STATSTG frees with CoTaskMemFree. Null means out of memory; empty text still gives a string of
// one zero unit.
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
    // With STATFLAG_NONAME pwcsName stays null from the reset above, so the caller has nothing to
    // free.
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

// ---- the file format
//
// A header sector, then sectors of 512 bytes chained by the allocation
// table (FAT). Streams below the cut-off live in 64-byte mini sectors inside
// the root entry's stream, chained by the mini allocation table. The
// directory is an array of 128-byte entries; each storage's children form a
// binary tree ordered by name length, then by name in upper case.

constexpr std::size_t kSectorShift = 9;
constexpr std::size_t kSectorSize = std::size_t{1} << kSectorShift;
constexpr std::size_t kMiniSectorShift = 6;
constexpr std::size_t kMiniSectorSize = std::size_t{1} << kMiniSectorShift;
// A stream of 4095 bytes takes 64 mini sectors, one of 4096 takes 8 sectors of its own. The reader
// goes by the cut-off stored in the file's header instead.
constexpr std::size_t kMiniStreamCutoff = 4096;
constexpr std::size_t kEntrySize = 128;
// The list starts at byte 76 of the header and fills the rest of it: 76 + 109 * 4 = 512.
constexpr std::size_t kHeaderFatEntries = 109;
// The values from here to kFreeSector stand in table entries in place of a sector number, so real
// sector numbers have to stay below them.
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

// Stores the low byte first, whatever the machine's own order: 0x1234 becomes the bytes 34 12.
void PutU16(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value);
    at[1] = std::uint8_t(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

// The order of siblings in the directory tree.
bool NameBefore(std::u16string_view a, std::u16string_view b) {
    // Length decides first, so Z comes before AA; only names of equal length are compared unit by
    // unit.
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return FoldCase(a[i]) < FoldCase(b[i]);
    return false;
}

// ---- writing

struct EntryPlan {
    // Borrowed from the tree, which must stay alive and unchanged while the plan is in use.
    const Node* node = nullptr;
    std::uint8_t type = kTypeStream;
    // Indices into the plan, which are also the entry numbers in the file's directory.
    std::uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
    std::uint8_t colour = 1;  // black
    // Once planned, a sector number for a big stream and for the root's mini stream, a mini sector
    // number for a small stream, and 0 for a storage.
    std::uint32_t start = kEndOfChain;
    std::uint32_t size = 0;
};

// Makes the sorted run [first, last) of entries a balanced tree and returns
// its root. Nodes on the deepest level are red, the rest black: every path
// from the root then passes the same number of black nodes.
std::uint32_t BalancedTree(std::vector<EntryPlan>& entries, const std::vector<std::uint32_t>& sorted,
                           std::size_t first, std::size_t last, int depth, int deepest) {
    if (first >= last) return kNoEntry;
    // Taking the middle keeps the two halves within one entry of each other. Four sorted entries 0
    // to 3 give root 2, with 1 to its left, 3 to its right and 0 below 1; 0 is alone on level 2,
    // the deepest, and becomes red.
    const std::size_t middle = first + (last - first) / 2;
    EntryPlan& entry = entries[sorted[middle]];
    // In a tree of one entry deepest is 0; that entry is the root and stays black.
    entry.colour = depth == deepest && deepest > 0 ? 0 : 1;
    entry.left = BalancedTree(entries, sorted, first, middle, depth + 1, deepest);
    entry.right = BalancedTree(entries, sorted, middle + 1, last, depth + 1, deepest);
    return sorted[middle];
}

// The level of the deepest node in the tree that BalancedTree builds from count entries, the root
// being level 0: 1 gives 0, 3 gives 1, 4 gives 2, and an empty run gives -1.
int TreeDepth(std::size_t count) {
    int depth = -1;
    while (count > 0) {
        count /= 2;
        ++depth;
    }
    return depth;
}

// Appends the entries of node's children (and of theirs) and links them
// under parent.
void PlanChildren(std::vector<EntryPlan>& entries, std::uint32_t parent, const Node& node) {
    // All children of this storage are appended before any grandchild. Indices are kept rather
    // than references because push_back, here and in the recursive calls, may move the entries.
    std::vector<std::uint32_t> indices;
    indices.reserve(node.children.size());
    for (const auto& child : node.children) {
        EntryPlan entry;
        entry.node = child.get();
        entry.type = child->isStorage ? kTypeStorage : kTypeStream;
        indices.push_back(static_cast<std::uint32_t>(entries.size()));
        entries.push_back(entry);
    }
    // Only the index list is sorted. The entries stay in the order of node.children, and that
    // order decides where the streams are laid out in the file.
    std::sort(indices.begin(), indices.end(), [&](std::uint32_t a, std::uint32_t b) {
        return NameBefore(entries[a].node->name, entries[b].node->name);
    });
    const std::uint32_t root =
        BalancedTree(entries, indices, 0, indices.size(), 0, TreeDepth(indices.size()));
    entries[parent].child = root;
    for (std::uint32_t index : indices)
        if (entries[index].node->isStorage) PlanChildren(entries, index, *entries[index].node);
}

// Writes sectors in file order through a buffer, remembering the first
// failure.
class SectorSink {
public:
    // A sink works on a file or on a byte vector, and m_bytes tells which. The file stays the
    // caller's to close.
    explicit SectorSink(std::FILE* file) : m_file(file) { m_buffer.reserve(kBufferSize); }
    explicit SectorSink(std::vector<std::uint8_t>* bytes) : m_bytes(bytes) {}

    void Write(const std::uint8_t* data, std::size_t size) {
        // The count goes on after a failure: the padding loops run to the
        // next boundary by it.
        m_written += size;
        if (m_failed || size == 0) return;
        if (m_bytes) {
            m_bytes->insert(m_bytes->end(), data, data + size);
            return;
        }
        // Sectors and table entries gather in a buffer of our own and go to
        // the file in large writes; runs larger than the buffer go directly.
        if (m_buffer.size() + size > kBufferSize) Flush();
        if (size >= kBufferSize) {
            if (std::fwrite(data, 1, size, m_file) != size) Fail();
            return;
        }
        m_buffer.insert(m_buffer.end(), data, data + size);
    }
    // Hands what the buffer holds to the file; called before it is closed.
    void Flush() {
        // After a failure the buffered bytes are dropped, since the file already lacks something
        // that belongs before them.
        if (m_failed || m_buffer.empty()) {
            m_buffer.clear();
            return;
        }
        if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) Fail();
        m_buffer.clear();
    }
    void WriteU32(std::uint32_t value) {
        std::uint8_t bytes[4];
        PutU32(bytes, value);
        Write(bytes, 4);
    }
    // A table of entries, a sector's worth at a time.
    void WriteU32s(const std::uint32_t* values, std::size_t count) {
        std::uint8_t bytes[kSectorSize];
        while (count > 0) {
            const std::size_t run = std::min(count, kSectorSize / 4);
            for (std::size_t k = 0; k < run; ++k) PutU32(bytes + 4 * k, values[k]);
            Write(bytes, 4 * run);
            values += run;
            count -= run;
        }
    }
    // The whole output is known in advance: memory grows once.
    void Reserve(std::size_t size) {
        if (m_bytes) m_bytes->reserve(m_bytes->size() + size);
    }
    // Zeros up to the next sector boundary.
    void Pad() {
        static const std::uint8_t kZeros[kSectorSize] = {};
        // Counted from the start of the output, which works because the header fills one sector
        // exactly. After 700 bytes, 324 zeros reach 1024; on a boundary nothing is added.
        const std::size_t rest = m_written % kSectorSize;
        if (rest) Write(kZeros, kSectorSize - rest);
    }
    // Free entries up to the next sector boundary of a table (tables are
    // written in whole entries).
    void PadTable() {
        // A mini allocation table of 3 entries ends 12 bytes into its sector, so (512 - 12) / 4 =
        // 125 free entries follow.
        const std::size_t rest = m_written % kSectorSize;
        if (!rest) return;
        std::uint32_t free[kSectorSize / 4];
        std::fill(std::begin(free), std::end(free), kFreeSector);
        WriteU32s(free, (kSectorSize - rest) / 4);
    }
    bool Failed() const { return m_failed; }
    int Error() const { return m_error; }
    void Fail() {
        // Only the errno of the first failure is kept; later calls may change it or fail for
        // another reason.
        if (!m_failed) m_error = errno;
        m_failed = true;
    }

private:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    std::FILE* m_file = nullptr;
    std::vector<std::uint8_t>* m_bytes = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_written = 0;
    bool m_failed = false;
    int m_error = 0;
};

// Rounds up: 0 bytes need no sector, 1 to 512 need one, 513 need two.
std::size_t SectorsFor(std::size_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

// Writes the file for the tree under root: the header, the big streams,
// the mini stream, the mini allocation table, the directory, the allocation
// table and its extension sectors, in that order. Only the directory plan
// and the allocation table are held; the streams go straight to the file.
void WriteCompoundTo(SectorSink& sink, const Node& root) {
    // The work goes in two passes. The place of each part is planned first, because the header at
    // the front already names them; then the parts are written in file order without seeking back.
    // Both passes walk the entries in the same order, and a change to that order in one must be
    // made in the other.
    std::vector<EntryPlan> entries(1);
    entries[0].node = &root;
    entries[0].type = kTypeRoot;
    PlanChildren(entries, 0, root);

    // Small streams go to the mini stream, the others to their own sectors.
    std::size_t miniSectors = 0;
    std::size_t dataSectors = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EntryPlan& entry = entries[i];
        if (entry.type != kTypeStream) {
            entry.start = 0;
            continue;
        }
        // Two counters run side by side, one in mini sectors and one in sectors. Streams of 100,
        // 5000 and 4096 bytes start at mini sector 0, sector 0 and sector 10, as 100 bytes take 2
        // mini sectors and 5000 take 10 sectors.
        const std::size_t size = entry.node->data.size();
        entry.size = static_cast<std::uint32_t>(size);
        if (size == 0) {
            entry.start = kEndOfChain;
        } else if (size < kMiniStreamCutoff) {
            entry.start = static_cast<std::uint32_t>(miniSectors);
            miniSectors += (size + kMiniSectorSize - 1) / kMiniSectorSize;
        } else {
            // The big streams come right after the header, so this count is already the final
            // sector number.
            entry.start = static_cast<std::uint32_t>(dataSectors);
            dataSectors += SectorsFor(size);
        }
    }
    const std::size_t miniBytes = miniSectors * kMiniSectorSize;
    const std::size_t miniStreamSectors = SectorsFor(miniBytes);
    const std::size_t miniFatSectors = SectorsFor(miniSectors * 4);
    const std::size_t directorySectors = SectorsFor(entries.size() * kEntrySize);
    const std::size_t perSector = kSectorSize / 4;
    // The allocation table must also cover its own sectors and the extension sectors, so both
    // counts are raised until they hold still. With 128 other sectors the first round asks for 1
    // table sector, the second, counting 129, for 2, and the third, counting 130, again for 2.
    // Neither count goes down from one round to the next.
    std::size_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        const std::size_t total = dataSectors + miniStreamSectors + miniFatSectors + directorySectors + fatSectors +
                                  difatSectors;
        const std::size_t needFat = (total + perSector - 1) / perSector;
        // An extension sector lists 127 table sectors, its last place being the link to the next
        // one. So 110 table sectors need one extension sector, 236 still one, and 237 two.
        const std::size_t needDifat =
            needFat > kHeaderFatEntries ? (needFat - kHeaderFatEntries + perSector - 2) / (perSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    // The parts follow one another as they are written below. Sector 0 is the one after the
    // header.
    const std::size_t miniStreamStart = dataSectors;
    const std::size_t miniFatStart = miniStreamStart + miniStreamSectors;
    const std::size_t directoryStart = miniFatStart + miniFatSectors;
    const std::size_t fatStart = directoryStart + directorySectors;
    const std::size_t difatStart = fatStart + fatSectors;
    // Higher sector numbers would be taken for the special marks in the table.
    // WriteCompoundToMemory and WriteCompoundFile turn the exception into STG_E_MEDIUMFULL.
    if (difatStart + difatSectors >= kDifatSector) throw std::length_error("compound file too large");
    // The root entry carries the mini stream, whose place is known only now that the big streams
    // have been counted.
    entries[0].start = miniBytes ? static_cast<std::uint32_t>(miniStreamStart) : kEndOfChain;
    entries[0].size = static_cast<std::uint32_t>(miniBytes);

    // The header, with the first 109 allocation-table sectors.
    std::uint8_t header[kSectorSize] = {};
    std::memcpy(header, kSignature, sizeof kSignature);
    PutU16(header + 24, 0x3E);
    PutU16(header + 26, 3);
    PutU16(header + 28, 0xFFFE);
    // SectorsFitTheFile and CompoundReader look up the shifts, the cut-off, the start sectors and
    // the table's size by these same offsets, so both sides have to change together.
    PutU16(header + 30, kSectorShift);
    PutU16(header + 32, kMiniSectorShift);
    PutU32(header + 44, static_cast<std::uint32_t>(fatSectors));
    PutU32(header + 48, static_cast<std::uint32_t>(directoryStart));
    PutU32(header + 56, kMiniStreamCutoff);
    PutU32(header + 60, miniFatSectors ? static_cast<std::uint32_t>(miniFatStart) : kEndOfChain);
    PutU32(header + 64, static_cast<std::uint32_t>(miniFatSectors));
    PutU32(header + 68, difatSectors ? static_cast<std::uint32_t>(difatStart) : kEndOfChain);
    PutU32(header + 72, static_cast<std::uint32_t>(difatSectors));
    // Places past the last table sector are marked free; table sectors beyond the 109th are listed
    // in the extension sectors at the end.
    for (std::size_t k = 0; k < kHeaderFatEntries; ++k)
        PutU32(header + 76 + 4 * k, k < fatSectors ? static_cast<std::uint32_t>(fatStart + k) : kFreeSector);
    sink.Reserve((1 + difatStart + difatSectors) * kSectorSize);
    sink.Write(header, kSectorSize);

    // Every run of sectors is one chain of consecutive sectors.
    std::vector<std::uint32_t> fat(fatSectors * perSector, kFreeSector);
    auto chain = [&](std::size_t first, std::size_t count) {
        // For first 10 and count 3 this sets entry 10 to 11, 11 to 12 and 12 to the end mark. A
        // count of 0 changes nothing.
        for (std::size_t k = 0; k < count; ++k)
            fat[first + k] = k + 1 < count ? static_cast<std::uint32_t>(first + k + 1) : kEndOfChain;
    };
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const EntryPlan& entry = entries[i];
        if (entry.type != kTypeStream || entry.size < kMiniStreamCutoff) continue;
        // The sink stands at sector entry.start here, because the planning loop counted the same
        // streams in the same order. Pad then brings it to the start of the next one.
        sink.Write(entry.node->data.data(), entry.size);
        sink.Pad();
        chain(entry.start, SectorsFor(entry.size));
    }
    // Mini sectors are allotted in entry order, as planned above.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const EntryPlan& entry = entries[i];
        if (entry.type != kTypeStream || entry.size == 0 || entry.size >= kMiniStreamCutoff) continue;
        static const std::uint8_t kZeros[kMiniSectorSize] = {};
        sink.Write(entry.node->data.data(), entry.size);
        // Each small stream fills whole mini sectors: 100 bytes are followed by 28 zeros, and the
        // next stream starts where the plan says.
        if (const std::size_t rest = entry.size % kMiniSectorSize) sink.Write(kZeros, kMiniSectorSize - rest);
    }
    sink.Pad();
    chain(miniStreamStart, miniStreamSectors);
    // Entry n of this table belongs to mini sector n, which holds because the streams are walked
    // in the order of allotment. A stream of 100 bytes at mini sector 3 adds two entries, 4 and
    // the end mark.
    std::vector<std::uint32_t> miniFat;
    miniFat.reserve(miniSectors);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const EntryPlan& entry = entries[i];
        if (entry.type != kTypeStream || entry.size == 0 || entry.size >= kMiniStreamCutoff) continue;
        const std::size_t count = (entry.size + kMiniSectorSize - 1) / kMiniSectorSize;
        for (std::size_t k = 1; k <= count; ++k)
            miniFat.push_back(k < count ? static_cast<std::uint32_t>(entry.start + k) : kEndOfChain);
    }
    sink.WriteU32s(miniFat.data(), miniFat.size());
    sink.PadTable();
    chain(miniFatStart, miniFatSectors);

    // Four entries fill a sector, so 5 entries make 2 sectors with 3 unused slots. Those slots
    // keep type 0 and get empty links.
    for (std::size_t i = 0; i < directorySectors * (kSectorSize / kEntrySize); ++i) {
        std::uint8_t at[kEntrySize] = {};
        if (i < entries.size()) {
            const EntryPlan& entry = entries[i];
            // The root's Node may carry the file's name for Stat; in the directory the root goes
            // by this fixed name.
            const std::u16string name = i == 0 ? std::u16string(u"Root Entry") : entry.node->name;
            for (std::size_t k = 0; k < name.size(); ++k) PutU16(at + 2 * k, name[k]);
            // The length counts bytes and includes the closing zero, which the cleared entry
            // supplies. Root Entry gives 22, and a name of 31 units gives 64, the whole field.
            PutU16(at + 64, static_cast<std::uint32_t>((name.size() + 1) * 2));
            at[66] = entry.type;
            at[67] = entry.colour;
            PutU32(at + 68, entry.left);
            PutU32(at + 72, entry.right);
            PutU32(at + 76, entry.child);
            if (entry.type != kTypeStream) {
                const auto clsid = GuidToBytes(entry.node->clsid);
                std::memcpy(at + 80, clsid.data(), 16);
            }
            PutU32(at + 96, entry.node->stateBits);
            PutU32(at + 116, entry.start);
            PutU32(at + 120, entry.size);
        } else {
            PutU32(at + 68, kNoEntry);
            PutU32(at + 72, kNoEntry);
            PutU32(at + 76, kNoEntry);
        }
        sink.Write(at, kEntrySize);
    }
    chain(directoryStart, directorySectors);

    // The table marks its own sectors and the extension sectors, so that no chain lays claim to
    // them. This and the chain calls must be done before the table is written below.
    for (std::size_t k = 0; k < fatSectors; ++k) fat[fatStart + k] = kFatSector;
    for (std::size_t k = 0; k < difatSectors; ++k) fat[difatStart + k] = kDifatSector;
    sink.WriteU32s(fat.data(), fat.size());

    // The allocation-table sectors past the header's 109, each extension
    // sector ending in the next one's number.
    std::size_t listed = std::min(fatSectors, kHeaderFatEntries);
    for (std::size_t d = 0; d < difatSectors; ++d) {
        // listed runs on from one extension sector to the next; places past the last table sector
        // are marked free.
        for (std::size_t k = 0; k + 1 < perSector; ++k, ++listed)
            sink.WriteU32(listed < fatSectors ? static_cast<std::uint32_t>(fatStart + listed) : kFreeSector);
        sink.WriteU32(d + 1 < difatSectors ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
    }
}

// Gives the complete output or, on the two errors handled here, an empty vector. Failed need not
// be asked, because the sink sets it only when writing to a file; a vector that cannot grow throws
// instead.
HRESULT WriteCompoundToMemory(const Node& root, std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    SectorSink sink(bytes);
    try {
        WriteCompoundTo(sink, root);
    } catch (const std::length_error&) {
        bytes->clear();
        return STG_E_MEDIUMFULL;
    } catch (const std::bad_alloc&) {
        bytes->clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT WriteCompoundFile(const fs::path& path, const Node& root) {
    // A document held in memory has no file to write.
    if (path.empty()) return S_OK;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        // A missing parent directory is told apart from a file that cannot be opened for writing.
        HRESULT hr = STG_E_ACCESSDENIED;
        std::error_code ec;
        if (path.has_parent_path() && !fs::is_directory(path.parent_path(), ec)) hr = STG_E_PATHNOTFOUND;
        return hr;
    }
    SectorSink sink(file);
    HRESULT hr = S_OK;
    // Cleared so that a failure recorded below does not pick up an errno from earlier calls.
    errno = 0;
    try {
        WriteCompoundTo(sink, root);
        sink.Flush();
    } catch (const std::length_error&) {
        hr = STG_E_MEDIUMFULL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Closing may be the first call to report that bytes held by the C library could not be
    // written, so its result counts as a write failure too.
    if (std::fclose(file) != 0) sink.Fail();
    if (FAILED(hr)) return hr;
    if (!sink.Failed()) return S_OK;
    // The first failed write decides the code: a full disk or an exhausted quota is reported apart
    // from other write errors.
    return sink.Error() == ENOSPC || sink.Error() == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

// ---- reading

struct ReadBudget {
    // Set once to the size of the input, as the upper bound for a single stream; the other two run
    // up over the whole tree.
    std::size_t fileBytes = 0;
    std::size_t streamBytes = 0;
    std::size_t elements = 0;
};

// Reads the low byte first, matching PutU32. The caller makes sure that at + 3 lies inside bytes,
// as nothing is checked here.
std::uint32_t ReadU32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

// True when every sector that the header and the allocation table use lies
// inside the file: a truncated file is refused before anything is read.
bool SectorsFitTheFile(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kLastRegular = 0xFFFFFFFA;  // higher values mark free or special sectors
    // The header fields read in this function lie in the first 512 bytes, which ReadCompoundBytes
    // has checked to exist.
    const unsigned shift = unsigned(bytes[30]) | unsigned(bytes[31]) << 8;
    if (shift != 9 && shift != 12) return false;
    const std::size_t sectorSize = std::size_t{1} << shift;
    if (bytes.size() < sectorSize) return false;
    // The header takes the space of one sector, and a partial last sector is not counted: 1300
    // bytes with 512-byte sectors leave (1300 - 512) / 512 = 1 sector, number 0.
    const std::size_t sectors = (bytes.size() - sectorSize) / sectorSize;
    auto inside = [&](std::uint32_t sector) { return sector < sectors; };
    auto sectorAt = [&](std::uint32_t sector) { return bytes.subspan((std::size_t(sector) + 1) * sectorSize, sectorSize); };

    // The allocation table's own sectors: from the header, then the chain of
    // extension sectors, each ending in the next one's number.
    const std::uint32_t fatCount = ReadU32At(bytes, 44);
    // The table cannot have more sectors than the file. This also bounds the vector filled next.
    if (fatCount > sectors) return false;
    std::vector<std::uint32_t> fat;
    for (std::size_t i = 0; i < kHeaderFatEntries && fat.size() < fatCount; ++i) fat.push_back(ReadU32At(bytes, 76 + 4 * i));
    std::uint32_t extension = ReadU32At(bytes, 68);
    std::uint32_t extensionCount = ReadU32At(bytes, 72);
    const std::size_t perSector = sectorSize / 4;
    while (fat.size() < fatCount) {
        // The count is tested before it drops, so a chain of extension sectors longer than the
        // header states ends here, even one that runs in a circle.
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
            // The table comes in whole sectors and may reach past the end of the file, but only
            // with free entries. With 130 sectors and 128 entries per table sector, entry 2 of the
            // second table sector stands for sector 130 and must be free.
            if (next == kFreeSector) continue;
            if (f * perSector + i >= sectors) return false;
            // Marks above kLastRegular are not sector numbers and pass.
            if (next <= kLastRegular && !inside(next)) return false;
        }
    }
    const std::uint32_t directory = ReadU32At(bytes, 48);
    const std::uint32_t miniFat = ReadU32At(bytes, 60);
    // The directory has to be there, while the mini allocation table may be absent.
    return inside(directory) && (miniFat == kEndOfChain || miniFat == kFreeSector || inside(miniFat));
}

// Gathers bytes of the file into a vector, one copy per run of adjacent
// pieces: a chain whose sectors follow each other in the file, as written,
// is copied at once. Flush copies what is still pending.
class RunCopier {
public:
    explicit RunCopier(std::vector<std::uint8_t>& out) : m_out(out) {}
    // Extends the pending run when the piece begins exactly where the run ends, so sectors 4, 5, 6
    // and 9 make two copies. Only pointers are kept until then: the pieces' memory must stay valid
    // up to the final Flush, which the user of the class has to call.
    void Add(std::span<const std::uint8_t> piece) {
        if (piece.empty()) return;
        if (m_size == 0 || m_first + m_size != piece.data()) {
            Flush();
            m_first = piece.data();
        }
        m_size += piece.size();
        m_added += piece.size();
    }
    // The bytes added so far, copied or not.
    std::size_t Size() const { return m_added; }
    void Flush() {
        if (m_size) m_out.insert(m_out.end(), m_first, m_first + m_size);
        m_size = 0;
    }

private:
    std::vector<std::uint8_t>& m_out;
    const std::uint8_t* m_first = nullptr;
    std::size_t m_size = 0;
    std::size_t m_added = 0;
};

// Reads the directory tree and every stream of a file whose sectors fit it.
// Every count, index and chain comes from outside: each is checked against
// what the file holds before it is used.
class CompoundReader {
public:
    // Needs input that SectorsFitTheFile has accepted, and keeps only a view of it. A reader
    // serves for one Read, since m_fat is appended to and the budget is not reset.
    explicit CompoundReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    HRESULT Read(Node& root) {
        const unsigned shift = unsigned(m_bytes[30]) | unsigned(m_bytes[31]) << 8;
        const unsigned miniShift = unsigned(m_bytes[32]) | unsigned(m_bytes[33]) << 8;
        // ReadMini works with 64-byte mini sectors only, so any other size is refused.
        if ((shift != 9 && shift != 12) || miniShift != kMiniSectorShift) return STG_E_DOCFILECORRUPT;
        m_sectorSize = std::size_t{1} << shift;
        m_sectors = (m_bytes.size() - m_sectorSize) / m_sectorSize;
        m_cutoff = ReadU32At(m_bytes, 56);
        m_budget.fileBytes = m_bytes.size();
        // The order matters from here on: the directory is found through the allocation table, the
        // root entry through the directory, and the small streams through the mini stream that the
        // root entry names.
        if (!ReadFat()) return STG_E_DOCFILECORRUPT;

        std::vector<std::uint8_t> directory;
        // No length is known for the directory, so its whole chain is taken, up to the limit.
        if (!ReadRegular(ReadU32At(m_bytes, 48), kMaxFileBytes, true, directory)) return STG_E_DOCFILECORRUPT;
        m_directory = directory;
        m_entryCount = directory.size() / kEntrySize;
        if (m_entryCount == 0 || Entry(0)[66] != kTypeRoot) return STG_E_DOCFILECORRUPT;
        m_reached.assign(m_entryCount, false);
        // Marked beforehand, so a link that leads back to the root refuses the file.
        m_reached[0] = true;

        // The mini stream and its allocation table.
        std::vector<std::uint8_t> table;
        const std::uint32_t miniFatStart = ReadU32At(m_bytes, 60);
        if (miniFatStart != kEndOfChain && miniFatStart != kFreeSector &&
            !ReadRegular(miniFatStart, kMaxFileBytes, true, table))
            return STG_E_DOCFILECORRUPT;
        // Without a table this stays empty, and ReadMini then refuses any small stream that has
        // content.
        m_miniFat.resize(table.size() / 4);
        for (std::size_t i = 0; i < m_miniFat.size(); ++i) m_miniFat[i] = ReadU32At(table, 4 * i);
        const std::uint64_t miniSize = EntrySize(Entry(0));
        // Compared in 64 bits, before the value is narrowed and used to reserve memory.
        if (miniSize > m_bytes.size()) return STG_E_DOCFILECORRUPT;
        if (miniSize > 0 && !MiniStreamSectors(ReadU32At(Entry(0), 116), std::size_t(miniSize)))
            return STG_E_DOCFILECORRUPT;
        m_miniSize = std::size_t(miniSize);

        root.clsid = *GuidFromBytes(Entry(0).subspan(80, 16));
        return ReadStorage(ReadU32At(Entry(0), 76), root, 0);
    }

private:
    // The + 1 steps over the header: with 512-byte sectors, number 0 starts at byte 512. The
    // caller has checked index against m_sectors.
    std::span<const std::uint8_t> Sector(std::uint32_t index) const {
        return m_bytes.subspan((std::size_t(index) + 1) * m_sectorSize, m_sectorSize);
    }
    // Needs an index below m_entryCount. The span points into m_directory, which must not change
    // while it is in use.
    std::span<const std::uint8_t> Entry(std::uint32_t index) const {
        return std::span<const std::uint8_t>(m_directory).subspan(std::size_t(index) * kEntrySize, kEntrySize);
    }
    // A stream's size; files of 512-byte sectors keep only the low half.
    std::uint64_t EntrySize(std::span<const std::uint8_t> entry) const {
        const std::uint64_t low = ReadU32At(entry, 120);
        return m_sectorSize == 512 ? low : low | std::uint64_t(ReadU32At(entry, 124)) << 32;
    }

    // The allocation table, from the sectors the header and its extension
    // sectors list.
    bool ReadFat() {
        // Collects the numbers of the table's sectors first, then joins their entries in that
        // order, so that m_fat[n] is the successor of sector n. The result can have more or fewer
        // entries than the file has sectors, and so the chain walkers test an index against both.
        const std::uint32_t fatCount = ReadU32At(m_bytes, 44);
        if (fatCount > m_sectors) return false;
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < kHeaderFatEntries && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(ReadU32At(m_bytes, 76 + 4 * i));
        std::uint32_t extension = ReadU32At(m_bytes, 68);
        std::uint32_t extensionCount = ReadU32At(m_bytes, 72);
        const std::size_t perSector = m_sectorSize / 4;
        while (fatSectors.size() < fatCount) {
            if (extensionCount-- == 0 || extension >= m_sectors) return false;
            const auto sector = Sector(extension);
            for (std::size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(ReadU32At(sector, 4 * i));
            extension = ReadU32At(sector, 4 * (perSector - 1));
        }
        m_fat.reserve(fatSectors.size() * perSector);
        for (std::uint32_t index : fatSectors) {
            if (index >= m_sectors) return false;
            const auto sector = Sector(index);
            for (std::size_t i = 0; i < perSector; ++i) m_fat.push_back(ReadU32At(sector, 4 * i));
        }
        return true;
    }

    // The bytes of the chain of regular sectors from start: size of them, or
    // the whole chain when whole is set (up to size bytes).
    bool ReadRegular(std::uint32_t start, std::size_t size, bool whole, std::vector<std::uint8_t>& out) const {
        out.clear();
        // Room for it all at once, rather than growing sector by sector: a
        // whole chain is counted first (the loop below checks it again).
        std::size_t room = size;
        if (whole) {
            // The count stops at the end mark, at an index outside the table, or once it passes
            // the number of sectors, so a circular chain cannot hold it up.
            std::size_t count = 0;
            for (std::uint32_t at = start; at != kEndOfChain && at < m_fat.size() && count <= m_sectors; at = m_fat[at])
                ++count;
            room = std::min(size, count * m_sectorSize);
        }
        out.reserve(room);
        RunCopier copier(out);
        std::size_t steps = 0;
        // With a given size the walk ends as soon as enough bytes are there, whatever the table
        // says next: 5000 bytes in 512-byte sectors take nine full sectors and 392 bytes of a
        // tenth. With whole set only the end mark ends it, and size is a limit.
        for (std::uint32_t at = start; whole ? at != kEndOfChain : copier.Size() < size; at = m_fat[at]) {
            // A chain longer than the file has sectors goes round in a circle.
            if (at >= m_sectors || at >= m_fat.size() || ++steps > m_sectors) return false;
            const auto sector = Sector(at);
            const std::size_t take = whole ? sector.size() : std::min(sector.size(), size - copier.Size());
            if (whole && copier.Size() + take > size) return false;
            copier.Add(sector.first(take));
        }
        copier.Flush();
        return true;
    }

    // The regular sectors of the mini stream, size bytes from start, checked
    // as ReadRegular checks a chain: mini sectors are read from the file's
    // bytes through them.
    bool MiniStreamSectors(std::uint32_t start, std::size_t size) {
        // Keeps sector numbers and not bytes, so the mini stream need not be copied. Element k
        // holds the bytes of the mini stream from k * m_sectorSize on.
        m_miniSectors.clear();
        m_miniSectors.reserve((size + m_sectorSize - 1) / m_sectorSize);
        std::size_t steps = 0, covered = 0;
        for (std::uint32_t at = start; covered < size; at = m_fat[at]) {
            if (at >= m_sectors || at >= m_fat.size() || ++steps > m_sectors) return false;
            m_miniSectors.push_back(at);
            covered += m_sectorSize;
        }
        return true;
    }

    // Follows the mini allocation table as ReadRegular follows the main one. The step limit is the
    // number of whole mini sectors in the mini stream, so a circular chain is refused.
    bool ReadMini(std::uint32_t start, std::size_t size, std::vector<std::uint8_t>& out) const {
        out.clear();
        out.reserve(size);
        RunCopier copier(out);
        std::size_t steps = 0;
        for (std::uint32_t at = start; copier.Size() < size; at = m_miniFat[at]) {
            if (at >= m_miniFat.size() || ++steps > m_miniSize / kMiniSectorSize) return false;
            const std::size_t offset = std::size_t(at) * kMiniSectorSize;
            if (offset + kMiniSectorSize > m_miniSize) return false;
            // A mini sector lies inside one regular sector of the mini stream.
            const auto sector = Sector(m_miniSectors[offset / m_sectorSize]);
            const std::size_t take = std::min(kMiniSectorSize, size - copier.Size());
            copier.Add(sector.subspan(offset % m_sectorSize, take));
        }
        copier.Flush();
        return true;
    }

    // The children of a storage: the tree under first, walked in order
    // without recursion (a writer may chain siblings into one long branch),
    // then read, into room made for all of them at once. An entry reached
    // twice, from anywhere, refuses the file.
    HRESULT ReadStorage(std::uint32_t first, Node& node, int depth) {
        // ReadStorage and ReadElement call each other once per nested storage, so this bounds the
        // recursion.
        if (depth > kMaxDepth) return STG_E_DOCFILECORRUPT;
        std::vector<std::uint32_t> pending, order;
        std::uint32_t at = first;
        while (at != kNoEntry || !pending.empty()) {
            // Goes down the left links and stacks the entries passed; each is then taken after its
            // left subtree and before its right one. That gives the siblings in tree order, which
            // children keeps. The colours are not looked at.
            while (at != kNoEntry) {
                // The marks cover the whole file, so neither a loop among siblings nor a storage
                // listed under two parents gets through.
                if (at >= m_entryCount || m_reached[at]) return STG_E_DOCFILECORRUPT;
                m_reached[at] = true;
                pending.push_back(at);
                at = ReadU32At(Entry(at), 68);
            }
            const std::uint32_t index = pending.back();
            pending.pop_back();
            order.push_back(index);
            at = ReadU32At(Entry(index), 72);
        }
        node.children.reserve(order.size());
        node.byName.reserve(order.size());
        for (const std::uint32_t index : order)
            if (HRESULT hr = ReadElement(index, node, depth); FAILED(hr)) return hr;
        return S_OK;
    }

    HRESULT ReadElement(std::uint32_t index, Node& parent, int depth) {
        if (++m_budget.elements > kMaxElements) return STG_E_DOCFILECORRUPT;
        const auto entry = Entry(index);
        const std::uint8_t type = entry[66];
        if (type != kTypeStorage && type != kTypeStream) return STG_E_DOCFILECORRUPT;
        auto child = std::make_shared<Node>();
        // The stored length includes the closing zero, so one unit less is read: 22 bytes give 10
        // units, and 64 give 31, the longest name allowed. Writing the test as k + 1 < n avoids a
        // wrapped n - 1 when the length is 0, which gives an empty name.
        const std::size_t nameBytes = std::size_t(entry[64]) | std::size_t(entry[65]) << 8;
        if (nameBytes > 64 || nameBytes % 2 != 0) return STG_E_DOCFILECORRUPT;
        for (std::size_t k = 0; k + 1 < nameBytes / 2; ++k) {
            const char16_t unit = char16_t(entry[2 * k] | entry[2 * k + 1] << 8);
            if (unit == 0) break;
            child->name += unit;
        }
        Fold(child->name, child->folded);
        child->stateBits = ReadU32At(entry, 96);
        if (type == kTypeStorage) {
            child->isStorage = true;
            child->clsid = *GuidFromBytes(entry.subspan(80, 16));
            if (HRESULT hr = ReadStorage(ReadU32At(entry, 76), *child, depth + 1); FAILED(hr)) return hr;
        } else {
            const std::uint64_t size = EntrySize(entry);
            // streamBytes stays within the limit, so the subtraction cannot wrap. The running sum
            // is needed besides the first test because streams that share sectors can add up to
            // far more than the file's size.
            if (size > m_budget.fileBytes || size > kMaxTotalStreamBytes - m_budget.streamBytes)
                return STG_E_DOCFILECORRUPT;
            m_budget.streamBytes += std::size_t(size);
            const std::uint32_t start = ReadU32At(entry, 116);
            // An empty stream has no chain, so its start is ignored. The other streams are divided
            // by the header's cut-off.
            const bool ok = size == 0 || (size < m_cutoff ? ReadMini(start, std::size_t(size), child->data)
                                                           : ReadRegular(start, std::size_t(size), false, child->data));
            if (!ok) return STG_E_DOCFILECORRUPT;
        }
        // A damaged directory can name two elements alike; opening by name
        // could then reach only the first, so the file is refused.
        if (!parent.byName.try_emplace(child->folded.View(), child).second) return STG_E_DOCFILECORRUPT;
        parent.children.push_back(std::move(child));
        return S_OK;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_sectorSize = kSectorSize;
    std::size_t m_sectors = 0;
    std::size_t m_cutoff = kMiniStreamCutoff;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<std::uint8_t> m_directory;
    // The regular sectors of the mini stream, in order, and its size.
    std::vector<std::uint32_t> m_miniSectors;
    std::size_t m_miniSize = 0;
    std::size_t m_entryCount = 0;
    std::vector<bool> m_reached;
    ReadBudget m_budget;
};

HRESULT ReadCompoundBytes(std::span<const std::uint8_t> bytes, std::shared_ptr<Node>* root) {
    // The size is tested first, since the signature and the header fields lie in the first 512
    // bytes.
    if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return STG_E_INVALIDHEADER;
    if (bytes.size() > kMaxFileBytes) return STG_E_DOCFILECORRUPT;
    if (!SectorsFitTheFile(bytes)) return STG_E_DOCFILECORRUPT;
    auto node = std::make_shared<Node>();
    node->isStorage = true;
    CompoundReader reader(bytes);
    // The tree is built apart from *root, which is set only on success, so a refused file leaves
    // the caller's pointer as it was.
    HRESULT hr = ComGuard([&] { return reader.Read(*node); });
    if (FAILED(hr)) return hr;
    *root = std::move(node);
    return S_OK;
}

// ---- objects

class Stream : public ComObject<IStream> {
public:
    explicit Stream(ModuleCount* module) : ComObject(module) {}

    std::shared_ptr<Document> doc;  // null for a memory stream
    // Shared with clones and with other objects opened on the same element, so a write through one
    // is seen by the others at once.
    std::shared_ptr<Node> node;
    bool writable = true;
    // May lie past the end of the data. Read then gives 0 bytes, and writing bytes there fills the
    // gap with zeros.
    ULONGLONG position = 0;
    // Only reported by Stat and handed to clones; writable decides what is allowed.
    DWORD mode = STGM_READWRITE;

    // A short read is a success: with 10 bytes left, a request for 64 gives S_OK and a count of
    // 10, and at the end S_OK and 0. Callers have to look at the count.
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
        // The end of the write is checked before anything changes, so a refused write leaves data
        // and position as they were.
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
        // A sum that overflows or comes out negative is refused and position stays. In a stream of
        // 100 bytes, STREAM_SEEK_END with -30 gives 70, and with +30 gives 130, which is past the
        // end and allowed.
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
            // Shrinking drops the tail and growing adds zeros. position stays, even if it now lies
            // past the end.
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
        // Past the end nothing is available; the test comes first because the unsigned difference
        // would wrap.
        ULONGLONG available = position < node->data.size() ? node->data.size() - position : 0;
        ULONGLONG n = std::min(bytes.QuadPart, available);
        ULONGLONG done = 0;
        while (done < n) {
            // Pieces of at most 1 MiB bring the 64-bit length down to what Write takes as a ULONG.
            ULONG chunk = static_cast<ULONG>(std::min<ULONGLONG>(n - done, 1u << 20));
            ULONG w = 0;
            HRESULT hr = target->Write(node->data.data() + position + done, chunk, &w);
            done += w;
            // A short write without an error code is reported as a full target. What got across is
            // still counted and position moves by just that much, so the caller can go on from
            // there.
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

    // Writes go straight to the Node, so a stream has nothing of its own to commit or revert. The
    // file is written by Storage.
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
            // The copy shares the document and the data but has its own position, which starts at
            // the current one.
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
    // A memory stream has no Document, so nothing can close it.
    HRESULT Live() const { return doc && doc->closed ? STG_E_REVERTED : S_OK; }
    void MarkDirty() {
        if (doc) doc->dirty = true;
    }
};

class Storage;

class ElementEnumerator : public ComObject<IEnumSTATSTG> {
public:
    explicit ElementEnumerator(ModuleCount* module) : ComObject(module) {}
    // EnumElements fills this with a copy of the child list. Elements added or removed later do
    // not disturb the walk, while names and sizes are read from the Nodes when Next is called.
    std::vector<std::shared_ptr<Node>> items;
    std::size_t position = 0;

    HRESULT Next(ULONG count, STATSTG* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return STG_E_INVALIDPOINTER;
        ULONG done = 0;
        while (done < count && position < items.size()) {
            HRESULT hr = FillStat(*items[position], 0, STATFLAG_DEFAULT, &out[done]);
            if (FAILED(hr)) {
                // On an error the caller is told of no entries, so the names already allocated in
                // this call are freed here.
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
        // Skipping 5 with 3 left moves to the end and gives S_FALSE.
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
        // Releasing the root saves what has changed since the last Commit and ends the document
        // for its children. A destructor cannot return an error, so a caller who needs the result
        // of the write has to call Commit first.
        if (isRoot && !doc->closed) {
            if (doc->writable && doc->dirty) WriteCompoundFile(doc->path, *doc->root);
            doc->closed = true;
        }
    }

    std::shared_ptr<Document> doc;
    std::shared_ptr<Node> node;
    bool isRoot = false;
    // Never more than the parent had when this object was opened: Wrap combines the parent's flag
    // with the requested mode, so a storage opened for reading hands out read-only children.
    bool writable = false;
    DWORD mode = 0;

    HRESULT CreateStream(LPCOLESTR name, DWORD childMode, DWORD, DWORD, IStream** stream) override {
        // The cast holds because Wrap returns an IStream pointer as void* when isStorage is false,
        // and an IStorage pointer when it is true.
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
        // Read-only and in-memory documents have no file to bring up to date, so this counts as
        // success.
        if (!doc->writable || doc->path.empty()) return S_OK;
        // Writes the whole document, from whichever of its storages the call comes. After a
        // failure dirty stays as it was, and the root's destructor tries again if it is set.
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
        auto element = FindChild(*node, n);
        if (!element) return STG_E_FILENOTFOUND;
        RemoveChild(*node, element);
        doc->dirty = true;
        return S_OK;
    }

    HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        std::u16string from, to;
        if (HRESULT hr = CheckName(oldName, &from); FAILED(hr)) return hr;
        if (HRESULT hr = CheckName(newName, &to); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        auto element = FindChild(*node, from);
        if (!element) return STG_E_FILENOTFOUND;
        // Finding the element itself is allowed, so a rename may change just the case of letters,
        // as from data to Data.
        if (auto existing = FindChild(*node, to); existing && existing != element) return STG_E_FILEALREADYEXISTS;
        return ComGuard([&] {
            // The old key has to leave the map before SetName rewrites the units it points to, as
            // the entry could not be found by its old hash afterwards. The element keeps its place
            // in children.
            node->byName.erase(element->folded.View());
            SetName(*element, std::move(to));
            node->byName[element->folded.View()] = element;
            doc->dirty = true;
            return S_OK;
        });
    }

    // Nodes carry no times, so the call is accepted without effect.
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
        // Only the bits set in mask change: state 0xF0 with bits 0x0F and mask 0x3C gives 0xC0 |
        // 0x0C = 0xCC.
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

    // Serves CreateStream and CreateStorage. The new object can write whatever childMode asks for,
    // as this storage is writable once the check is passed and STGM_READWRITE is added to the
    // mode.
    HRESULT CreateElement(LPCOLESTR name, DWORD childMode, bool isStorage, void** out) {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (HRESULT hr = Live(); FAILED(hr)) return hr;
        std::u16string n;
        if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
        if (!writable) return STG_E_ACCESSDENIED;
        return ComGuard([&]() -> HRESULT {
            if (auto existing = FindChild(*node, n)) {
                // With STGM_CREATE an element of the same name gives way, be it a stream or a
                // storage, together with all it holds.
                if (!(childMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
                RemoveChild(*node, existing);
            }
            auto element = std::make_shared<Node>();
            // Must come before AddChild, which takes the folded name as the key.
            SetName(*element, std::move(n));
            element->isStorage = isStorage;
            AddChild(*node, element);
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
        // An element of the other kind is reported as not found.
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
            // Converting to the interface before void* matters: the caller reads the value back as
            // an IStorage pointer, which need not equal the address of the whole object.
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
        // doc is empty after the move, so the lines below go through s->doc.
        s->doc = std::move(doc);
        s->node = s->doc->root;
        s->isRoot = true;
        s->writable = s->doc->writable;
        s->mode = mode;
        *storage = s;
        return S_OK;
    });
}

// The file's bytes, in memory that is read into without being cleared first.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::span<const std::uint8_t> Span() const { return {data.get(), size}; }
};

HRESULT ReadWholeFile(const fs::path& path, FileBytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // A file that exists but does not open is reported as denied.
        return fs::exists(path, ec) ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return STG_E_READFAULT;
    // Refused by its size before any memory is taken for it.
    if (static_cast<std::uint64_t>(size) > kMaxFileBytes) return STG_E_DOCFILECORRUPT;
    in.seekg(0);
    bytes->data = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    bytes->size = static_cast<std::size_t>(size);
    // An empty file skips the read and is refused later by ReadCompoundBytes for want of a header.
    if (size && !in.read(reinterpret_cast<char*>(bytes->data.get()), size)) return STG_E_READFAULT;
    return S_OK;
}

}  // namespace

HRESULT StgCreateDocfile(const fs::path& path, DWORD mode, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (path.empty()) return STG_E_INVALIDNAME;
    std::error_code ec;
    // Only STGM_CREATE lets an existing file be replaced.
    if (!(mode & STGM_CREATE) && fs::exists(path, ec)) return STG_E_FILEALREADYEXISTS;
    return ComGuard([&] {
        auto doc = std::make_shared<Document>();
        doc->path = path;
        doc->writable = true;
        doc->root = std::make_shared<Node>();
        doc->root->isStorage = true;
        doc->root->name = Utf8ToUtf16(path.filename().string());
        // An empty compound file is written right away, so an unusable path shows here and not at
        // the first Commit.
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
        // path stays empty, so Commit and the release of the root write no file; StgSaveToMemory
        // gets the bytes out.
        doc->writable = true;
        doc->root = std::make_shared<Node>();
        doc->root->isStorage = true;
        return MakeRoot(std::move(doc), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, storage);
    });
}

HRESULT StgSaveToMemory(IStorage* storage, std::vector<std::uint8_t>& bytes) {
    // The cast gives null for a null pointer and for another implementation of IStorage. A child
    // storage is refused as well, since the output is the whole document.
    auto* root = dynamic_cast<Storage*>(storage);
    if (!root || !root->isRoot || !root->doc || !root->doc->root) return STG_E_INVALIDPOINTER;
    return ComGuard([&] { return WriteCompoundToMemory(*root->doc->root, &bytes); });
}

HRESULT StgOpenStorage(const fs::path& path, DWORD mode, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    return ComGuard([&] {
        FileBytes bytes;
        // The file is read completely and closed again. From then on the document lives in memory,
        // and changes reach the file through Commit or the release of the root.
        HRESULT hr = ReadWholeFile(path, &bytes);
        if (FAILED(hr)) return hr;
        auto doc = std::make_shared<Document>();
        hr = ReadCompoundBytes(bytes.Span(), &doc->root);
        if (FAILED(hr)) return hr;
        doc->root->name = Utf8ToUtf16(path.filename().string());
        doc->path = path;
        // Opened for reading, the root refuses changes, and through Wrap so do the elements below
        // it.
        doc->writable = Writes(mode);
        return MakeRoot(std::move(doc), mode, storage);
    });
}

HRESULT StgOpenStorageFromMemory(std::span<const std::uint8_t> bytes, IStorage** storage) {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    return ComGuard([&] {
        auto doc = std::make_shared<Document>();
        // The stream data is copied into the Nodes, so the caller may drop bytes after the call.
        // writable stays false, which makes this document read-only.
        HRESULT hr = ReadCompoundBytes(bytes, &doc->root);
        if (FAILED(hr)) return hr;
        return MakeRoot(std::move(doc), STGM_READ, storage);
    });
}

bool StgIsStorageFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[8] = {};
    // A missing file or one shorter than 8 bytes fails the read and gives false. Only the
    // signature is compared, so true does not promise that StgOpenStorage will accept the file.
    return in.read(reinterpret_cast<char*>(head), 8) && std::memcmp(head, kSignature, 8) == 0;
}

HRESULT CreateMemoryStream(IStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    return ComGuard([&] {
        auto* s = new Stream(nullptr);
        // With no Document there is no root to close the stream and no file to save it to; the
        // data lives as long as this stream or a clone of it.
        s->node = std::make_shared<Node>();
        *stream = s;
        return S_OK;
    });
}
