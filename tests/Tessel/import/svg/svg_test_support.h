#pragma once
// Helpers of the SVG import tests: a private configuration and program
// folder per test process (so that the colour table file is written there),
// drawings from literals, and a walk over the tags of a converted movie.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/import/svg/svg_reader.h"

namespace svg_test {

// Points the configuration and program folders at fresh temporary folders
// (once per process) and returns the scratch folder for test files.
std::filesystem::path ScratchFolder();
// The W3C tests among librsvg's installed test fixtures, and the folder of all
// those fixtures; empty when librsvg2-tests is not installed.
std::filesystem::path W3cFolder();
std::filesystem::path RsvgFixtures();
// Writes the text to a file in the scratch folder and returns its path.
std::filesystem::path WriteFile(const std::string& name, const std::string& bytes);
// A reader that has read the drawing (default size 800px by 600px).
std::unique_ptr<CSvgReader> Read(const std::string& svg);
// The code of the CXMFException the call throws, or -100 when it throws none.
int CodeOf(const std::function<void()>& call);
// gzip bytes of the text.
std::string Gzip(const std::string& text);

struct SwfTag {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

struct SwfMovie {
    bool valid = false;
    uint32_t declaredLength = 0;
    std::size_t fileLength = 0;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    uint16_t frameRate = 0, frameCount = 0;
    std::vector<SwfTag> tags;
    // Depths of the PlaceObject2 tags in order.
    std::vector<uint16_t> Depths() const;
    std::vector<uint16_t> Codes() const;
};

// The outline of a DefineShape, DefineShape2 or DefineShape3 body with solid
// fills and lines only, in twips: each figure a list of points, curves
// flattened into short lines; curves counts the curved edges. Empty, with
// curves -1, for a body it cannot read.
struct ShapeOutline {
    struct Point {
        double x = 0, y = 0;
    };
    std::vector<std::vector<Point>> figures;
    // Whether each figure's edges carry a fill style on either side (a
    // figure starts at every move and every change of fill styles).
    std::vector<bool> filled;
    int curves = 0;
    // Whether the point lies inside the outline: an odd number of filled
    // figures' edges (each figure closed) lie to its left, as the player
    // fills a shape of one fill style.
    bool Contains(double x, double y) const;
};
ShapeOutline ReadShapeOutline(const SwfTag& tag);

// Reads the header and tag list of an uncompressed movie.
SwfMovie ReadMovie(const std::filesystem::path& path);
// Converts the drawing text (written to a file of that name) and reads the
// movie; result receives the front door's result.
SwfMovie Convert(const std::string& svg, int& result, const std::string& name = "drawing.svg");

}  // namespace svg_test
