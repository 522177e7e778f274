/*
 * Checks CStreamIO, which reads and writes plain values, GUIDs and persistent objects on an
 * IStream. ScriptedStream and FakeObject stand on the stack with visible reference counts, so
 * tests can see that each reference taken is given back. The other tests use a real memory stream,
 * where values are written, the stream is rewound and the same sequence is read again. The last
 * test also needs COM set up and the object model's classes registered before it creates objects.
 */
#include "Tessel/model/streams/stream_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"

namespace {

// A stream that moves at most `limit` bytes per call and reports `result`
// whatever it moved.
class ScriptedStream : public IStream {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Reaching zero deletes nothing, because the tests own the stream and look at the count
    // afterwards.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        // The smallest of the request, the limit and the bytes left, so reading at the end gives 0
        // bytes and still returns the scripted result.
        const ULONG n = std::min<ULONG>({bytes, limit, static_cast<ULONG>(data.size() - pos)});
        std::copy_n(data.begin() + static_cast<long>(pos), n, static_cast<uint8_t*>(buffer));
        pos += n;
        if (read) *read = n;
        return result;
    }
    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
        const ULONG n = std::min(bytes, limit);
        const auto* p = static_cast<const uint8_t*>(buffer);
        // Writes are appended whatever pos is; only Read moves pos.
        data.insert(data.end(), p, p + n);
        if (written) *written = n;
        return result;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<uint8_t> data;
    size_t pos = 0;
    ULONG limit = 0xFFFFFFFFu;
    HRESULT result = S_OK;
    int refs = 0;
};

TEST(StreamIO, HoldsAReferenceWhileItLives) {
    ScriptedStream stream;
    {
        CStreamIO io(&stream);
        // The count starts at 0, so 1 is the reference the helper took itself, and its destructor
        // must give it back.
        EXPECT_EQ(stream.refs, 1);
    }
    EXPECT_EQ(stream.refs, 0);
    // A helper without a stream can be created; each operation then answers E_POINTER.
    CStreamIO none(nullptr);
    uint16_t w = 0;
    EXPECT_EQ(none.ReadWord(w), E_POINTER);
    EXPECT_EQ(none.WriteWord(1), E_POINTER);
}

TEST(StreamIO, GuidsAndValuesAreLittleEndianAndRoundTrip) {
    IStream* memory = nullptr;
    ASSERT_EQ(CreateMemoryStream(&memory), S_OK);
    {
        CStreamIO io(memory);
        const uint8_t b = 0xAB;
        const GUID g = MakeGuid("{21507B80-457A-480D-A99B-AA760FC0E164}");
        EXPECT_EQ(io.WriteWord(0x1234), S_OK);
        EXPECT_EQ(io.WriteDWord(0x89ABCDEFu), S_OK);
        EXPECT_EQ(io.WriteByte(b), S_OK);
        EXPECT_EQ(io.WriteGuid(g), S_OK);
        EXPECT_EQ(io.WriteBytes("xyz", 3), S_OK);
        LARGE_INTEGER zero;
        // First rewind: the stream is read directly, past the helper, to check the byte order
        // itself. A round trip alone would also pass if both directions used the same wrong order.
        ASSERT_EQ(memory->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
        uint8_t raw[6] = {};
        ULONG read = 0;
        memory->Read(raw, 6, &read);
        // The word 0x1234 is stored as 34 12 and the double word 0x89ABCDEF as EF CD AB 89.
        EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6), (std::vector<uint8_t>{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}));
        // The direct read moved the position by six bytes, so the stream has to be rewound again
        // before the values are read in the order they were written.
        ASSERT_EQ(memory->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
        uint16_t w = 0;
        uint32_t d = 0;
        uint8_t b2 = 0;
        GUID g2{};
        char text[3] = {};
        EXPECT_EQ(io.ReadWord(w), S_OK);
        EXPECT_EQ(io.ReadDWord(d), S_OK);
        EXPECT_EQ(io.ReadByte(b2), S_OK);
        EXPECT_EQ(io.ReadGuid(g2), S_OK);
        EXPECT_EQ(io.ReadBytes(text, 3), S_OK);
        EXPECT_EQ(w, 0x1234);
        EXPECT_EQ(d, 0x89ABCDEFu);
        EXPECT_EQ(b2, 0xAB);
        EXPECT_EQ(g2, g);
        EXPECT_EQ(std::string(text, 3), "xyz");
        // The 2 + 4 + 1 + 16 + 3 = 26 bytes are used up, so a read that cannot be filled is
        // reported as a failure.
        EXPECT_EQ(io.ReadByte(b2), E_FAIL);  // at the end
    }
    // Gives back the reference from CreateMemoryStream, after the block has ended the helper and
    // with it the helper's own reference.
    memory->Release();
}

// An object with or without the object model's persistence interface.
class FakeObject : public IUnknown {
public:
    // The interface is a member that passes all IUnknown calls to its owner, so both share one
    // reference count and a reference leaked through either shows in refs.
    struct Persist : ITSL_PersistStream {
        explicit Persist(FakeObject* owner) : owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** out) override { return owner->QueryInterface(riid, out); }
        ULONG AddRef() override { return owner->AddRef(); }
        ULONG Release() override { return owner->Release(); }
        HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
        HRESULT Load(IStream* stream, void* context) override {
            owner->loaded = stream;
            owner->context = context;
            return owner->answer;
        }
        HRESULT Save(IStream* stream, LONG flag) override {
            // One recognisable byte shows that the object was handed the stream and wrote to it.
            uint8_t byte = 0x5A;
            ULONG written = 0;
            stream->Write(&byte, 1, &written);
            owner->flag = flag;
            return owner->answer;
        }
        FakeObject* owner;
    };

    explicit FakeObject(bool persistable) : persistable(persistable), persist(this) {}
    HRESULT QueryInterface(REFIID riid, void** out) override {
        // The only interface offered. As COM requires, a successful query adds a reference that
        // the caller must release, and a failed one clears the output pointer.
        if (persistable && riid == ITSL_PersistStream::iid) {
            *out = static_cast<ITSL_PersistStream*>(&persist);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }

    bool persistable;
    Persist persist;
    int refs = 0;
    HRESULT answer = S_OK;
    IStream* loaded = nullptr;
    void* context = nullptr;
    // Starts at -1 so that a passed flag of 0 can be told from Save never having been called.
    LONG flag = -1;
};

TEST(StreamIO, ObjectsPersistThroughTheirInterfaceWhichIsReleasedAgain) {
    ScriptedStream stream;
    CStreamIO io(&stream);
    FakeObject object(true);
    EXPECT_EQ(io.SaveObject(&object, 0), S_OK);
    EXPECT_EQ(stream.data, std::vector<uint8_t>{0x5A});
    EXPECT_EQ(object.flag, 0);
    int context = 0;
    // From here the object reports a failure, which must reach the caller unchanged and must not
    // keep the queried interface from being released.
    object.answer = E_UNEXPECTED;
    EXPECT_EQ(io.LoadObject(&object, &context), E_UNEXPECTED);  // the object's own result
    EXPECT_EQ(object.loaded, &stream);
    EXPECT_EQ(object.context, &context);
    // Back at 0 after one successful save and one failed load, so both paths released what they
    // had queried.
    EXPECT_EQ(object.refs, 0);

    FakeObject plain(false);
    // Removes the byte of the earlier save, so that an empty stream below proves that nothing was
    // written.
    stream.data.clear();
    EXPECT_EQ(io.SaveObject(&plain, 0), E_NOINTERFACE);
    EXPECT_EQ(io.LoadObject(&plain, nullptr), E_NOINTERFACE);
    EXPECT_TRUE(stream.data.empty());  // nothing written
    EXPECT_EQ(io.SaveObject(nullptr, 0), E_POINTER);
    CStreamIO none(nullptr);
    EXPECT_EQ(none.SaveObject(&object, 0), E_POINTER);
}

// The object model's own objects, framed by values the helper writes itself.
TEST(StreamIO, ObjectModelObjectsRoundTripBetweenValues) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The classes must be registered before CoCreateInstance can find the matrix. The block that
    // follows ends before they are revoked, so that its smart pointers release their objects while
    // COM is still running.
    ASSERT_EQ(RegisterTesselComClasses(), S_OK);
    {
        ComPtr<ITSL_Matrix> saved, loaded;
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, saved.ReceiveVoid()), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, loaded.ReceiveVoid()),
                  S_OK);
        // Six different values, so that swapped elements would be noticed. Each has an exact
        // binary form, so the comparisons below need no tolerance.
        ASSERT_EQ(saved->SetElements(2, 0.5, -0.5, 1, 15, -30), S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
        {
            CStreamIO io(stream.Get());
            EXPECT_EQ(io.WriteDWord(0xA1B2C3D4u), S_OK);
            EXPECT_EQ(io.SaveObject(saved.Get(), 0), S_OK);
            EXPECT_EQ(io.WriteWord(0x7E57), S_OK);
        }
        // Back to the start, so that the values are read in the order they were saved.
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        CStreamIO io(stream.Get());
        uint32_t head = 0;
        uint16_t tail = 0;
        EXPECT_EQ(io.ReadDWord(head), S_OK);
        EXPECT_EQ(io.LoadObject(loaded.Get(), nullptr), S_OK);
        EXPECT_EQ(io.ReadWord(tail), S_OK);
        EXPECT_EQ(head, 0xA1B2C3D4u);
        // The word behind the matrix reads correctly only if loading consumed exactly as many
        // bytes as saving produced.
        EXPECT_EQ(tail, 0x7E57);
        double a = 0, b = 0, c = 0, d = 0, tx = 0, ty = 0;
        ASSERT_EQ(loaded->GetElements(&a, &b, &c, &d, &tx, &ty), S_OK);
        EXPECT_EQ(a, 2);
        EXPECT_EQ(b, 0.5);
        EXPECT_EQ(c, -0.5);
        EXPECT_EQ(d, 1);
        EXPECT_EQ(tx, 15);
        EXPECT_EQ(ty, -30);
    }
    RevokeTesselComClasses();
    CoUninitialize();
}

}  // namespace
