#pragma once
// An Illustrator drawing read into memory: the drawing objects in file
// order, the gradient definitions of the setup section, the header texts and
// the bounding box. Only a fixed set of comments and operators is read;
// everything else is passed over by the grammar's error recovery.

#include <array>
#include <cstdint>
#include <string_view>

#include "Tessel/import/ai/ai_objects.h"
#include "Tessel/import/vector/parse_string.h"

#include "Tessel/import/ai/ai_scanner.h"

class CConversionStop;

class CAiDocument : public CAiObjectList {
public:
    // Reads and parses the file. Throws CXMFException: code 0 when it cannot
    // be opened or read, code 2 when it passes the size ceiling or an
    // operator stands out of its context, code 4 when memory runs out.
    // Objects added before a failure stay; a second load appends.
    void Load(const char* path);
    // The same over text in memory (up to its first zero byte).
    void LoadText(std::string_view text);
    // The four real bounds (left, bottom, right, top) in points.
    double* GetBounds(double out[4]) const;
    const CAiGradientList& Gradients() const { return m_gradients; }
    CAiGradientList& Gradients() { return m_gradients; }
    bool IsLoaded() const { return m_loaded; }
    // A set *stop ends a load between tokens with code XmfError::Stopped;
    // the stop outlives the loads.
    void SetStop(const CConversionStop* stop) { m_stop = stop; }

    void SetVersions(CParseString postScript, CParseString epsf);
    // Both bound quadruples from the four bounding-box numbers.
    void SetBounds(const std::array<AiToken, 4>& numbers);

    CParseString postScriptVersion;
    CParseString epsfVersion;
    CParseString creator;
    CParseString forFirst;
    CParseString forSecond;
    CParseString title;
    CParseString creationDate;
    int32_t intBounds[4] = {};
    double bounds[4] = {};

private:
    bool m_loaded = false;
    const CConversionStop* m_stop = nullptr;
    CAiGradientList m_gradients;
};

// Files larger than this are refused (code 2) before any byte is parsed.
constexpr uint64_t kMaxAiFileSize = uint64_t{256} << 20;
