/*
 * Checks that CElementFileInfo survives a save to a compound storage file and a load from it, and
 * that the CLSID stream helpers notice short transfers. The fixture's Write and Read share one
 * temporary path, and the flags on the object passed in select the parts to handle. The helpers
 * are tested against a stream that moves too few bytes and then against a real memory stream.
 */
#include "Tessel/effects/element_file_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "TesselCom/support.h"
#include "platform/com/object.h"

namespace {

namespace fs = std::filesystem;

class ElementFileInfoTest : public TesselComTest {
protected:
    void SetUp() override {
        TesselComTest::SetUp();
        // The process id separates test runs that overlap. Tests within one process share the
        // name, which works because Write creates the file anew.
        path_ = fs::temp_directory_path() / ("tessel-element-file-" + std::to_string(::getpid()) + ".tlb");
    }
    void TearDown() override {
        // Removing a file that doesn't exist is no error, which matters for the stream test that
        // never writes one.
        fs::remove(path_);
        TesselComTest::TearDown();
    }
    // Returns the first failure, so a save that failed isn't committed. The storage is released on
    // return, which Read needs because both open the file for exclusive use.
    HRESULT Write(const CElementFileInfo& info) {
        ComPtr<IStorage> storage;
        HRESULT hr = StgCreateDocfile(path_, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, storage.Receive());
        if (FAILED(hr)) return hr;
        if (FAILED(hr = info.Save(storage.Get()))) return hr;
        return storage->Commit(STGC_DEFAULT);
    }
    // The caller must set the flags first: they say which parts to expect in the file.
    HRESULT Read(CElementFileInfo& info) {
        ComPtr<IStorage> storage;
        HRESULT hr = StgOpenStorage(path_, STGM_READ | STGM_SHARE_EXCLUSIVE, storage.Receive());
        if (FAILED(hr)) return hr;
        return info.Load(storage.Get());
    }
    fs::path path_;
};

TEST_F(ElementFileInfoTest, DescriptionAndTransformComeBack) {
    CElementFileInfo saved;
    saved.flags = CElementFileInfo::kDescription | CElementFileInfo::kTransform;
    saved.description = "A blue button";
    // The values differ in size and sign, so a swapped pair of fields would show up in the
    // comparisons.
    saved.matrix = CMatrix(1.5f, -2, 0.25f, 0, 120, -40);
    saved.cxform.redMul = 0.5f;
    ASSERT_EQ(Write(saved), S_OK);
    CElementFileInfo read;
    read.flags = saved.flags;
    ASSERT_EQ(Read(read), S_OK);
    EXPECT_EQ(read.description, "A blue button");
    EXPECT_FLOAT_EQ(read.matrix.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(read.matrix.scaleY, -2.0f);
    EXPECT_FLOAT_EQ(read.matrix.rotateSkew0, 0.25f);
    EXPECT_EQ(read.matrix.translateX, 120);
    EXPECT_EQ(read.matrix.translateY, -40);
    EXPECT_FLOAT_EQ(read.cxform.redMul, 0.5f);
}

TEST_F(ElementFileInfoTest, LongDescriptionsReadBackCut) {
    // The limit is 1024 characters: a text of exactly that length comes back whole, 1100 is cut to
    // 1024 and an empty one stays empty. The cut still counts as success.
    const struct {
        std::size_t length, read;
    } cases[] = {{0, 0}, {1024, 1024}, {1100, 1024}};
    for (const auto& c : cases) {
        CElementFileInfo saved;
        saved.flags = CElementFileInfo::kDescription;
        saved.description = std::string(c.length, 'd');
        ASSERT_EQ(Write(saved), S_OK);
        CElementFileInfo read;
        read.flags = CElementFileInfo::kDescription;
        EXPECT_EQ(Read(read), S_OK);
        EXPECT_EQ(read.description.size(), c.read) << c.length;
    }
}

TEST_F(ElementFileInfoTest, MissingPartsAreReported) {
    CElementFileInfo saved;
    saved.flags = CElementFileInfo::kDescription;
    saved.description = "only a description";
    ASSERT_EQ(Write(saved), S_OK);
    CElementFileInfo read;
    // The file holds only a description, so asking for the transform must fail and leave the
    // matrix as constructed.
    read.flags = CElementFileInfo::kTransform;
    EXPECT_TRUE(FAILED(Read(read)));
    EXPECT_EQ(read.matrix.translateX, 0) << "the identity stays";
    CElementFileInfo none;
    // Saving with no parts succeeds, but a later request for the description has to fail.
    none.flags = 0;
    ASSERT_EQ(Write(none), S_OK);
    CElementFileInfo both;
    both.flags = CElementFileInfo::kDescription;
    EXPECT_TRUE(FAILED(Read(both)));
}

// A stream that moves at most `limit` bytes a call and answers S_OK.
class ShortStream : public ComObject<IStream> {
public:
    explicit ShortStream(ULONG limit) : m_limit(limit) {}
    // Reports success even for a short transfer, so a caller learns of the shortage only from the
    // count. The fill byte makes no attempt to return what was written.
    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        const ULONG n = std::min(bytes, m_limit);
        std::memset(buffer, 0xAB, n);
        if (read) *read = n;
        return S_OK;
    }
    HRESULT Write(const void*, ULONG bytes, ULONG* written) override {
        if (written) *written = std::min(bytes, m_limit);
        return S_OK;
    }
    // The CLSID helpers need only Read and Write; the remaining methods just complete the
    // interface.
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ULONG m_limit;
};

TEST_F(ElementFileInfoTest, ClsidHelpersNeedAllSixteenBytes) {
    const CLSID clsid = CLSID_TSL_MovieClip;
    // A CLSID takes 16 bytes, so a limit of 16 is just enough, while 10 and 0 must turn the
    // stream's S_OK into E_FAIL.
    for (ULONG limit : {16u, 10u, 0u}) {
        auto stream = ComPtr<IStream>::Adopt(new ShortStream(limit));
        const HRESULT expected = limit == 16 ? S_OK : E_FAIL;
        EXPECT_EQ(WriteClsidToStream(stream.Get(), clsid), expected) << limit;
        CLSID read{};
        EXPECT_EQ(ReadClsidFromStream(stream.Get(), &read), expected) << limit;
    }
    ComPtr<IStream> memory;
    ASSERT_EQ(CreateMemoryStream(memory.Receive()), S_OK);
    ASSERT_EQ(WriteClsidToStream(memory.Get(), clsid), S_OK);
    const LARGE_INTEGER start;
    // Writing leaves the position at 16, so the stream is rewound before the value is read back.
    ASSERT_EQ(memory->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    CLSID read{};
    ASSERT_EQ(ReadClsidFromStream(memory.Get(), &read), S_OK);
    EXPECT_EQ(read, clsid);
    // The first read used up all sixteen bytes, so a second one gets none and must fail.
    EXPECT_EQ(ReadClsidFromStream(memory.Get(), &read), E_FAIL) << "nothing left";
}

}  // namespace
