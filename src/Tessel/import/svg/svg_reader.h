#pragma once
// The SVG reader: loads an SVG or gzip-compressed SVG file into the element
// tree that the converter walks.
//
// The file is read whole into memory (gzip data inflated there), the
// internal entities its DOCTYPE declares are expanded, and pugixml parses
// the text with white space, CDATA sections and comments kept. No DTD and
// no external entity is ever loaded. Every count a file controls is capped:
// the file size, the inflated size, entity expansion, and the element count
// and nesting depth of the tree; passing a cap fails with code 2.

#include <memory>
#include <string>
#include <string_view>

#include "Tessel/import/svg/svg_elements.h"
#include "Tessel/import/svg/svg_values.h"
#include "Tessel/import/vector/parse_string.h"
#include "Tessel/import/vector/vector_frame.h"

namespace pugi {
class xml_document;
}

// Limits of what one drawing may make the reader do.
struct SvgReaderLimits {
    std::size_t maxBytes = 64u << 20;            // file, inflated text and expanded text
    int maxDepth = 256;                          // element nesting
    std::size_t maxElements = 500000;            // element nodes read
    int maxEntityDepth = 16;                     // entities within entities
    std::size_t maxEntityExpansions = 1000000;   // entity references replaced
};

class CSvgReader {
public:
    // Loads the named colour table; the two lengths become the root's size
    // when the drawing gives none.
    CSvgReader(const CSvgLength& defaultWidth, const CSvgLength& defaultHeight);
    ~CSvgReader();
    CSvgReader(const CSvgReader&) = delete;
    CSvgReader& operator=(const CSvgReader&) = delete;

    // Reads the file (plain, or gzip by its ".svgz" extension in any case or
    // by its gzip signature) and builds the tree. Throws CSVGException:
    // 1001 with "url:line:: reason" when the XML cannot be parsed (a file
    // that cannot be read included), 2 when there is no svg root element or
    // a limit is passed, and the codes of the elements' values.
    void LoadSvgDocument(const CParseString& path);
    // The same for a drawing in memory; url names it in messages.
    void LoadSvgData(std::string_view bytes, const std::string& url, bool gzipByName = false);

    CSvgRoot* GetRoot() const { return m_root.get(); }
    const SvgReaderLimits& GetLimits() const { return m_limits; }
    void SetLimits(const SvgReaderLimits& limits) { m_limits = limits; }

    // The request to stop that the reading looks at between its steps (the
    // file read, the XML parsed, every element, every few thousand path
    // segments); none by default.
    void SetStop(const CConversionStop* stop) { m_stop = stop; }
    const CConversionStop* GetStop() const { return m_stop; }

    // Called by every element node read: counts it and its depth; throws
    // CSVGException 2 past the limits, and the code Stopped once a stop is
    // asked for.
    void EnterElement();
    void LeaveElement() { --m_depth; }

private:
    // LoadSvgData's work; ownBytes, when given, is the string the bytes are,
    // which the reading may change.
    void Load(std::string_view bytes, std::string* ownBytes, const std::string& url, bool gzipByName);

    std::unique_ptr<CSvgRoot> m_root;
    CSvgLength m_defaultWidth, m_defaultHeight;
    SvgReaderLimits m_limits;
    int m_depth = 0;
    std::size_t m_elements = 0;
    const CConversionStop* m_stop = nullptr;
};

// True for 1F 8B at the start.
bool HasGzipSignature(std::string_view bytes);
// gzip members inflated one after another; data without the gzip signature
// passes unchanged, a damaged stream gives what was inflated before the
// damage. Throws CSVGException 2 when the result would pass maxBytes.
std::string InflateGzip(std::string_view bytes, std::size_t maxBytes);
// The text with the general entities of its DOCTYPE's internal subset
// replaced where they are referenced (content and attribute values; CDATA,
// comments and processing instructions untouched). Throws CSVGException 2
// past the limits.
std::string ExpandInternalEntities(std::string_view text, const SvgReaderLimits& limits);
