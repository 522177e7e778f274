#include "Tessel/import/svg/svg_reader.h"

#include <pugixml.hpp>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "Tessel/import/svg/named_colors.h"
#include "Tessel/import/svg/svg_exception.h"
#include "platform/text.h"

namespace {

[[noreturn]] void ThrowLimit(const std::string& what)
{
    throw CSVGException(SvgError::BadDocument, what);
}

std::string FileUrl(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return "file://" + (error ? path : absolute.string());
}

[[noreturn]] void ThrowParseError(const std::string& url, std::size_t line, const std::string& reason)
{
    throw CSVGException(SvgError::XmlSyntax, url + ":" + std::to_string(line) + ":: " + reason);
}

bool HasSvgzExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".svgz";
}

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // Room for the whole file at once (when its size is known and within
    // the cap), so that a large file is not copied as the text grows, and
    // for the zero byte the XML parser ends it with.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0 &&
        static_cast<std::uintmax_t>(status.st_size) <= maxBytes)
        bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    char buffer[65536];
    std::size_t got;
    bool ok = true;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (bytes.size() + got > maxBytes) {
            std::fclose(file);
            ThrowLimit("The drawing is larger than the reader accepts.");
        }
        bytes.append(buffer, got);
    }
    if (std::ferror(file))
        ok = false;
    std::fclose(file);
    return ok;
}

// Whether the XML parser reads the text as the UTF-8 it is, whatever bytes
// follow it: the text has no zero byte (as UTF-16 and UTF-32 text has, or
// a stray one that would count in the parser's guess of the encoding), and
// its declaration names no Latin-1 (ISO-8859-1), which the parser converts.
bool ParsedAsItIs(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return false;
    if (!text.starts_with("<?xm"))
        return true;
    const std::string declaration = LowerAscii(text.substr(0, text.find('>')));
    return declaration.find("latin1") == std::string::npos && declaration.find("8859") == std::string::npos;
}

// True for a UTF-16 byte-order mark at the start.
bool HasUtf16Mark(std::string_view bytes)
{
    if (bytes.size() < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
}

// UTF-16 text (by its byte-order mark, which HasUtf16Mark finds) as UTF-8,
// so that entity expansion and the parser see one byte encoding.
std::string ToByteText(std::string_view bytes)
{
    const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        units.push_back(static_cast<char16_t>(lo | hi << 8));
    }
    return Utf16ToUtf8(units);
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

class CEntityExpander {
public:
    CEntityExpander(const SvgReaderLimits& limits) : m_limits(limits) {}

    // The expanded text, or nothing when the text declares no entity and
    // so stays as it is.
    std::optional<std::string> Run(std::string_view text)
    {
        const std::size_t subsetEnd = ReadDoctype(text);
        if (m_entities.empty()) {
            if (text.size() > m_limits.maxBytes)
                ThrowLimit("The drawing's entities expand beyond what the reader accepts.");
            return std::nullopt;
        }
        m_out.reserve(text.size());
        m_out.append(text.substr(0, subsetEnd));
        ScanDocument(text.substr(subsetEnd));
        return std::move(m_out);
    }

private:
    // Reads the entity declarations of the DOCTYPE's internal subset and
    // returns where the DOCTYPE ends (0 when there is none before the first element).
    std::size_t ReadDoctype(std::string_view text)
    {
        std::size_t pos = 0;
        for (;;) {
            pos = text.find('<', pos);
            if (pos == std::string_view::npos)
                return 0;
            const std::string_view rest = text.substr(pos);
            if (rest.starts_with("<?")) {
                const std::size_t end = text.find("?>", pos);
                if (end == std::string_view::npos)
                    return 0;
                pos = end + 2;
            } else if (rest.starts_with("<!--")) {
                const std::size_t end = text.find("-->", pos);
                if (end == std::string_view::npos)
                    return 0;
                pos = end + 3;
            } else if (rest.starts_with("<!DOCTYPE")) {
                break;
            } else {
                return 0;
            }
        }
        // Inside the DOCTYPE: quoted literals, an optional [ subset ], then '>'.
        std::size_t i = pos + 9;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                i = ReadSubset(text, i + 1);
            } else if (c == '>') {
                return i + 1;
            }
        }
        return 0;
    }

    // Reads declarations up to the closing ']'; returns its index.
    std::size_t ReadSubset(std::string_view text, std::size_t i)
    {
        while (i < text.size()) {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("]"))
                return i;
            if (rest.starts_with("<!--")) {
                const std::size_t end = text.find("-->", i + 4);
                i = end == std::string_view::npos ? text.size() : end + 3;
            } else if (rest.starts_with("<!ENTITY")) {
                i = ReadEntity(text, i + 8);
            } else if (rest.starts_with("<")) {
                // Another declaration or a processing instruction.
                i = SkipPastDeclarationEnd(text, i + 1);
            } else {
                ++i;
            }
        }
        return i;
    }

    // Where the declaration that i stands in ends: past its '>' outside quotes.
    static std::size_t SkipPastDeclarationEnd(std::string_view text, std::size_t i)
    {
        char quote = 0;
        for (; i < text.size(); ++i) {
            if (quote) {
                if (text[i] == quote)
                    quote = 0;
            } else if (text[i] == '"' || text[i] == '\'') {
                quote = text[i];
            } else if (text[i] == '>') {
                return i + 1;
            }
        }
        return i;
    }

    std::size_t SkipSpaces(std::string_view text, std::size_t i)
    {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
        return i;
    }

    std::size_t ReadEntity(std::string_view text, std::size_t i)
    {
        i = SkipSpaces(text, i);
        const bool parameter = i < text.size() && text[i] == '%';
        if (parameter)
            i = SkipSpaces(text, i + 1);
        const std::size_t nameStart = i;
        while (i < text.size() && IsNameChar(text[i]))
            ++i;
        const std::string name(text.substr(nameStart, i - nameStart));
        i = SkipSpaces(text, i);
        std::optional<std::string> value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i];
            const std::size_t end = text.find(quote, i + 1);
            if (end == std::string_view::npos)
                return text.size();
            value = std::string(text.substr(i + 1, end - i - 1));
            i = end + 1;
        }
        // External entities (SYSTEM or PUBLIC) are never loaded; the rest of
        // the declaration is skipped.
        i = SkipPastDeclarationEnd(text, i);
        if (!parameter && value && !name.empty())
            m_entities.emplace(name, std::move(*value));
        return i;
    }

    void Emit(std::string_view text)
    {
        if (m_out.size() + text.size() > m_limits.maxBytes)
            ThrowLimit("The drawing's entities expand beyond what the reader accepts.");
        m_out.append(text);
    }

    // Copies text, replacing declared entities; attributeQuote is the quote
    // of the attribute value the text lands in (0 in content).
    void Expand(std::string_view text, int depth, char attributeQuote)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '&') {
                const std::size_t end = ReferenceEnd(text, i);
                if (end != std::string_view::npos) {
                    const auto found = m_entities.find(std::string(text.substr(i + 1, end - i - 1)));
                    if (found != m_entities.end()) {
                        if (depth >= m_limits.maxEntityDepth)
                            ThrowLimit("The drawing's entities are nested too deeply.");
                        if (++m_expansions > m_limits.maxEntityExpansions)
                            ThrowLimit("The drawing's entities expand beyond what the reader accepts.");
                        Expand(found->second, depth + 1, attributeQuote);
                        i = end + 1;
                        continue;
                    }
                }
            }
            if (depth > 0 && attributeQuote) {
                if (c == attributeQuote) {
                    Emit(c == '"' ? "&quot;" : "&apos;");
                    ++i;
                    continue;
                }
                if (c == '<') {
                    Emit("&lt;");
                    ++i;
                    continue;
                }
            }
            // Plain text up to the next character that needs a look.
            std::size_t next = i + 1;
            while (next < text.size() && text[next] != '&' &&
                   !(depth > 0 && attributeQuote && (text[next] == attributeQuote || text[next] == '<')))
                ++next;
            Emit(text.substr(i, next - i));
            i = next;
        }
    }

    // The index of the ';' ending a reference at i, or npos.
    static std::size_t ReferenceEnd(std::string_view text, std::size_t i)
    {
        std::size_t j = i + 1;
        while (j < text.size() && IsNameChar(text[j]) && j - i < 256)
            ++j;
        if (j == i + 1 || j >= text.size() || text[j] != ';')
            return std::string_view::npos;
        return j;
    }

    void ScanDocument(std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            const std::string_view rest = text.substr(i);
            std::string_view verbatimEnd;
            if (rest.starts_with("<!--"))
                verbatimEnd = "-->";
            else if (rest.starts_with("<![CDATA["))
                verbatimEnd = "]]>";
            else if (rest.starts_with("<?"))
                verbatimEnd = "?>";
            if (!verbatimEnd.empty()) {
                const std::size_t end = text.find(verbatimEnd, i + 2);
                const std::size_t stop = end == std::string_view::npos ? text.size() : end + verbatimEnd.size();
                Emit(text.substr(i, stop - i));
                i = stop;
                continue;
            }
            if (text[i] == '<') {
                // A tag: names copied, attribute values expanded within their quotes.
                std::size_t j = i;
                while (j < text.size() && text[j] != '>') {
                    if (text[j] == '"' || text[j] == '\'') {
                        const char quote = text[j];
                        const std::size_t end = text.find(quote, j + 1);
                        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                        Emit(text.substr(i, j + 1 - i));
                        Expand(text.substr(j + 1, stop - j - 1), 0, quote);
                        i = j = stop;
                        continue;
                    }
                    ++j;
                }
                const std::size_t stop = j < text.size() ? j + 1 : j;
                Emit(text.substr(i, stop - i));
                i = stop;
                continue;
            }
            std::size_t next = text.find('<', i);
            if (next == std::string_view::npos)
                next = text.size();
            Expand(text.substr(i, next - i), 0, 0);
            i = next;
        }
    }

    const SvgReaderLimits& m_limits;
    std::map<std::string, std::string> m_entities;
    std::string m_out;
    std::size_t m_expansions = 0;
};

}  // namespace

bool HasGzipSignature(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string InflateGzip(std::string_view bytes, std::size_t maxBytes)
{
    if (!HasGzipSignature(bytes))
        return std::string(bytes);
    std::string out;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw CSVGException(SvgError::NoMemory);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    char buffer[65536];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = sizeof buffer - stream.avail_out;
        if (out.size() + got > maxBytes) {
            inflateEnd(&stream);
            ThrowLimit("The compressed drawing inflates beyond what the reader accepts.");
        }
        out.append(buffer, got);
        if (status == Z_STREAM_END) {
            // Another gzip member may follow; anything else after the data is ignored.
            const std::string_view rest(reinterpret_cast<const char*>(stream.next_in), stream.avail_in);
            if (!HasGzipSignature(rest))
                break;
            inflateReset(&stream);
            continue;
        }
        if (status != Z_OK || (got == 0 && stream.avail_in == 0))
            break;
    }
    inflateEnd(&stream);
    return out;
}

std::string ExpandInternalEntities(std::string_view text, const SvgReaderLimits& limits)
{
    std::optional<std::string> expanded = CEntityExpander(limits).Run(text);
    return expanded ? std::move(*expanded) : std::string(text);
}

CSvgReader::CSvgReader(const CSvgLength& defaultWidth, const CSvgLength& defaultHeight)
    : m_defaultWidth(defaultWidth), m_defaultHeight(defaultHeight)
{
    LoadNamedColors();
}

CSvgReader::~CSvgReader() = default;

void CSvgReader::EnterElement()
{
    ThrowIfStopped(m_stop);
    if (++m_depth > m_limits.maxDepth)
        ThrowLimit("The drawing's elements are nested too deeply.");
    if (++m_elements > m_limits.maxElements)
        ThrowLimit("The drawing has more elements than the reader accepts.");
}

void CSvgReader::LoadSvgDocument(const CParseString& path)
{
    const std::string url = FileUrl(path.Str());
    std::string bytes;
    if (!ReadWholeFile(path.Str(), m_limits.maxBytes, bytes))
        ThrowParseError(url, 0, "The file cannot be read.");
    ThrowIfStopped(m_stop);
    Load(bytes, &bytes, url, HasSvgzExtension(path.Str()));
}

void CSvgReader::LoadSvgData(std::string_view bytes, const std::string& url, bool gzipByName)
{
    Load(bytes, nullptr, url, gzipByName);
}

void CSvgReader::Load(std::string_view bytes, std::string* ownBytes, const std::string& url, bool gzipByName)
{
    m_root.reset();
    m_depth = 0;
    m_elements = 0;
    // An .svgz name without gzip data reads the data as it is, as gzip
    // readers pass such data through.
    (void)gzipByName;
    // Each step that changes the text makes a text of its own; the others
    // pass the text they were given through untouched.
    std::string_view text = bytes;
    std::string* ownText = ownBytes;
    std::string made;
    if (HasGzipSignature(text)) {
        made = InflateGzip(text, m_limits.maxBytes);
        text = made;
        ownText = &made;
    }
    ThrowIfStopped(m_stop);
    if (HasUtf16Mark(text)) {
        made = ToByteText(text);
        text = made;
        ownText = &made;
    }
    if (std::optional<std::string> expanded = CEntityExpander(m_limits).Run(text)) {
        made = std::move(*expanded);
        text = made;
        ownText = &made;
    }
    ThrowIfStopped(m_stop);

    pugi::xml_document document;
    const unsigned options = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi | pugi::parse_escapes |
                             pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata |
                             pugi::parse_doctype | pugi::parse_declaration;
    // A text of the reader's own is parsed where it is, ended by a zero
    // byte as the parser ends the copy it would make of it, so that both
    // read it the same. The parser changes the text, so that a fault's line
    // is counted in the line breaks' places noted beforehand; the text is
    // copied after all where those would take more room than half of it,
    // or where the parser would convert it from another encoding.
    std::vector<std::uint32_t> lineBreaks;
    const bool asItIs = ownText && text.size() < std::numeric_limits<std::uint32_t>::max() && ParsedAsItIs(text);
    const std::size_t lineBreakCount = asItIs ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) : 0;
    const bool inPlace = asItIs && lineBreakCount <= text.size() / 8;
    if (inPlace) {
        lineBreaks.reserve(lineBreakCount);
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
            lineBreaks.push_back(static_cast<std::uint32_t>(at));
        const std::size_t size = text.size();
        ownText->push_back('\0');
        text = std::string_view(*ownText).substr(0, size);
    }
    const pugi::xml_parse_result result =
        inPlace ? document.load_buffer_inplace(ownText->data(), ownText->size(), options, pugi::encoding_auto)
                : document.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
    if (!result) {
        const std::size_t offset = std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), text.size());
        const std::size_t breaks =
            inPlace ? static_cast<std::size_t>(std::lower_bound(lineBreaks.begin(), lineBreaks.end(), offset) - lineBreaks.begin())
                    : static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        ThrowParseError(url, 1 + breaks, result.description());
    }
    ThrowIfStopped(m_stop);
    for (const pugi::xml_node& child : document.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name(child.name());
        const std::size_t colon = name.find(':');
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != "svg")
            continue;
        m_root = std::make_unique<CSvgRoot>(nullptr, this);
        m_root->SetSize(m_defaultWidth, m_defaultHeight);
        m_root->ReadNode(child);
    }
    if (!m_root)
        throw CSVGException(SvgError::BadDocument, "The document has no svg root element.");
}
