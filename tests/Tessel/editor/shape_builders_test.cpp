#include "Tessel/editor/shape_builders.h"

#include <gtest/gtest.h>
TEST(Placeholder, Builds) {}
