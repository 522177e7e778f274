#include "Tessel/script/avm1/block_printer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Tessel/script/avm1/avm1_decompiler.h"

namespace {

constexpr const char* kNewLine = "\r\n";
// Nested function bodies deeper than this print as empty bodies.
constexpr int kMaxPrintNesting = 200;

// PrintBlock tests openers before closers, so a kind added to both lists would open a block and
// never close one. The two lists share no kind and do not pair up one to one.
bool IsOpener(int kind) {
    switch (kind) {
        case 128: case 130: case 132: case 134: case 135: case 139: case 143: case 146: case 147: case 148:
        case 152: case 154: case 156: case 158: case 160: case 162: case 164:
            return true;
        default:
            return false;
    }
}

bool IsCloser(int kind) {
    switch (kind) {
        case 129: case 131: case 133: case 136: case 142: case 145: case 149: case 150: case 151: case 153:
        case 155: case 157: case 159: case 161: case 163: case 165:
            return true;
        default:
            return false;
    }
}

// The positions of every mark of the text.
std::vector<std::size_t> Marks(const std::string& text) {
    std::vector<std::size_t> marks;
    for (std::size_t at = text.find(kFunctionMark); at != std::string::npos; at = text.find(kFunctionMark, at + 1))
        marks.push_back(at);
    return marks;
}

class CBlockPrinter {
public:
    CBlockPrinter(const Avm1PrintOptions& options, CAvm1Decompiler& decompiler, std::string& out)
        : m_options(options), m_decompiler(decompiler), m_out(out) {}

    void AppendIndent(int level) {
        // A negative width counts as 0, since the cast to size_t would otherwise ask for an
        // enormous run of spaces.
        const int width = m_options.indentWidth > 0 ? m_options.indentWidth : 0;
        m_out.append(static_cast<std::size_t>((level & 0xFF) * width), ' ');
    }

    // The level is a local copy, so an unbalanced body cannot shift the indentation of the code
    // around it. The nesting counts the function bodies entered on the way here.
    void PrintBlock(std::uint32_t from, std::uint32_t to, int level, int nesting) {
        std::uint32_t skipTarget = 0;
        bool skipping = false;
        for (const CCodeLine& line : m_decompiler.Lines()) {
            if (line.Position < from) continue;
            // Stopping at the first line past the range relies on the list being in order of
            // position. A function end at the upper bound closes the body being printed, whose
            // brace PrintLine writes; other lines at that offset still belong to the body.
            if (line.Position > to || (line.Position == to && line.Kind == kLineFunctionEnd)) break;
            // For a body that ends at 40, lines before 40 are passed over, and at 40 everything up
            // to and including the first function end. Later lines at 40 print again. Without such
            // an end line, the first line past 40 stops the skip.
            if (skipping) {
                if (line.Position < skipTarget) continue;
                if (line.Position == skipTarget) {
                    if (line.Kind == kLineFunctionEnd) skipping = false;
                    continue;
                }
                skipping = false;
            }
            const int kind = line.Kind;
            if (kind == kLineStatement) {
                if (line.Opcode == 0) continue;
                AppendIndent(level);
                PrintLine(level, line, line.Text, nesting);
            } else if (IsOpener(kind)) {
                PrintOpener(level, line);
                level = (level + 1) & 0xFF;
            } else if (IsCloser(kind)) {
                // A surplus closer must not take the level to -1: AppendIndent masks it to 255 and
                // would indent by that many steps.
                if (level > 0) --level;
                AppendIndent(level);
                PrintLine(level, line, m_options.keepCloseText ? "} " + line.Text : std::string("}"), nesting);
            } else if (kind == kLineBreak || kind == kLineContinue) {
                AppendIndent(level);
                PrintLine(level, line, line.Text, nesting);
            } else if (kind == kLineElse || kind == kLineElseIf) {
                // An else closes the branch above it and opens its own, so the level drops for the
                // brace and the header and then rises again.
                if (level > 0) --level;
                AppendIndent(level);
                m_out += "}";
                m_out += kNewLine;
                PrintOpener(level, line);
                level = (level + 1) & 0xFF;
            } else if (kind == kLineFunctionLiteral) {
                // The literal's own line prints nothing. Its number only tells how far to skip, as
                // the body appears where some other line's text carries the placeholder.
                const int n = FindPlaceholderIndex(line.Text, 0);
                if (n >= 0) {
                    skipTarget = m_decompiler.FunctionEnd(n);
                    skipping = true;
                }
            }
        }
    }

    void PrintOpener(int level, const CCodeLine& line) {
        AppendIndent(level);
        if (m_options.braceOnSameLine) {
            PrintLine(level, line, line.Text + " {", 0);
        } else {
            PrintLine(level, line, line.Text, 0);
            AppendIndent(level);
            m_out += "{";
            m_out += kNewLine;
        }
    }

    void PrintLine(int level, const CCodeLine& line, const std::string& text, int nesting) {
        if (FindPlaceholderIndex(text, 0) < 0) {
            // A jump whose text is only a comment leaves no trace in the output. The caller has
            // already written the indentation, so it is taken back up to the previous line break.
            if (line.Opcode == 0x99 && text.compare(0, 2, "//") == 0) {
                // The indentation written for it goes as well.
                while (!m_out.empty() && m_out.back() == ' ') m_out.pop_back();
                return;
            }
            m_out += text;
            if (m_decompiler.annotate) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "\t\t//[%3u]", line.Position);
                m_out += buffer;
            }
            m_out += kNewLine;
            return;
        }
        // Marks come in threes: header text lies between the first two and the function number
        // between the last two. A text such as "a = ", a placeholder for function 5 and ";" prints
        // as "a = ", the header, a brace, the body of 5, a closing brace and ";".
        const std::vector<std::size_t> marks = Marks(text);
        std::size_t at = 0;
        for (std::size_t k = 0; k + 2 < marks.size(); k += 3) {
            const int n = FindPlaceholderIndex(text, static_cast<int>(k / 3));
            m_out.append(text, at, marks[k] - at);
            m_out.append(text, marks[k] + 1, marks[k + 1] - marks[k] - 1);
            at = marks[k + 2] + 1;
            if (m_options.braceOnSameLine) {
                m_out += " {";
                m_out += kNewLine;
            } else {
                m_out += kNewLine;
                AppendIndent(level);
                m_out += "{";
                m_out += kNewLine;
            }
            const CCodeLine* header = m_decompiler.FunctionHeader(n);
            if (header && nesting < kMaxPrintNesting) {
                // Starting one past the header's offset keeps the literal line itself out of its
                // body.
                const std::uint32_t start = header->Position + 1;
                const std::uint32_t end = m_decompiler.FunctionEnd(n);
                // A line that lies inside the very function it names would print itself without
                // end, so it gets empty braces instead.
                if (!(line.Position >= start && line.Position < end)) PrintBlock(start, end, level + 1, nesting + 1);
            }
            AppendIndent(level);
            m_out += "}";
        }
        m_out.append(text, at, std::string::npos);
        m_out += kNewLine;
    }

private:
    const Avm1PrintOptions& m_options;
    CAvm1Decompiler& m_decompiler;
    std::string& m_out;
};

std::string BraceSeparator(const Avm1PrintOptions& options) { return options.braceOnSameLine ? " " : kNewLine; }

// Every entry starts with a comma and a space, and the first pair is cut off at the end. The top
// seven of the low 16 bits hold a key code: 0x1A04 has bit 0x4 and 0x1A04 >> 9 = 13, giving on
// (press, keyPress "<Enter>"). Flags of 0 print as release.
std::string ButtonHeader(std::uint32_t flags, const Avm1PrintOptions& options) {
    std::string list;
    if (flags & 0x4) list += ", press";
    if ((flags & 0x8) || flags == 0) list += ", release";
    if (flags & 0x40) list += ", releaseOutside";
    if (flags & 0x1) list += ", rollOver";
    if (flags & 0x2) list += ", rollOut";
    if (flags & 0xA0) list += ", dragOver";
    if (flags & 0x110) list += ", dragOut";
    if (flags & 0xFE00) list += ", keyPress \"" + GetKeyName(static_cast<std::uint8_t>((flags >> 9) & 0x7F)) + "\"";
    if (!list.empty()) list.erase(0, 2);
    return "on (" + list + ")" + BraceSeparator(options) + "{" + kNewLine;
}

std::string ClipEventHeader(const Avm1Block& block, const Avm1PrintOptions& options) {
    const std::uint32_t flags = block.eventFlags;
    static const struct {
        std::uint32_t bit;
        const char* text;
    } kButtonEvents[] = {{0x400, ", press"},    {0x800, ", release"},  {0x1000, ", releaseOutside"},
                         {0x2000, ", rollOver"}, {0x4000, ", rollOut"}, {0x8000, ", dragOver"},
                         {0x10000, ", dragOut"}};
    // The index is the event's bit number, so the order must stay: flags of 0x6 set bits 1 and 2
    // and print enterFrame, unload.
    static const char* const kClipEvents[] = {", load",     ", enterFrame", ", unload", ", mouseMove",
                                              ", mouseDown", ", mouseUp",   ", keyDown", ", keyUp",
                                              ", data",     ", initialize"};
    std::string buttons;
    for (const auto& e : kButtonEvents)
        if (flags & e.bit) buttons += e.text;
    if (flags & 0x20000) buttons += ", keyPress \"" + GetKeyName(block.eventByte) + "\"";
    std::string clip;
    for (int k = 0; k < 10; ++k)
        if (flags & (1u << k)) clip += kClipEvents[k];
    if (flags & 0x40000) clip += ", construct";
    // Button events print as the button handler; clip events, construct among
    // them, as the clip handler.
    std::string handler = !buttons.empty() ? "on (" + buttons.substr(2)
                          : "onClipEvent (" + (clip.empty() ? std::string() : clip.substr(2));
    std::string comment;
    // A negative sprite number means no comment line. The frame index is widened before 1 is
    // added, so the largest index cannot overflow.
    if (block.spriteId >= 0)
        comment = "// [onClipEvent of sprite " + std::to_string(block.spriteId) + " in frame " +
                  std::to_string(static_cast<long long>(block.frameIndex) + 1) + "]" + kNewLine;
    return comment + handler + ")" + BraceSeparator(options) + "{" + kNewLine;
}

}  // namespace

// The result goes between double quotes, which is why codes 34 and 92 come back with a backslash.
// Codes without a case return as the single byte they are, so 65 gives "A".
std::string GetKeyName(std::uint8_t code) {
    switch (code) {
        case 1: return "<Left>";
        case 2: return "<Right>";
        case 3: return "<Home>";
        case 4: return "<End>";
        case 5: return "<Insert>";
        case 6: return "<Delete>";
        case 8: return "<Backspace>";
        case 13: return "<Enter>";
        case 14: return "<Up>";
        case 15: return "<Down>";
        case 16: return "<PageUp>";
        case 17: return "<PageDown>";
        case 18: return "<Tab>";
        case 19: return "<Escape>";
        case 32: return "<Space>";
        case 34: return "\\\"";
        case 92: return "\\\\";
        default: return std::string(1, static_cast<char>(code));
    }
}

// Counts placeholders from 0: n = 1 needs marks 3, 4 and 5 and reads the digits between 4 and 5. A
// missing placeholder or malformed number gives -1, and the limit of nine digits keeps the value
// within an int for atoi.
int FindPlaceholderIndex(const std::string& text, int n) {
    if (n < 0) return -1;
    const std::vector<std::size_t> marks = Marks(text);
    const std::size_t first = static_cast<std::size_t>(n) * 3;
    if (first + 2 >= marks.size()) return -1;
    const std::string digits = text.substr(marks[first + 1] + 1, marks[first + 2] - marks[first + 1] - 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(digits.c_str());
}

Avm1PrintResult PrintAvm1Block(const Avm1Block& block, const Avm1PrintOptions& options) {
    Avm1PrintResult result;
    if (!block.data) return result;
    auto first = std::make_unique<CAvm1Decompiler>(block.data, block.length, static_cast<std::uint32_t>(block.swfVersion));
    first->Decompile();
    if (first->GuardsWithoutClass()) {
        // A guard like a class's around plain script: the script as it stands.
        first = std::make_unique<CAvm1Decompiler>(block.data, block.length, static_cast<std::uint32_t>(block.swfVersion));
        first->detectClasses = false;
        first->Decompile();
    }
    CAvm1Decompiler& decompiler = *first;
    result.definesClass = decompiler.DefinesClass();
    result.className = decompiler.GetClassName();
    result.playsAsPrinted = decompiler.PlaysAsPrinted();
    std::string& out = result.text;
    int level = 0;
    // Button and clip handlers wrap the script in braces and indent it by one level; init-clip
    // directives leave it at level 0, and other kinds get no frame.
    switch (block.kind) {
        case 2:
            out += ButtonHeader(block.eventFlags, options);
            level = 1;
            break;
        case 3:
            out += ClipEventHeader(block, options);
            level = 1;
            break;
        case 4:
            if (block.spriteId >= 0)
                out += "// [Initial MovieClip Action of sprite " + std::to_string(block.spriteId) + "]" + kNewLine;
            out += "#initclip " + std::to_string(block.eventByte + 1) + kNewLine;
            break;
        default:
            break;
    }
    CBlockPrinter printer(options, decompiler, out);
    // Lines at the record's end (a function closed there) belong to it.
    printer.PrintBlock(0, decompiler.GetLength() + 1, level, 0);
    // Must match the header chosen above: kinds 2 and 3 opened a brace there, kind 4 a directive.
    if (block.kind == 2 || block.kind == 3) out += std::string("}") + kNewLine;
    else if (block.kind == 4) out += std::string("#endinitclip") + kNewLine;
    return result;
}
