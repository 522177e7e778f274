/*
 * Checks the single context that holds the format version and the current library during
 * serialization. Elements get their process id and document stamp when they are made, and a serial
 * from the current library when they are registered. The context's library pointer can be
 * redirected for everyone, while a thread library overrides it for one thread. The tests share
 * static state, so they free the context around each run and put redirected pointers back before
 * their local libraries die.
 */
#include "Tessel/model/elements/serialize_context.h"

#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Each test starts from a fresh context and leaves none behind.
class SerializeContextTest : public testing::Test {
protected:
    // The instance is static and may be left over from earlier code in the same process, so it is
    // freed before the test as well as after it.
    void SetUp() override { CSerializeContext::FreeInstance(); }
    void TearDown() override { CSerializeContext::FreeInstance(); }
};

// The result is the sign of context version minus given version, and exactly -1, 0 or 1. The minor
// counts only when the majors are equal: 1.62 against 2.0 gives -1 although 62 is larger than 0.
TEST_F(SerializeContextTest, CompareVersionOrdersByMajorThenMinor) {
    struct Case {
        std::uint8_t contextMajor, contextMinor, major, minor;
        int expected;
    } cases[] = {
        {1, 62, 1, 62, 0},  {1, 62, 2, 0, -1},  {1, 62, 1, 5, 1},   {1, 62, 1, 60, 1},
        {2, 60, 2, 2, 1},   {2, 60, 2, 60, 0},  {2, 60, 3, 0, -1},  {2, 60, 2, 0, 1},
        {1, 5, 1, 60, -1},  {1, 61, 2, 0, -1},  {1, 61, 1, 60, 1},
        {1, 255, 2, 0, -1},  // a large minor never outweighs the major
        {255, 255, 255, 255, 0},
    };
    CSerializeContext* context = CSerializeContext::Instance();
    for (const auto& c : cases) {
        context->majorVersion = c.contextMajor;
        context->minorVersion = c.contextMinor;
        EXPECT_EQ(context->CompareVersion(c.major, c.minor), c.expected)
            << int(c.contextMajor) << "." << int(c.contextMinor) << " vs " << int(c.major) << "." << int(c.minor);
    }
}

TEST_F(SerializeContextTest, InstanceIsCreatedOnceWithDefaults) {
    CSerializeContext* context = CSerializeContext::Instance();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(CSerializeContext::Instance(), context);
    EXPECT_EQ(context->majorVersion, 1);
    EXPECT_EQ(context->minorVersion, 62);
    ASSERT_NE(context->currentLibrary, nullptr);
    EXPECT_TRUE(context->currentLibrary->elements.empty());
    EXPECT_EQ(context->exportTimeline, nullptr);
    EXPECT_EQ(context->objectRoot, nullptr);
}

TEST_F(SerializeContextTest, FreeInstanceStartsAgainFromTheDefaults) {
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = 2;
    context->minorVersion = 60;
    context->currentLibrary->Add(std::make_unique<CElement>(), true);
    CSerializeContext::FreeInstance();  // destroys the library and its element (leak sanitizer checks)

    // The old pointer dangles after FreeInstance, so the instance has to be fetched again before
    // use.
    context = CSerializeContext::Instance();
    EXPECT_EQ(context->CompareVersion(1, 62), 0);
    ASSERT_NE(context->currentLibrary, nullptr);
    EXPECT_TRUE(context->currentLibrary->elements.empty());
    EXPECT_EQ(context->currentLibrary->serialCounter, 0);

    CSerializeContext::FreeInstance();
    CSerializeContext::FreeInstance();  // freeing twice is harmless
}

TEST_F(SerializeContextTest, ElementsOfOneDocumentShareProcessAndStampAndDifferInSerial) {
    // Both globals are set before any element is made, because the id takes its process and stamp
    // parts from them.
    g_processId = 4321;
    g_documentStamp = 7;
    CLibrary* library = CSerializeContext::Instance()->currentLibrary;
    CElement* first = library->Add(std::make_unique<CElement>(), true);
    CElement* second = library->Add(std::make_unique<CElement>(), true);
    // The counter starts at 0 and is raised before use, so the first registered element gets
    // serial 1, and 0 means not registered yet.
    EXPECT_EQ(first->elementId, CElementId(4321, 7, 1));
    EXPECT_EQ(second->elementId, CElementId(4321, 7, 2));
    EXPECT_FALSE(first->elementId == second->elementId);

    // The document deletes its contents: the context goes, the stamp advances.
    CSerializeContext::FreeInstance();
    ++g_documentStamp;
    // A new element already has the advanced stamp but still serial 0; Register then fills in the
    // serial.
    CElement later;
    EXPECT_EQ(later.elementId, CElementId(4321, 8, 0));
    later.Register();
    EXPECT_EQ(later.elementId, CElementId(4321, 8, 1)) << "a fresh context's library starts its serials again";
}

TEST_F(SerializeContextTest, StampElementResetsTheSerial) {
    g_processId = 1;
    g_documentStamp = 2;
    CElement element;
    element.elementId.serial = 99;
    CSerializeContext::StampElement(&element);
    EXPECT_EQ(element.elementId, CElementId(1, 2, 0));
}

TEST_F(SerializeContextTest, RegisterTakesSerialsFromARedirectedLibrary) {
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* own = context->currentLibrary;
    CLibrary temporary;
    // A starting value of 40 makes the source of the serial visible: 41 can come just from this
    // library, as the context's own one would give 1.
    temporary.serialCounter = 40;
    context->currentLibrary = &temporary;
    CElement element;
    element.Register();
    EXPECT_EQ(element.elementId.serial, 41);
    EXPECT_EQ(temporary.serialCounter, 41);
    EXPECT_EQ(own->serialCounter, 0);
    context->currentLibrary = own;  // restored before the context can go
}

// A thread's own library answers on that thread alone: elements registered
// on another thread meanwhile take their serials from the shared library.
TEST_F(SerializeContextTest, ThreadLibraryIsSeenOnlyByItsThread) {
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary shared, own;
    CLibrary* contextOwn = context->currentLibrary;
    context->currentLibrary = &shared;
    std::atomic<int> stage{0};
    CElement* ownElement = nullptr;
    // The stage counter fixes the order. At 1 the worker has installed its library; the main
    // thread then registers three elements while the worker waits; at 2 the worker registers its
    // one. Its library is thus installed during the whole time that the main thread takes serials.
    std::thread worker([&] {
        CLibrary* previous = CSerializeContext::SetThreadLibrary(&own);
        EXPECT_EQ(context->GetCurrentLibrary(), &own);
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        ownElement = new CElement;
        ownElement->Register();
        // Restores what SetThreadLibrary returned, so that lookups on this thread fall back to the
        // context's library.
        CSerializeContext::SetThreadLibrary(previous);
        EXPECT_EQ(context->GetCurrentLibrary(), &shared);
    });
    while (stage.load() != 1) std::this_thread::yield();
    EXPECT_EQ(context->GetCurrentLibrary(), &shared);
    EXPECT_EQ(CSerializeContext::GetThreadLibrary(), nullptr);
    std::vector<std::unique_ptr<CElement>> mine;
    for (int i = 0; i < 3; ++i) {
        mine.push_back(std::make_unique<CElement>());
        mine.back()->Register();
    }
    stage = 2;
    // The join also makes the worker's write to ownElement visible here, so the pointer needs no
    // atomic.
    worker.join();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mine[i]->elementId.serial, i + 1);
    ASSERT_NE(ownElement, nullptr);
    // Had the worker used the shared library, its serial would be 4, after the three taken there.
    EXPECT_EQ(ownElement->elementId.serial, 1);
    // Register just numbers an element and no library has taken ownership, so the test deletes it.
    delete ownElement;
    // The shared library is a local of this test, so the context must stop pointing to it before
    // TearDown frees the context.
    context->currentLibrary = contextOwn;
}

}  // namespace
