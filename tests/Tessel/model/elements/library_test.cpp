#include "Tessel/model/elements/library.h"

#include "Tessel/model/elements/element.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances, to see which elements a library destroys.
struct CountedElement : CElement {
    explicit CountedElement(int& live) : live(live) { ++live; }
    ~CountedElement() override { --live; }
    int& live;
};

TEST(Library, AddAssignsSerialsOnlyWhenAskedAndKeepsOrder) {
    CLibrary library;
    CElement* a = library.Add(std::make_unique<CElement>(), true);
    CElement* b = library.Add(std::make_unique<CElement>(), false);
    CElement* c = library.Add(std::make_unique<CElement>(), true);
    EXPECT_EQ(a->elementId.serial, 1);
    EXPECT_EQ(b->elementId.serial, 0);
    EXPECT_EQ(c->elementId.serial, 2);
    EXPECT_EQ(library.serialCounter, 2);
    ASSERT_EQ(library.elements.size(), 3u);
    EXPECT_EQ(library.elements[0].get(), a);
    EXPECT_EQ(library.elements[2].get(), c);
    EXPECT_EQ(library.AssignSerial(b), b);
    EXPECT_EQ(b->elementId.serial, 3);
}

TEST(Library, DestroysOwnedElementsButNotUnownedOnes) {
    int live = 0;
    CountedElement outside(live);
    {
        CLibrary library;
        library.Add(std::make_unique<CountedElement>(live), true);
        library.Add(std::make_unique<CountedElement>(live), true);
        library.unownedElements.push_back(&outside);
        EXPECT_EQ(live, 3);
    }
    EXPECT_EQ(live, 1);
}

}  // namespace
