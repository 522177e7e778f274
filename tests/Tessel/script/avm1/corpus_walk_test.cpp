#include <gtest/gtest.h>
TEST(Avm1Corpus, Placeholder) {}
