/*
 * Writes compound files and memory streams through the storage interfaces and checks what comes
 * back: through the same interfaces, through a separate Python reader, and by comparing bytes.
 * Pattern makes the contents, and WriteStream, ReadStream and WriteSample carry them in and out.
 * Changes reach the disk on Commit or when the root is released, so the tests let go of a writing
 * root before they look at its file. MoveSectors rearranges a finished file to test the following
 * of sector chains. Other cases damage, cut or limit a file and look at the error code.
 */
#include "platform/storage/storage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <set>

#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// The root and the nested storage get different ids, so reading the one in place of the other is
// noticed.
constexpr CLSID kRootClass = MakeGuid("{0E9EC269-D170-472E-A2B1-8A171AC8DA7B}");
constexpr CLSID kInnerClass = MakeGuid("{96F91A00-E8A0-4DA7-93BA-38D21FB6DC97}");

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        // The random number keeps test programs that run at the same time out of each other's
        // folders.
        path_ = fs::temp_directory_path() / ("tessel-storage-test-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor. Tests declare the folder before their storages, so it is destroyed after
        // them.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// Byte i is (31 * i + seed) mod 256, so seed 1 gives 1, 32, 63 and so on. Two patterns whose seeds
// differ modulo 256 differ at every offset, and one stream's bytes can't pass for another's.
std::vector<std::uint8_t> Pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
    return bytes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        // The high half comes first, in lower case, so 0x1F gives "1f"; the independent reader
        // prints bytes the same way, and the listings are compared as text.
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Returns void because the ASSERT macros need that. A failure here leaves only this helper; the
// calling test goes on. An empty vector creates the stream and writes no bytes.
void WriteStream(IStorage* storage, const char16_t* name, const std::vector<std::uint8_t>& bytes) {
    ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    stream.Receive()),
              S_OK);
    ASSERT_EQ(WriteExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size())), S_OK);
}

std::vector<std::uint8_t> ReadStream(IStorage* storage, const char16_t* name) {
    ComPtr<IStream> stream;
    // This helper returns a value, so it can use only EXPECT, and has to stop by itself when the
    // stream did not open.
    EXPECT_EQ(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive()), S_OK);
    if (!stream) return {};
    STATSTG stat;
    // STATFLAG_NONAME leaves the name out, so there is no string to free.
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<std::uint8_t> bytes(stat.cbSize.QuadPart);
    EXPECT_EQ(ReadExact(stream.Get(), bytes.data(), static_cast<ULONG>(bytes.size())), S_OK);
    std::uint8_t extra;
    EXPECT_EQ(ReadExact(stream.Get(), &extra, 1), E_FAIL);  // nothing after the end
    return bytes;
}

// The file every round-trip test writes: a small stream (mini sectors), a
// big one (regular sectors), an empty one, and nested storages with class
// ids.
struct Sample {
    std::vector<std::uint8_t> info = Pattern(100, 1);
    std::vector<std::uint8_t> big = Pattern(70000, 2);
    // 4096 bytes is the format's cutoff itself: a stream of exactly this size already lies in
    // regular sectors, one byte less would go to the mini stream.
    std::vector<std::uint8_t> deep = Pattern(4096, 3);
};

// Returning releases the storages, so the file is closed when a test opens it. Deeper gets no
// class id, which the independent reader shows as "-".
void WriteSample(const fs::path& path, const Sample& s) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    ASSERT_EQ(WriteClassStg(root.Get(), kRootClass), S_OK);
    WriteStream(root.Get(), u"info", s.info);
    WriteStream(root.Get(), u"Big", s.big);
    WriteStream(root.Get(), u"Empty", {});
    ComPtr<IStorage> inner, innermost;
    ASSERT_EQ(root->CreateStorage(u"Inner", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                  inner.Receive()),
              S_OK);
    ASSERT_EQ(inner->SetClass(kInnerClass), S_OK);
    ASSERT_EQ(inner->CreateStorage(u"Deeper", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                   innermost.Receive()),
              S_OK);
    WriteStream(innermost.Get(), u"Desc", s.deep);
    // Only the root is committed. The nested storages are still open and have had no Commit of
    // their own, but their contents are expected in the file.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

TEST(CompoundFile, WrittenFileReadsBackToTheByte) {
    TempFolder temp;
    Sample s;
    fs::path path = temp / "sample.zvd";
    WriteSample(path, s);
    EXPECT_TRUE(StgIsStorageFile(path));

    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    CLSID clsid;
    ASSERT_EQ(ReadClassStg(root.Get(), &clsid), S_OK);
    EXPECT_EQ(clsid, kRootClass);
    EXPECT_EQ(ReadStream(root.Get(), u"INFO"), s.info);  // names ignore case
    EXPECT_EQ(ReadStream(root.Get(), u"Big"), s.big);
    EXPECT_TRUE(ReadStream(root.Get(), u"Empty").empty());
    ComPtr<IStorage> inner, innermost;
    ASSERT_EQ(root->OpenStorage(u"Inner", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, inner.Receive()),
              S_OK);
    ASSERT_EQ(ReadClassStg(inner.Get(), &clsid), S_OK);
    EXPECT_EQ(clsid, kInnerClass);
    ASSERT_EQ(inner->OpenStorage(u"Deeper", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 innermost.Receive()),
              S_OK);
    EXPECT_EQ(ReadStream(innermost.Get(), u"Desc"), s.deep);

    // The elements enumerate with their kinds and sizes.
    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(root->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    std::map<std::u16string, std::pair<DWORD, ULONGLONG>> seen;
    STATSTG stat;
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        // The map copies the name before it is freed; Next allocates a string for each element,
        // and the caller has to release it.
        seen[stat.pwcsName] = {stat.type, stat.cbSize.QuadPart};
        CoTaskMemFree(stat.pwcsName);
    }
    // The four are info, Big, Empty and Inner. Enumeration covers direct children only, so Deeper
    // is not among them.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[u"Big"], std::make_pair(STGTY_STREAM, ULONGLONG{70000}));
    EXPECT_EQ(seen[u"Inner"].first, STGTY_STORAGE);
}

TEST(CompoundFile, IndependentReaderSeesTheSameElements) {
    TempFolder temp;
    Sample s;
    fs::path path = temp / "sample.zvd";
    WriteSample(path, s);
    // The interpreter and the script come in as macros from the build. The path is quoted for the
    // shell that popen starts.
    std::string command = std::string(TESSEL_PYTHON) + " " + TESSEL_LIST_COMPOUND_FILE + " '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose waits for the reader and gives its exit status, so a reader that failed after
    // printing something is noticed too.
    ASSERT_EQ(pclose(pipe), 0) << output;
    // The lines are in byte order, with capitals before small letters, so "Big" precedes "info".
    // The empty stream's line ends in a space because no digits follow its name.
    std::string expected = "root 0E9EC269-D170-472E-A2B1-8A171AC8DA7B\n"
                           "storage Inner 96F91A00-E8A0-4DA7-93BA-38D21FB6DC97\n"
                           "storage Inner/Deeper -\n"
                           "stream Big " + Hex(s.big) + "\n"
                           "stream Empty \n"
                           "stream Inner/Deeper/Desc " + Hex(s.deep) + "\n"
                           "stream info " + Hex(s.info) + "\n";
    EXPECT_EQ(output, expected);
}

std::string ListWithIndependentReader(const fs::path& path) {
    std::string command = std::string(TESSEL_PYTHON) + " " + TESSEL_LIST_COMPOUND_FILE + " '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // A null pipe fails the test and returns an empty listing, which also keeps fread and pclose
    // from getting a null pointer.
    EXPECT_NE(pipe, nullptr);
    if (!pipe) return {};
    std::string output;
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

// Thousands of siblings (a deep directory tree, mini streams over many
// allocation sectors) and a stream big enough that the allocation table
// outgrows the header's list of its sectors: both readers see every element.
TEST(CompoundFile, LargeDirectoriesAndTablesReadBack) {
    TempFolder temp;
    const fs::path path = temp / "large.zvd";
    // 8 MiB fill 16384 sectors of 512 bytes. With 128 entries in each sector of the allocation
    // table, that takes at least 128 table sectors, more than the 109 the header can list.
    const std::vector<std::uint8_t> big = Pattern(8u << 20, 5);
    std::vector<std::string> expected = {"root -", "storage Lib -", "stream Huge " + Hex(big)};
    {
        // Both storages are released at the end of this block, before the file is listed and
        // opened again.
        ComPtr<IStorage> root, lib;
        ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        ASSERT_EQ(root->CreateStorage(u"Lib", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, lib.Receive()),
                  S_OK);
        for (int i = 1; i <= 3000; ++i) {
            const std::string name = "S" + std::to_string(i);
            // Sizes run from 0 to 96 bytes, except that each 500th stream gets 5000 more. Stream
            // 97 is empty, and stream 500 has 15 + 5000 = 5015 bytes, which puts it in regular
            // sectors among its small siblings.
            const std::vector<std::uint8_t> bytes = Pattern(std::size_t(i % 97 + (i % 500 == 0 ? 5000 : 0)), i);
            WriteStream(lib.Get(), Utf8ToUtf16(name).c_str(), bytes);
            expected.push_back("stream Lib/" + name + " " + Hex(bytes));
        }
        WriteStream(root.Get(), u"Huge", big);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    // The lines were added in order of creation, but the reader lists them sorted as text, where
    // S10 comes before S2.
    std::sort(expected.begin(), expected.end());
    std::string listing;
    for (const std::string& line : expected) listing += line + "\n";
    // A failure of this plain comparison prints only true or false; EXPECT_EQ would print the
    // listings, which hold over 16 million digits for Huge alone.
    EXPECT_TRUE(ListWithIndependentReader(path) == listing);

    ComPtr<IStorage> root, lib;
    ASSERT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    EXPECT_EQ(ReadStream(root.Get(), u"Huge"), big);
    ASSERT_EQ(root->OpenStorage(u"Lib", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, lib.Receive()), S_OK);
    // The samples include both kinds: 500 and 3000 are large, 1999 has 59 bytes. The lower-case
    // "s" makes each lookup in the big directory depend on ignoring case.
    for (int i : {1, 2, 500, 1999, 3000})
        EXPECT_EQ(ReadStream(lib.Get(), Utf8ToUtf16("s" + std::to_string(i)).c_str()),
                  Pattern(std::size_t(i % 97 + (i % 500 == 0 ? 5000 : 0)), i));
    ComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(lib->EnumElements(0, nullptr, 0, elements.Receive()), S_OK);
    std::set<std::u16string> names;
    STATSTG stat;
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        names.insert(stat.pwcsName);
        CoTaskMemFree(stat.pwcsName);
    }
    // The set drops repeated names, so 3000 means that each stream turned up, not just that many
    // elements.
    EXPECT_EQ(names.size(), 3000u);
}

// The bytes of a tree made in memory are those of the same tree written to
// a file, for every part of the layout: mini and regular sectors, tables
// padded to their sector, and allocation tables past the header's 109.
TEST(CompoundFile, SavedToMemoryAsToAFile) {
    // 7 MiB fill 14336 sectors, whose table takes 112 sectors, past the 109 in the header. The 300
    // bytes more leave the last sector partly filled, so its padding is compared as well.
    const std::vector<std::uint8_t> big = Pattern((7u << 20) + 300, 7);
    // One function fills both trees, so they get the same elements in the same order and only the
    // way of saving differs.
    auto fill = [&](IStorage* root) {
        ASSERT_EQ(WriteClassStg(root, kRootClass), S_OK);
        WriteStream(root, u"Huge", big);
        WriteStream(root, u"Empty", {});
        ComPtr<IStorage> lib;
        ASSERT_EQ(root->CreateStorage(u"Lib", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                      lib.Receive()),
                  S_OK);
        // The sizes wrap at 5000: stream 135 has 4995 bytes and stream 136 has 32. Both sides of
        // the 4096-byte cutoff are thus mixed in one storage.
        for (int i = 1; i <= 300; ++i)
            WriteStream(lib.Get(), Utf8ToUtf16("S" + std::to_string(i)).c_str(),
                        Pattern(std::size_t(i * 37 % 5000), i));
    };
    TempFolder temp;
    const fs::path path = temp / "tree.zvd";
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        fill(root.Get());
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Guards the comparison below, which two empty results would also pass.
    ASSERT_GT(onDisk.size(), big.size());

    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileInMemory(root.Receive()), S_OK);
    fill(root.Get());
    // The vector starts with other contents, so the comparison holds only if saving replaces them;
    // bytes added after them would differ from the file.
    std::vector<std::uint8_t> inMemory = {1, 2, 3};
    ASSERT_EQ(StgSaveToMemory(root.Get(), inMemory), S_OK);
    EXPECT_TRUE(inMemory == onDisk) << inMemory.size() << " bytes in memory, " << onDisk.size() << " on disk";
}

TEST(CompoundFile, ChangesOfAnOpenedFileAreWrittenOnRelease) {
    TempFolder temp;
    Sample s;
    fs::path path = temp / "sample.zvd";
    WriteSample(path, s);
    {
        ComPtr<IStorage> root;
        // No Commit follows in this block. The changes are expected in the file opened below just
        // because the root is released.
        ASSERT_EQ(StgOpenStorage(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        EXPECT_EQ(root->DestroyElement(u"Big"), S_OK);
        EXPECT_EQ(root->DestroyElement(u"Big"), STG_E_FILENOTFOUND);
        EXPECT_EQ(root->RenameElement(u"info", u"Trans"), S_OK);
        // The open file finds an element by its new name in any case, and
        // no longer by its old one; a rename that only changes case keeps it.
        EXPECT_EQ(ReadStream(root.Get(), u"tRANS"), s.info);
        ComPtr<IStream> old;
        EXPECT_EQ(root->OpenStream(u"INFO", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, old.Receive()),
                  STG_E_FILENOTFOUND);
        EXPECT_EQ(root->RenameElement(u"TRANS", u"trans"), S_OK);
        EXPECT_EQ(root->RenameElement(u"trans", u"Trans"), S_OK);
        // Added does not exist yet while Trans does, so a missing source is reported before a
        // taken target. Once Added has been written, the same rename fails because of the target,
        // which is matched in any case.
        EXPECT_EQ(root->RenameElement(u"Added", u"Trans"), STG_E_FILENOTFOUND);
        WriteStream(root.Get(), u"Added", Pattern(10, 9));
        EXPECT_EQ(root->RenameElement(u"added", u"TRANS"), STG_E_FILEALREADYEXISTS);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, STGM_READ, root.Receive()), S_OK);
    EXPECT_EQ(ReadStream(root.Get(), u"Trans"), s.info);
    EXPECT_EQ(ReadStream(root.Get(), u"Added"), Pattern(10, 9));
    ComPtr<IStream> gone;
    EXPECT_EQ(root->OpenStream(u"Big", nullptr, STGM_READ, 0, gone.Receive()), STG_E_FILENOTFOUND);
}

TEST(CompoundFile, RefusesWhatItMayNotDo) {
    TempFolder temp;
    fs::path path = temp / "plain.zvd";
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    ComPtr<IStorage> second;
    // Without STGM_CREATE an existing file is not replaced; the first call could do without the
    // flag because the file was new.
    EXPECT_EQ(StgCreateDocfile(path, STGM_READWRITE, second.Receive()), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgCreateDocfile(temp / "missing/folder.zvd", STGM_CREATE | STGM_READWRITE, second.Receive()),
              STG_E_PATHNOTFOUND);

    ComPtr<IStream> stream;
    const char16_t* badNames[] = {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"0123456789012345678901234567890123"};
    for (const char16_t* name : badNames)
        EXPECT_EQ(root->CreateStream(name, STGM_CREATE | STGM_READWRITE, 0, 0, stream.Receive()), STG_E_INVALIDNAME);
    ComPtr<IStream> kept;
    // 31 characters is the longest name: a directory entry has room for 32 UTF-16 units, one of
    // them the terminator.
    EXPECT_EQ(root->CreateStream(u"0123456789012345678901234567890", STGM_READWRITE, 0, 0, kept.Receive()), S_OK);
    EXPECT_EQ(root->CreateStream(u"0123456789012345678901234567890", STGM_READWRITE, 0, 0, stream.Receive()),
              STG_E_FILEALREADYEXISTS);
    ComPtr<IStorage> notAStorage;
    // The name exists, but as a stream, and opening it as a storage counts as not found.
    EXPECT_EQ(root->OpenStorage(u"0123456789012345678901234567890", nullptr, STGM_READ, nullptr, 0,
                                notAStorage.Receive()),
              STG_E_FILENOTFOUND);
    // kept holds its own reference, so the stream object is still there to be called after the
    // root has gone, and has to answer with an error.
    root.Reset();
    // The stream outlived its file.
    ULONG written = 0;
    EXPECT_EQ(kept->Write("x", 1, &written), STG_E_REVERTED);

    // Opened for reading, the storage refuses new streams and a class id. A stream opened for
    // reading refuses the write, and asking for a writable one already fails at the open.
    ASSERT_EQ(StgOpenStorage(path, STGM_READ, root.Receive()), S_OK);
    EXPECT_EQ(root->CreateStream(u"New", STGM_CREATE | STGM_READWRITE, 0, 0, stream.Receive()), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->SetClass(kRootClass), STG_E_ACCESSDENIED);
    ASSERT_EQ(root->OpenStream(u"0123456789012345678901234567890", nullptr, STGM_READ, 0, stream.Receive()), S_OK);
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream(u"0123456789012345678901234567890", nullptr, STGM_READWRITE, 0, stream.Receive()),
              STG_E_ACCESSDENIED);
}

TEST(CompoundFile, DamagedFilesFailCleanly) {
    TempFolder temp;
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(temp / "absent.zvd", STGM_READ, root.Receive()), STG_E_FILENOTFOUND);
    {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before it is opened as a storage.
        std::ofstream(temp / "text.zvd") << "not a compound file at all";
    }
    EXPECT_EQ(StgOpenStorage(temp / "text.zvd", STGM_READ, root.Receive()), STG_E_INVALIDHEADER);
    EXPECT_FALSE(StgIsStorageFile(temp / "text.zvd"));

    Sample s;
    WriteSample(temp / "whole.zvd", s);
    std::ifstream in(temp / "whole.zvd", std::ios::binary);
    // The extra parentheses make this a vector; without them it would declare a function.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cut off in the middle: the header names sectors that are not there.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
    // Either result is accepted, since the check is that the call returns with one of these codes
    // and does not crash.
    HRESULT hr = StgOpenStorageFromMemory(cut, root.Receive());
    EXPECT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == S_OK);
    // Scribbled over the directory sector.
    std::vector<std::uint8_t> scribbled = bytes;
    // Starting at 512 spares the header, so the bytes still look like a compound file and the
    // damage is met only in the sectors behind it.
    for (std::size_t i = 512; i < scribbled.size(); i += 7) scribbled[i] ^= 0x5A;
    hr = StgOpenStorageFromMemory(scribbled, root.Receive());
    EXPECT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == S_OK);
    // The undamaged bytes open, so a refusal above came from the damage and not from reading out
    // of memory.
    ASSERT_EQ(StgOpenStorageFromMemory(bytes, root.Receive()), S_OK);
    EXPECT_EQ(ReadStream(root.Get(), u"Big"), s.big);
}

// The file with its sectors in another order: sector i moves to
// place(i), and every sector number the header, the allocation table and the
// directory hold follows it. Only for files whose allocation table the
// header lists whole.
std::vector<std::uint8_t> MoveSectors(const std::vector<std::uint8_t>& bytes,
                                      const std::function<std::uint32_t(std::uint32_t)>& place) {
    // The header fills the first 512 bytes, so sector i starts at (i + 1) * 512.
    constexpr std::size_t kSector = 512;
    // Numbers in the file are little-endian; putting them together byte by byte works on any host
    // and at any alignment.
    auto u32 = [](const std::uint8_t* at) {
        return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
               std::uint32_t(at[3]) << 24;
    };
    auto put = [](std::uint8_t* at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (8 * i));
    };
    const std::uint32_t n = static_cast<std::uint32_t>((bytes.size() - kSector) / kSector);
    // Only numbers below n name a sector. Larger ones are marks, such as 0xFFFFFFFE for the end of
    // a chain, and must stay as they are.
    auto moved = [&](std::uint32_t v) { return v < n ? place(v) : v; };
    auto sector = [&](const std::vector<std::uint8_t>& b, std::uint32_t i) { return b.data() + (i + 1) * kSector; };
    auto outSector = [&](std::vector<std::uint8_t>& b, std::uint32_t i) { return b.data() + (i + 1) * kSector; };
    // Offset 44 holds the number of allocation table sectors, and their list starts at 76. The
    // rest of the header has room for (512 - 76) / 4 = 109 of them.
    const std::uint32_t fatCount = u32(bytes.data() + 44);
    EXPECT_LE(fatCount, 109u);
    std::vector<std::uint32_t> fatSectors, fat;
    for (std::uint32_t k = 0; k < fatCount; ++k) fatSectors.push_back(u32(bytes.data() + 76 + 4 * k));
    // The table's sectors are joined in list order, so that fat[i] is the sector that follows
    // sector i in its chain.
    for (std::uint32_t f : fatSectors)
        for (std::size_t i = 0; i < kSector / 4; ++i) fat.push_back(u32(sector(bytes, f) + 4 * i));

    std::vector<std::uint8_t> out(bytes.size());
    std::copy(bytes.begin(), bytes.begin() + kSector, out.begin());
    // place has to map 0 to n - 1 one to one; two sectors sent to the same place would overwrite
    // each other.
    for (std::uint32_t i = 0; i < n; ++i) std::copy_n(sector(bytes, i), kSector, out.data() + (place(i) + 1) * kSector);
    // Entries past the last sector keep 0xFFFFFFFF, the mark for a free one.
    std::vector<std::uint32_t> newFat(fat.size(), 0xFFFFFFFFu);
    // Both the index and the content move. With ten sectors reversed, the link from 2 to 3 becomes
    // a link from 7 to 6.
    for (std::uint32_t i = 0; i < n; ++i) newFat[place(i)] = moved(fat[i]);
    // Part k of the table describes sectors from 128 * k on wherever it lies, so the parts keep
    // their order in the header's list while their own sectors move. This overwrites the old table
    // copied above.
    for (std::size_t k = 0; k < fatSectors.size(); ++k) {
        put(out.data() + 76 + 4 * k, moved(fatSectors[k]));
        for (std::size_t i = 0; i < kSector / 4; ++i)
            put(outSector(out, moved(fatSectors[k])) + 4 * i, newFat[k * kSector / 4 + i]);
    }
    const std::uint32_t miniCutoff = u32(bytes.data() + 56);
    // Offset 48 names the first directory sector and 60 the first sector of the mini allocation
    // table. That table's own entries count mini sectors, which do not move.
    for (int field : {48, 60}) put(out.data() + field, moved(u32(bytes.data() + field)));
    // The directory's regular streams and the mini stream start elsewhere.
    for (std::uint32_t d = u32(bytes.data() + 48); d < n; d = fat[d])
        for (std::size_t e = 0; e < kSector / 128; ++e) {
            // The loop follows the old chain but changes the copy at its new place.
            std::uint8_t* entry = outSector(out, place(d)) + 128 * e;
            // Type 5 is the root entry, whose start is that of the mini stream, and type 2 is a
            // stream. A stream below the cutoff starts at a mini sector number, so changing it
            // would break it.
            const bool regular = entry[66] == 5 || (entry[66] == 2 && u32(entry + 120) >= miniCutoff);
            if (regular) put(entry + 116, moved(u32(entry + 116)));
        }
    return out;
}

// Streams whose sectors lie scattered over the file, in any order, read as
// they were written: regular streams and small ones whose mini sectors span
// regular sectors that are not neighbours.
TEST(CompoundFile, ScatteredSectorsReadBackToTheByte) {
    std::vector<std::vector<std::uint8_t>> small;
    // The sizes go from 37 to 3227 bytes, below the 4096 cutoff, so these streams share the mini
    // stream. Together they have 19584 bytes, spread over many regular sectors.
    for (int k = 0; k < 12; ++k) small.push_back(Pattern(static_cast<std::size_t>(37 + 290 * k), 10 + k));
    const std::vector<std::uint8_t> big = Pattern(70000, 2), edge = Pattern(4096, 3);
    std::vector<std::uint8_t> bytes;
    {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfileInMemory(root.Receive()), S_OK);
        for (std::size_t k = 0; k < small.size(); ++k)
            WriteStream(root.Get(), Utf8ToUtf16("s" + std::to_string(k)).c_str(), small[k]);
        WriteStream(root.Get(), u"Big", big);
        WriteStream(root.Get(), u"Edge", edge);
        ASSERT_EQ(StgSaveToMemory(root.Get(), bytes), S_OK);
    }
    const std::uint32_t n = static_cast<std::uint32_t>((bytes.size() - 512) / 512);
    // Each function is a permutation of the sectors. For n = 5 "odd ones last" sends 0, 2, 4 to 0,
    // 1, 2 and 1, 3 to 3, 4, which separates former neighbours. "as written" moves nothing and so
    // checks MoveSectors itself.
    const std::pair<const char*, std::function<std::uint32_t(std::uint32_t)>> orders[] = {
        {"as written", [](std::uint32_t i) { return i; }},
        {"reversed", [n](std::uint32_t i) { return n - 1 - i; }},
        {"odd ones last", [n](std::uint32_t i) { return i % 2 ? (n + 1) / 2 + i / 2 : i / 2; }},
        {"turned by a third", [n](std::uint32_t i) { return (i + n / 3) % n; }},
    };
    std::vector<std::uint8_t> savedFromFirst;
    for (const auto& [name, place] : orders) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> moved = MoveSectors(bytes, place);
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorageFromMemory(moved, root.Receive()), S_OK);
        for (std::size_t k = 0; k < small.size(); ++k)
            EXPECT_EQ(ReadStream(root.Get(), Utf8ToUtf16("s" + std::to_string(k)).c_str()), small[k]) << k;
        EXPECT_EQ(ReadStream(root.Get(), u"Big"), big);
        EXPECT_EQ(ReadStream(root.Get(), u"Edge"), edge);
        // Saved again, every order gives the same file, byte for byte.
        std::vector<std::uint8_t> again;
        ASSERT_EQ(StgSaveToMemory(root.Get(), again), S_OK);
        // The first order is the unmoved one, so the others are compared with what saving the file
        // as written gives.
        if (savedFromFirst.empty()) savedFromFirst = again;
        EXPECT_EQ(again, savedFromFirst);
    }
}

// A file cut short at any sector is refused before the library reads a
// sector past its end, which would print an assertion on stderr.
TEST(CompoundFile, TruncatedFilesAreRefusedQuietly) {
    TempFolder temp;
    Sample s;
    WriteSample(temp / "whole.zvd", s);
    std::ifstream in(temp / "whole.zvd", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes half the file longer than 1024 bytes, so that the lengths below are distinct cuts.
    ASSERT_GT(bytes.size(), 2048u);
    // 512 leaves the header alone and 1024 one sector after it. Taking off 512 bytes loses exactly
    // the last sector, and taking off 100 leaves it incomplete.
    for (std::size_t length : {std::size_t{512}, std::size_t{1024}, bytes.size() / 2, bytes.size() - 512,
                               bytes.size() - 100}) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        ComPtr<IStorage> root;
        // The capture covers just the one call and is ended before the checks, so what was printed
        // belongs to this length.
        testing::internal::CaptureStderr();
        const HRESULT hr = StgOpenStorageFromMemory(cut, root.Receive());
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, STG_E_DOCFILECORRUPT) << length;
        EXPECT_EQ(printed, "") << length;
    }
}

// A file that may grow no further fails the commit, whether the file's last
// bytes wait in the writer's buffer or a stream larger than the buffer goes
// to the file directly; the limit is set in a child process.
TEST(CompoundFile, AFileThatMayNotGrowFailsTheCommit) {
    TempFolder temp;
    for (const std::size_t size : {std::size_t{5000}, std::size_t{70000}, std::size_t{600000}}) {
        SCOPED_TRACE(size);
        // TempFolder's operator takes a C string, hence the c_str() on the joined name.
        const fs::path path = temp / ("limited" + std::to_string(size) + ".zvd").c_str();
        const std::vector<std::uint8_t> data = Pattern(size, 4);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The exit code tells the parent what happened: 0 for the expected error, 1 for another
        // result of the commit, 2 to 5 for the step of the preparation that failed. _exit also
        // skips the destructors, so the child does not delete the folder the parent still uses.
        if (child == 0) {
            // By default this signal ends a process that writes past the limit. Ignored, it lets
            // the write return an error, which the commit can pass on.
            std::signal(SIGXFSZ, SIG_IGN);
            ComPtr<IStorage> root;
            if (StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()) != S_OK)
                ::_exit(2);
            // The limit is 4096 bytes, below each of the three sizes, and is set after the file
            // has been created so that creation is not affected.
            const rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            ComPtr<IStream> stream;
            if (root->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                   stream.Receive()) != S_OK)
                ::_exit(4);
            ULONG written = 0;
            // The write itself is expected to succeed even beyond the limit; the error has to come
            // out of the commit.
            if (stream->Write(data.data(), static_cast<ULONG>(data.size()), &written) != S_OK) ::_exit(5);
            ::_exit(root->Commit(STGC_DEFAULT) == STG_E_WRITEFAULT ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal fails here, before its exit code is looked at.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(MemoryStream, ReadsWritesSeeksAndReportsShortTransfers) {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
    // The class id takes 16 bytes and the two bytes after it make 18, the size the positions below
    // are reckoned from.
    ASSERT_EQ(WriteClassStm(stream.Get(), kRootClass), S_OK);
    ASSERT_EQ(WriteExact(stream.Get(), "\x01\x02", 2), S_OK);
    ULARGE_INTEGER position;
    LARGE_INTEGER move;
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 0u);
    CLSID clsid;
    ASSERT_EQ(ReadClassStm(stream.Get(), &clsid), S_OK);
    EXPECT_EQ(clsid, kRootClass);
    std::uint8_t four[4];
    // The 9 is there to be overwritten, so that the 2 must come from the call.
    ULONG read = 9;
    EXPECT_EQ(stream->Read(four, 4, &read), S_OK);  // the system's way: fewer bytes, no error
    EXPECT_EQ(read, 2u);
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    // From the start there are enough bytes, so ReadExact succeeds; unlike Read, it treats a short
    // transfer as an error.
    EXPECT_EQ(ReadExact(stream.Get(), four, 4), S_OK);
    move.QuadPart = -3;
    // Three before the end of 18 bytes is 15. Only three bytes are left there, too few for a class
    // id, so the next read fails.
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 15u);
    EXPECT_EQ(ReadClassStm(stream.Get(), &clsid), STG_E_READFAULT);
    move.QuadPart = -100;
    // A position before the start is refused.
    EXPECT_EQ(stream->Seek(move, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
    move.QuadPart = 4;
    // Seeking past the end is allowed: 18 + 4 = 22, and one byte written there makes the size 23.
    ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(WriteExact(stream.Get(), "z", 1), S_OK);  // the gap reads as zeros
    STATSTG stat;
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 23u);
    ULARGE_INTEGER size;
    size.QuadPart = 16;
    // Cutting the stream to 16 bytes comes before the clone, which has to report the new size.
    ASSERT_EQ(stream->SetSize(size), S_OK);
    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(clone.Receive()), S_OK);
    ASSERT_EQ(clone->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 16u);
    EXPECT_EQ(ReadExact(nullptr, four, 1), E_POINTER);
}

// An element object of the object model, as far as OleSave sees it.
class Element : public ComObject<IPersistStorage> {
public:
    explicit Element(ModuleCount* m) : ComObject(m) {}
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = kInnerClass;
        return S_OK;
    }
    // S_FALSE means unchanged. The test still expects the contents in the file, so OleSave must
    // not skip the element because of it.
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew(IStorage*) override { return S_OK; }
    HRESULT Load(IStorage*) override { return S_OK; }
    // Writes the contents and no class id; that is OleSave's part, from GetClassID. Errors of the
    // storage are passed up unchanged.
    HRESULT Save(IStorage* storage, BOOL) override {
        ComPtr<IStream> contents;
        HRESULT hr = storage->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                           contents.Receive());
        if (FAILED(hr)) return hr;
        return WriteExact(contents.Get(), "shape", 5);
    }
    HRESULT SaveCompleted(IStorage*) override { return S_OK; }
    HRESULT HandsOffStorage() override { return S_OK; }
};

TEST(CompoundFile, OleSaveRecordsTheClassBeforeTheContents) {
    TempFolder temp;
    fs::path path = temp / "element.zvs";
    {
        ComPtr<IStorage> root;
        // There is no Commit here; the file is complete once OleSave has returned and the block
        // has released the root.
        ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        ComPtr<IPersistStorage> element = ComPtr<IPersistStorage>::Adopt(new Element(nullptr));
        ASSERT_EQ(OleSave(element.Get(), root.Get(), FALSE), S_OK);
    }
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    CLSID clsid;
    ASSERT_EQ(ReadClassStg(root.Get(), &clsid), S_OK);
    // Save above does not record a class, so the id read here can only come from OleSave.
    EXPECT_EQ(clsid, kInnerClass);
    auto contents = ReadStream(root.Get(), u"Contents");
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "shape");
}

}  // namespace
