#pragma once
// Reading an exported movie back through the npm reader's flat lines: the
// values by key, the main timeline's placements, and a shape's edges
// against those of an outline.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Tessel/core/values/matrix.h"
#include "Tessel/editor/stage_model.h"

namespace movie_reading {

struct ReadMovie {
    std::map<std::string, std::string> values;
    // The "tags.N" keys of the main timeline's PlaceObject tags, in order.
    std::vector<std::string> placements;

    double Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::nan("") : std::stod(it->second);
    }
    std::string Value(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
    // The edges of the shape a placement shows, as Edges writes them; empty
    // when no shape is found.
    std::string ShapeEdges(const std::string& placement) const {
        std::string tag;
        for (const auto& [key, value] : values)
            if (value == "DefineShape" && Value(key.substr(0, key.rfind('.')) + ".id") == Value(placement + ".characterId"))
                tag = key.substr(0, key.rfind('.'));
        if (tag.empty()) return {};
        std::string read;
        const int records = static_cast<int>(Number(tag + ".shape.records.length"));
        for (int r = 0; r < records; ++r) {
            const std::string record = tag + ".shape.records." + std::to_string(r);
            if (Value(record + ".type") != "Edge") continue;
            if (values.count(record + ".controlDelta.x"))
                read += "c" + Value(record + ".controlDelta.x") + "," + Value(record + ".controlDelta.y") + " ";
            read += Value(record + ".delta.x") + "," + Value(record + ".delta.y") + ";";
        }
        return read;
    }
    // Expects the placement's matrix to be the instance's.
    void ExpectPlaced(const std::string& placement, const CMatrix& m) const {
        EXPECT_NEAR(Number(placement + ".matrix.scaleX"), m.scaleX, 1.0 / 65536);
        EXPECT_NEAR(Number(placement + ".matrix.scaleY"), m.scaleY, 1.0 / 65536);
        EXPECT_NEAR(Number(placement + ".matrix.rotateSkew0"), m.rotateSkew0, 1.0 / 65536);
        EXPECT_NEAR(Number(placement + ".matrix.rotateSkew1"), m.rotateSkew1, 1.0 / 65536);
        EXPECT_EQ(Number(placement + ".matrix.translateX"), m.translateX);
        EXPECT_EQ(Number(placement + ".matrix.translateY"), m.translateY);
    }
};

inline ReadMovie ReadFlatLines(const std::string& output) {
    ReadMovie movie;
    std::istringstream lines(output);
    const std::regex pair(R"(^(\S+) = (.*)$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, pair)) continue;
        movie.values[m[1]] = m[2];
        if (m[2] == "PlaceObject" && m[1].str().rfind("tags.", 0) == 0 &&
            m[1].str().find('.', 5) == m[1].str().rfind('.'))
            movie.placements.push_back(m[1].str().substr(0, m[1].str().rfind('.')));
    }
    return movie;
}

// The edges of a group's first path: per edge "c<dx>,<dy> " for a control
// point, then "<dx>,<dy>;" to its end, each from the edge's start.
inline std::string OutlineEdges(const COutlineGroup* g) {
    std::string out;
    const COutlineEdge* head = g->GetPathsBegin().PathHead();
    for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
        const std::int32_t sx = e->start->x, sy = e->start->y;
        if (const auto* curve = e->kind == kEdgeCurved ? static_cast<const COutlineCurvedEdge*>(e) : nullptr)
            out += "c" + std::to_string(curve->control->x - sx) + "," + std::to_string(curve->control->y - sy) + " ";
        out += std::to_string(e->end->x - sx) + "," + std::to_string(e->end->y - sy) + ";";
    }
    return out;
}

}  // namespace movie_reading
