#pragma once
// Structured storage: streams, storages and compound files.
//
// A compound file (Compound File Binary format, written and read by the
// storage itself, every count and chain checked against the file) holds a
// root storage; a storage holds named streams and sub-storages and a class
// id. Opening reads the whole file into memory; changes are written to the
// file by the root storage's Commit and, for a root opened for writing, when
// its last reference is released. Commit
// reports a failed write; the write at release cannot, so callers that must
// know call Commit first. Once the root is gone, its streams and storages
// answer STG_E_REVERTED.
//
// Sharing flags are accepted and not enforced, and STGM_TRANSACTED changes
// nothing: every file behaves as described above. Element names compare
// without regard to ASCII case. One compound file is used by one thread at a
// time.
//
// Read gives S_OK with fewer bytes at the end of a stream, as the system
// does; ReadExact and WriteExact turn a short transfer into E_FAIL.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/com/unknown.h"

struct LARGE_INTEGER {
    LONGLONG QuadPart = 0;
};
struct ULARGE_INTEGER {
    ULONGLONG QuadPart = 0;
};
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

inline constexpr DWORD STGM_READ = 0x0;
inline constexpr DWORD STGM_WRITE = 0x1;
inline constexpr DWORD STGM_READWRITE = 0x2;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr DWORD STGM_DIRECT = 0x0;
inline constexpr DWORD STGM_TRANSACTED = 0x10000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x0;
inline constexpr DWORD STGM_CREATE = 0x1000;

inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Longest element name in UTF-16 units, without the terminator.
inline constexpr std::size_t kStorageMaxNameLength = 31;
// Largest stream the layer holds.
inline constexpr ULONGLONG kStreamMaxBytes = ULONGLONG{1} << 31;

struct STATSTG {
    LPOLESTR pwcsName = nullptr;  // task allocator; the receiver frees it
    DWORD type = 0;
    ULARGE_INTEGER cbSize;
    FILETIME mtime, ctime, atime;
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid{};
    DWORD grfStateBits = 0;
    DWORD reserved = 0;
};

using SNB = OLECHAR**;

struct ISequentialStream : IUnknown {
    static constexpr IID iid = MakeGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
    using Base = IUnknown;
    virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
    static constexpr IID iid = MakeGuid("{0000000C-0000-0000-C000-000000000046}");
    using Base = ISequentialStream;
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER bytes, DWORD type) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;
};

struct IEnumSTATSTG : IUnknown {
    static constexpr IID iid = MakeGuid("{0000000D-0000-0000-C000-000000000046}");
    using Base = IUnknown;
    virtual HRESULT Next(ULONG count, STATSTG* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** copy) = 0;
};

struct IStorage : IUnknown {
    static constexpr IID iid = MakeGuid("{0000000B-0000-0000-C000-000000000046}");
    using Base = IUnknown;
    virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2, IStream** stream) = 0;
    virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) = 0;
    virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStorage** storage) = 0;
    virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                                IStorage** storage) = 0;
    virtual HRESULT CopyTo(DWORD excludeCount, const IID* exclude, SNB excludeNames, IStorage* target) = 0;
    virtual HRESULT MoveElementTo(LPCOLESTR name, IStorage* target, LPCOLESTR newName, DWORD flags) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) = 0;
    virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
    virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
    virtual HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* created, const FILETIME* accessed,
                                    const FILETIME* modified) = 0;
    virtual HRESULT SetClass(REFCLSID clsid) = 0;
    virtual HRESULT SetStateBits(DWORD bits, DWORD mask) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};

struct IPersist : IUnknown {
    static constexpr IID iid = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
    using Base = IUnknown;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStorage : IPersist {
    static constexpr IID iid = MakeGuid("{0000010A-0000-0000-C000-000000000046}");
    using Base = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage* storage) = 0;
    virtual HRESULT Load(IStorage* storage) = 0;
    virtual HRESULT Save(IStorage* storage, BOOL sameAsLoad) = 0;
    virtual HRESULT SaveCompleted(IStorage* storage) = 0;
    virtual HRESULT HandsOffStorage() = 0;
};

struct IPersistStream : IPersist {
    static constexpr IID iid = MakeGuid("{00000109-0000-0000-C000-000000000046}");
    using Base = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

inline constexpr IID IID_IStream = IStream::iid;
inline constexpr IID IID_IStorage = IStorage::iid;
inline constexpr IID IID_IPersistStorage = IPersistStorage::iid;
inline constexpr IID IID_IPersistStream = IPersistStream::iid;

// A new compound file. Without STGM_CREATE an existing file gives
// STG_E_FILEALREADYEXISTS; with it the file is replaced. The empty file is
// written at once, so that a path that cannot be written fails here.
HRESULT StgCreateDocfile(const std::filesystem::path& path, DWORD mode, IStorage** storage);
// Opens a compound file. STG_E_FILENOTFOUND when absent, STG_E_INVALIDHEADER
// when it is not a compound file, STG_E_DOCFILECORRUPT when it is damaged.
HRESULT StgOpenStorage(const std::filesystem::path& path, DWORD mode, IStorage** storage);
// A new, empty compound file held in memory: nothing is written anywhere;
// StgSaveToMemory gives its bytes.
HRESULT StgCreateDocfileInMemory(IStorage** storage);
// The compound-file bytes of a root storage as they stand.
HRESULT StgSaveToMemory(IStorage* storage, std::vector<std::uint8_t>& bytes);
// Opens a compound file held in memory, read-only.
HRESULT StgOpenStorageFromMemory(std::span<const std::uint8_t> bytes, IStorage** storage);
// Whether the file starts with the compound-file signature.
bool StgIsStorageFile(const std::filesystem::path& path);

// A stream in memory, empty, readable and writable.
HRESULT CreateMemoryStream(IStream** stream);

HRESULT ReadClassStg(IStorage* storage, CLSID* clsid);
HRESULT WriteClassStg(IStorage* storage, REFCLSID clsid);
// The 16-byte binary form at the stream's position; a short read gives
// STG_E_READFAULT.
HRESULT ReadClassStm(IStream* stream, CLSID* clsid);
HRESULT WriteClassStm(IStream* stream, REFCLSID clsid);
// Writes the object's class id into the storage, then has it save itself.
HRESULT OleSave(IPersistStorage* object, IStorage* storage, BOOL sameAsLoad);

// Exactly `bytes` or E_FAIL; a failure of the stream is returned unchanged.
HRESULT ReadExact(IStream* stream, void* buffer, ULONG bytes);
HRESULT WriteExact(IStream* stream, const void* buffer, ULONG bytes);
