#pragma once
// A thread with the component runtime initialised and the library's classes
// registered in the process, and creation helpers.

#include <gtest/gtest.h>

#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

class TesselComTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
    }
    void TearDown() override {
        RevokeTesselComClasses();
        CoUninitialize();
    }

    // A new object of the class, asked for `I`; fails the test when it cannot.
    template <class I>
    static ComPtr<I> Create(REFCLSID clsid) {
        ComPtr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.ReceiveVoid()), S_OK);
        return object;
    }
    template <class I, class From>
    static ComPtr<I> Query(const ComPtr<From>& from) {
        ComPtr<I> out;
        EXPECT_EQ(from.As(&out), S_OK);
        return out;
    }
    static ComPtr<IStream> NewStream() {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
        return stream;
    }
    static void Rewind(IStream* stream) { stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr); }
    static ULONGLONG Position(IStream* stream) {
        ULARGE_INTEGER here;
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &here);
        return here.QuadPart;
    }
    static std::string Text(BSTR text) { return BstrToAnsi(text); }
};

// Saves `object` through ITSL_PersistStream and loads a new object of its
// class from the bytes.
template <class I>
ComPtr<I> RoundTrip(I* object, REFCLSID clsid) {
    ComPtr<ITSL_PersistStream> persist;
    EXPECT_EQ(object->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
    EXPECT_EQ(persist->Save(stream.Get(), 0), S_OK);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ComPtr<ITSL_PersistStream> loaded;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ITSL_PersistStream::iid, loaded.ReceiveVoid()), S_OK);
    if (!loaded) return {};
    EXPECT_EQ(loaded->Load(stream.Get(), nullptr), S_OK);
    ComPtr<I> out;
    EXPECT_EQ(loaded.As(&out), S_OK);
    return out;
}
