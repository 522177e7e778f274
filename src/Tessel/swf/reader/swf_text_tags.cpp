// Font and text tags: DefineFont, DefineFontInfo 1 and 2, DefineFont2 and 3,
// DefineText 1 and 2, DefineEditText and CSMTextSettings. The font tags fill
// the glyph tables that turn the glyph indexes of static texts back into
// characters.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Tessel/swf/reader/swf_reader.h"
#include "platform/text.h"

namespace {

// Wording for the yes/no rows on the nodes. Yes() below gives the C++ literals that go into the
// builder source, so the two must not be swapped.
const char* YesNo(bool b) { return b ? "yes" : "no"; }
const char* Yes(bool b) { return b ? "true" : "false"; }

// The number comes first and the name follows when the code has one: 1 gives "1(Latin)", 0 gives
// "0(unknown)", and 6, past the table, gives just "6".
std::string LanguageText(unsigned code) {
    static constexpr const char* kNames[] = {"unknown", "Latin", "Japanese", "Korean", "Simplified Chinese",
                                             "Traditional Chinese"};
    std::string text = std::to_string(code);
    if (code < std::size(kNames)) text += std::string("(") + kNames[code] + ")";
    return text;
}

// Pads with zeros to the width of the code: 65 becomes "0041" when wide and "41" when narrow.
std::string Hex(int code, bool wide) {
    char text[16];
    std::snprintf(text, sizeof text, wide ? "%04x" : "%02x", static_cast<unsigned>(code));
    return text;
}

// DefineFont2 and DefineFont3 flags.
enum : std::uint8_t {
    // These bits are laid out differently from the DefineFontInfo ones below: 0x02 is italic here
    // but bold there, so a flag byte must be tested with the set of its own tag.
    kFont2Bold = 0x01,
    kFont2Italic = 0x02,
    kFont2WideCodes = 0x04,
    kFont2WideOffsets = 0x08,
    kFont2Ansi = 0x10,
    kFont2SmallText = 0x20,
    kFont2ShiftJis = 0x40,
    kFont2HasLayout = 0x80,
};

// DefineFontInfo flags.
enum : std::uint8_t {
    kInfoWideCodes = 0x01,
    kInfoBold = 0x02,
    kInfoItalic = 0x04,
    kInfoAnsi = 0x08,
    kInfoShiftJis = 0x10,
    kInfoSmallText = 0x20,
};

// DefineEditText flags.
enum : std::uint16_t {
    // The flags are read as one 16-bit little-endian word, so the first byte in the file holds the
    // values up to 0x0080 and the second byte the rest.
    kEditHasFont = 0x0001,
    kEditHasMaxLength = 0x0002,
    kEditHasTextColor = 0x0004,
    kEditReadOnly = 0x0008,
    kEditPassword = 0x0010,
    kEditMultiline = 0x0020,
    kEditWordWrap = 0x0040,
    kEditHasText = 0x0080,
    kEditUseOutlines = 0x0100,
    kEditHtml = 0x0200,
    kEditWasStatic = 0x0400,
    kEditBorder = 0x0800,
    kEditNoSelect = 0x1000,
    kEditHasLayout = 0x2000,
    kEditAutoSize = 0x4000,
    kEditHasFontClass = 0x8000,
};

// Text record flags.
enum : std::uint8_t {
    // The bits say which fields a record has, not their order: ParseTextRecord reads font id,
    // colour, x offset, y offset and then the font height.
    kRecordXOffset = 0x01,
    kRecordYOffset = 0x02,
    kRecordColour = 0x04,
    kRecordFont = 0x08,
};

// The first set flag wins, in the order ANSI, ShiftJIS, small text. The small text bit reads as
// "Unicode" up to version 6 and as "(SmallText)" from 7 on.
const char* EncodingName(bool ansi, bool shiftJis, bool smallText, int version) {
    if (ansi) return "ANSI";
    if (shiftJis) return "ShiftJIS";
    if (smallText) return version < 7 ? "Unicode" : "(SmallText)";
    return "None";
}

}  // namespace

// Looks up with find, so asking for an unknown font adds no empty table. The -1 that
// ParseDefineText sets before the first font record gives null, since the tables are stored under
// 16-bit ids.
const CGlyphTable* CSwfReader::GetGlyphTable(int fontId) const {
    const auto it = m_glyphTables.find(fontId);
    return it == m_glyphTables.end() ? nullptr : &it->second;
}

// Turns one glyph code into bytes for display. Narrow codes are one raw byte; wide codes are
// UTF-16 units from version 6 on and one or two raw bytes before that. A code of 0 on the raw
// paths gives a string holding one NUL, not an empty string.
std::string CSwfReader::CharacterText(int code, bool wide) const {
    if (!wide) return std::string(1, static_cast<char>(code));
    if (version >= 6) return WideCharToAnsiString(static_cast<char16_t>(code));
    if (code < 256) return std::string(1, static_cast<char>(code));
    // High byte first, as in a double-byte character: 0x82A0 becomes the bytes 82 A0.
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// ---------------------------------------------------------------------------
// Fonts

void CSwfReader::ParseDefineFont(const std::string& prefix) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    // Ordinals count from 0, so the font counter is expected to include this tag already.
    // ParseTextRecord, which adds a font node on its own, uses the counter as it is and raises it
    // afterwards.
    AddTagNodeToRoot(id, kSwfDefineFont, static_cast<std::uint16_t>(counters[kFonts] - 1));
    // Builder sources stop at the first DefineFont: they cannot rebuild
    // glyph outlines.
    builderSwitch = 0;
    Print(m_dump, "%stagDefineFont \t\tFont ID %-5u\n", p, id);
    // Glyph offsets count from this position, the start of the offset table, so it must be taken
    // before the first offset is read.
    const std::int64_t table = m_in.Tell();
    const unsigned first = m_in.ReadU16();
    // The tag stores no glyph count. The first shape follows the offset table directly, so its
    // offset is also the table's size in bytes: a first offset of 20 means ten 2-byte entries.
    const int count = static_cast<int>(first / 2);
    // Kept for ParseDefineFontInfo, whose tag has a code per glyph but no count of its own. It is
    // stored even when it is 0.
    m_glyphCounts[id] = count;
    Print(m_dump, "%s\tnumber of glyphs: %d\n", p, count);
    if (first < 2) return;
    // The first offset has already been read to get the count, so the loop starts at glyph 1. A
    // table cut short by the tag end leaves fewer offsets than count.
    std::vector<unsigned> offsets{first};
    for (int g = 1; g < count && m_in.Tell() + 2 <= m_tagEnd; ++g) offsets.push_back(m_in.ReadU16());
    for (const unsigned offset : offsets) {
        // Each glyph is reached through its own offset rather than from where the last shape
        // ended. An offset beyond the tag ends the loop, including the glyphs after it.
        m_in.Seek(table + offset);
        if (m_in.Tell() > m_tagEnd) break;
        ParseShapeRecords(prefix, 1);
    }
}

// Adds names, style and character codes to a font defined by an earlier DefineFont, which must
// have left its glyph count. If no such font node is found, the tag is still read and its code
// table stored; just the property rows are dropped.
void CSwfReader::ParseDefineFontInfo(const std::string& prefix, bool isInfo2) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    CSwfTagNode* font = m_root->FindById(id, true);
    // The search begins with the root itself, so an id equal to the root's would return the movie,
    // which must not receive font properties.
    if (font == m_root.get()) font = nullptr;
    auto owned = std::make_unique<CSwfTagNode>(id, isInfo2 ? kSwfDefineFontInfo2 : kSwfDefineFontInfo,
                                               static_cast<std::uint16_t>(counters[kFonts]), m_nodeOffset, m_nodeLength);
    // The link is made while the pointer is still held here, because the next step moves it away.
    // The font merely refers to the node and the reader owns it. Once linked, the node shares the
    // font's ordinal; otherwise it keeps the current counter.
    if (font && font->AddChild(owned.get())) owned->ordinal = font->ordinal;
    AddToRoot(std::move(owned));
    Print(m_builder, "\n// Create font info, font id: %u\n", id);
    Print(m_dump, "%s%s \tFont ID %-5u\n", p, isInfo2 ? "tagDefineFontInfo2" : "tagDefineFontInfo", id);
    const unsigned nameLength = m_in.ReadU8();
    std::string name;
    for (unsigned i = 0; i < nameLength && m_in.Tell() < m_tagEnd; ++i) name += static_cast<char>(m_in.ReadU8());
    if (font) font->AddProperty("Font Name", DecodeString(name));
    Print(m_dump, "%s\tFontName: '%s'\n", p, name.c_str());
    const std::uint8_t flags = m_in.ReadU8();
    // The first version of the tag has no language byte, so nothing may be read for it. From movie
    // version 6 on, its language row then shows "0(unknown)".
    const unsigned language = isInfo2 ? m_in.ReadU8() : 0;
    Print(m_dump, "%s\tFlags: '%x'\n", p, flags);
    const bool wide = flags & kInfoWideCodes;
    const int count = m_glyphCounts[id];
    Print(m_dump, "%s\t", p);
    CGlyphTable table;
    table.wide = wide ? 1 : 0;
    std::string codeTable;
    // Codes stop at the tag end; the missing ones are 0.
    for (int i = 0; i < count; ++i) {
        // A wide code needs two whole bytes before the tag end; with one left it counts as
        // missing. Filling with 0 keeps the table at count entries, so glyph index and table
        // position still agree.
        const bool inside = m_in.Tell() + (wide ? 2 : 1) <= m_tagEnd;
        const int code = !inside ? 0 : wide ? m_in.ReadU16() : m_in.ReadU8();
        table.codes.push_back(code);
        const std::string character = CharacterText(code, wide);
        if (wide)
            Print(m_dump, "[0x%04x,'%s'] ", static_cast<unsigned>(code), character.c_str());
        else
            Print(m_dump, "[0x%02x,'%c'] ", static_cast<unsigned>(code), code);
        // Breaks the dump after eight codes; the property text stays on one line.
        if (i % 8 == 7) Print(m_dump, "\n%s", p);
        codeTable += "[0x" + Hex(code, wide) + ", '" + character + "'] ";
    }
    if (font) {
        font->AddProperty("Encoding", EncodingName(flags & kInfoAnsi, flags & kInfoShiftJis, flags & kInfoSmallText,
                                                   static_cast<int>(version)));
        font->AddProperty("Is Italic", YesNo(flags & kInfoItalic));
        font->AddProperty("Is Bold", YesNo(flags & kInfoBold));
        font->AddProperty("Wide Code", YesNo(wide));
        if (version >= 6) font->AddProperty("Language Code", LanguageText(language));
        font->AddProperty("Code Table", codeTable);
    }
    Print(m_dump, "\n\n");
    // From here on ParseTextRecord can decode texts in this font; a table already held for the id
    // is replaced. The table is moved, so this has to come after its last use.
    m_glyphTables[id] = std::move(table);
}

// Reads a font that carries its own shapes, codes and metrics, so no info tag is needed. Kind 2 or
// 3 changes just the tag code and the printed texts; both are read alike.
void CSwfReader::ParseDefineFont2(const std::string& prefix, int kind) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    const unsigned n = static_cast<unsigned>(counters[kFonts] - 1);
    CSwfTagNode* node = AddTagNodeToRoot(id, kind == 2 ? kSwfDefineFont2 : kSwfDefineFont3, static_cast<std::uint16_t>(n));
    Print(m_builder, kind == 2 ? "\n// Create define font 2, tag id: %u\n" : "\n// Create define font 3, tag id: %u\n", id);
    const std::uint8_t flags = m_in.ReadU8();
    const unsigned language = m_in.ReadU8();
    const unsigned nameLength = m_in.ReadU8();
    std::string name;
    for (unsigned i = 0; i < nameLength && m_in.Tell() < m_tagEnd; ++i) name += static_cast<char>(m_in.ReadU8());
    const bool wideCodes = flags & kFont2WideCodes;
    const bool wideOffsets = flags & kFont2WideOffsets;
    node->AddProperty("Font Name", DecodeString(name));
    node->AddProperty("Encoding", EncodingName(flags & kFont2Ansi, flags & kFont2ShiftJis, flags & kFont2SmallText,
                                               static_cast<int>(version)));
    node->AddProperty("Is Italic", YesNo(flags & kFont2Italic));
    node->AddProperty("Is Bold", YesNo(flags & kFont2Bold));
    node->AddProperty("Wide Code", YesNo(wideCodes));
    node->AddProperty("Wide Offset", YesNo(wideOffsets));
    node->AddProperty("Has Layout", YesNo(flags & kFont2HasLayout));
    if (version >= 6) node->AddProperty("Language Code", LanguageText(language));
    const unsigned glyphs = m_in.ReadU16();
    node->AddProperty("Glyphs Count", glyphs);
    Print(m_dump, kind == 2 ? "%stagDefineFont2 \ttagid %-5u flags:%04x nGlyphs:%d\n" : "%stagDefineFont3 \ttagid %-5u flags:%04x nGlyphs:%d\n",
          p, id, flags, glyphs);
    // The builder takes the encoding as a number: 1 for ShiftJIS, 2 for small text, 3 for ANSI, 0
    // for none. The first match in that order wins, which is not the order of EncodingName.
    const int encoding = (flags & kFont2ShiftJis) ? 1 : (flags & kFont2SmallText) ? 2 : (flags & kFont2Ansi) ? 3 : 0;
    Print(m_builder, "\tFDTDefineFont2* font%u = new FDTDefineFont2(\"%s\", %u, %s, %s);\n", n, name.c_str(),
          static_cast<unsigned>(encoding), Yes(flags & kFont2Italic), Yes(flags & kFont2Bold));
    // The variable carries the character id, while the object above carries the ordinal.
    // ParseDefineEditText writes the same tag name to refer to its font.
    Print(m_builder, "\tU32 tag%uID = font%u->ID();\n", id, n);
    Print(m_builder, "\tflashObjects->AddFObj(font%u);\n", n);
    // A font without glyphs has no offset table and no code offset here, so reading goes straight
    // on to the layout.
    if (glyphs != 0) {
        const std::int64_t table = m_in.Tell();
        // Glyph offsets and the code table offset share one width, 4 bytes with the wide offsets
        // flag and 2 without. Each call moves the reader on.
        auto readOffset = [&] { return wideOffsets ? std::int64_t{m_in.ReadU32()} : std::int64_t{m_in.ReadU16()}; };
        std::vector<std::int64_t> offsets;
        for (unsigned g = 0; g < glyphs && m_in.Tell() < m_tagEnd; ++g) offsets.push_back(readOffset());
        // The code table offset follows the glyph offsets and counts from the same start. With
        // three glyphs and 2-byte offsets, the offsets take bytes 0 to 5 and this one bytes 6 and
        // 7.
        const std::int64_t codeTable = table + readOffset();
        for (std::size_t g = 0; g < offsets.size(); ++g) {
            Print(m_dump, "\n\t%s>>> Glyph:%d", p, static_cast<int>(g));
            m_in.Seek(table + offsets[g]);
            if (m_in.Tell() > codeTable) break;
            ParseShapeRecords(prefix, 1);
        }
        // After the last shape the reader must stand exactly on the code table, and no offset may
        // be missing. Otherwise the codes cannot be matched to glyphs: the method leaves without
        // storing a table and without reading the layout.
        if (m_in.Tell() != codeTable || offsets.size() != glyphs) {
            Print(m_dump, "Bad CodeOffset\n");
            return;
        }
        Print(m_dump, "\n%sCodeTable:\n%s", p, p);
        CGlyphTable glyphTable;
        glyphTable.wide = wideCodes ? 1 : 0;
        for (unsigned g = 0; g < glyphs; ++g) {
            const bool inside = m_in.Tell() + (wideCodes ? 2 : 1) <= m_tagEnd;
            // Codes are stored in glyph order, since static texts use the glyph index as the
            // position in this list. Codes past the tag end become 0.
            glyphTable.codes.push_back(!inside ? 0 : wideCodes ? m_in.ReadU16() : m_in.ReadU8());
        }
        // Runs of consecutive codes, in code order, become ranges.
        std::vector<int> present = glyphTable.codes;
        // Sorts the copy; sorting the table itself would break the link from glyph index to code.
        std::sort(present.begin(), present.end());
        // Duplicates have to go, because the run test below expects each code to be one more than
        // the last: 65, 65, 66 would otherwise split into two entries.
        present.erase(std::unique(present.begin(), present.end()), present.end());
        std::string rows;
        int ranges = 0;
        for (std::size_t at = 0; at < present.size();) {
            // The end is exclusive, so the last code of the run sits at end - 1. Codes 65, 66, 67
            // and 90 give the range 0x41-0x43 and then the single code 0x5a.
            std::size_t end = at + 1;
            while (end < present.size() && present[end] == present[end - 1] + 1) ++end;
            const int code = present[at], last = present[end - 1];
            at = end;
            const std::string a = CharacterText(code, wideCodes), b = CharacterText(last, wideCodes);
            if (last == code) {
                if (wideCodes)
                    Print(m_dump, "[0x%04x,'%s'] ", static_cast<unsigned>(code), a.c_str());
                else
                    Print(m_dump, "[0x%02x,'%c'] ", static_cast<unsigned>(code), code);
                rows += "[0x" + Hex(code, wideCodes) + ", '" + a + "'] ";
            } else {
                if (wideCodes)
                    Print(m_dump, "[0x%04x-0x%04x,'%s'-'%s'] ", static_cast<unsigned>(code), static_cast<unsigned>(last),
                          a.c_str(), b.c_str());
                else
                    Print(m_dump, "[0x%02x-0x%02x,'%c'-'%c'] ", static_cast<unsigned>(code), static_cast<unsigned>(last),
                          code, last);
                rows += "[0x" + Hex(code, wideCodes) + "-0x" + Hex(last, wideCodes) + ", '" + a + "'-'" + b + "'] ";
            }
            if (++ranges % 8 == 0) Print(m_dump, "\n%s", p);
        }
        node->AddProperty("Code Table", rows);
        m_glyphTables[id] = std::move(glyphTable);
    }
    if (!(flags & kFont2HasLayout)) return;
    // The three metrics are signed 16-bit values, so the cast is needed to keep negative ones
    // negative.
    const auto ascent = static_cast<std::int16_t>(m_in.ReadU16());
    const auto descent = static_cast<std::int16_t>(m_in.ReadU16());
    const auto leading = static_cast<std::int16_t>(m_in.ReadU16());
    node->AddProperty("Font Ascent", ascent);
    node->AddProperty("Font Descent", descent);
    node->AddProperty("Font Leading", leading);
    Print(m_dump, "\n%sHasLayout: iAscent:%d iDescent:%d iLeading:%d\n", p, ascent, descent, leading);
    // Passes over the advance table, two bytes for each glyph; its values are not used.
    m_in.Skip(std::int64_t{glyphs} * 2);
    if (version >= 7) {
        // The rectangles are dropped, but they still have to be parsed: they are bit-packed with
        // varying lengths, so the start of the kerning count cannot be computed.
        for (unsigned g = 0; g < glyphs && m_in.Tell() < m_tagEnd; ++g) {
            CSwfRectRecord bounds;
            m_in.ReadRect(bounds, false);
        }
        // Read as signed, so a count above 32767 turns negative and fails the test below.
        const int kerning = static_cast<std::int16_t>(m_in.ReadU16());
        // A pair is two codes and a 2-byte adjustment: 2 + 2 + 2 bytes with wide codes, 1 + 1 + 2
        // with narrow ones.
        const std::int64_t pairBytes = wideCodes ? 6 : 4;
        // The list is read whole or not at all: ten wide pairs need 60 bytes before the tag end.
        if (kerning > 0 && !m_in.Overrun() && m_in.Tell() + kerning * pairBytes <= m_tagEnd) {
            Print(m_dump, "\n%sKerning Pair Count:%d\n", p, kerning);
            for (int k = 0; k < kerning; ++k) {
                const int a = wideCodes ? m_in.ReadU16() : m_in.ReadU8();
                const int b = wideCodes ? m_in.ReadU16() : m_in.ReadU8();
                const int adjust = static_cast<std::int16_t>(m_in.ReadU16());
                Print(m_dump, "%sKerningPair:%-4d %c <--> %c : %d\n", p, k, a, b, adjust);
            }
        }
    }
    Print(m_dump, "m_tagEnd:%08x m_filePos:%08x\n", static_cast<unsigned>(m_tagEnd), static_cast<unsigned>(m_in.Tell()));
}

// ---------------------------------------------------------------------------
// Texts

void CSwfReader::ParseDefineText(const std::string& prefix, bool isText2) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    CSwfTagNode* node = AddTagNodeToRoot(id, isText2 ? kSwfDefineText2 : kSwfDefineText,
                                         static_cast<std::uint16_t>(counters[kTexts] - 1));
    // ParseTextRecord reaches the node through this member to link its fonts, so it must be set
    // before the records are read.
    m_currentText = node;
    Print(m_builder, "\n// Create text, tag id: %u\n", id);
    Print(m_dump, isText2 ? "%stagDefineText2 \t\ttagid %-5u\n" : "%stagDefineText \t\ttagid %-5u\n", p, id);
    m_in.ReadRect(node->bounds);
    WriteRect(node->bounds, "");
    CSwfMatrixRecord matrix;
    m_in.ReadMatrix(matrix);
    WriteMatrix(matrix, prefix);
    // Both widths are stored once per tag and hold for the glyph entries of all its records.
    const int glyphBits = m_in.ReadU8();
    const int advanceBits = m_in.ReadU8();
    Print(m_dump, "%s\tnGlyphBits:%d nAdvanceBits:%d\n", p, glyphBits, advanceBits);
    // Text and font id carry over from record to record, so they are reset for each tag. With -1,
    // glyphs that come before any font choice add no characters.
    m_currentTextString.clear();
    m_currentFontId = -1;
    // The position is tested before each record, so none is begun at or after the tag end. The
    // usual stop is a zero flag byte, for which ParseTextRecord returns false.
    while (!m_in.Overrun() && m_in.Tell() < m_tagEnd && ParseTextRecord(prefix, glyphBits, advanceBits, isText2)) {
    }
    node->AddProperty("Text String", m_currentTextString);
    Print(m_builder, "\tU32 tag%uID = GetText(flashObjects, fontName, text[%u], fontSize, mx);\n", id,
          static_cast<unsigned>(m_textStringCounter));
    // Numbers the static texts for the text[] index in the builder source. It is raised for empty
    // texts too, so index and tag stay in step.
    ++m_textStringCounter;
    if (!isText2) Print(m_dump, "\n");
}

// Reads one run of glyphs, with optional font, colour and offsets, and appends its characters to
// m_currentTextString. A zero flag byte ends the list and returns false with nothing else read.
bool CSwfReader::ParseTextRecord(const std::string& prefix, int glyphBits, int advanceBits, bool hasAlpha) {
    const char* p = prefix.c_str();
    const std::uint8_t flags = m_in.ReadU8();
    if (flags == 0) return false;
    Print(m_dump, "\n%s\tflags: 0x%02x\n", p, flags);
    if (flags & kRecordFont) {
        const std::uint16_t fontId = m_in.ReadU16();
        // Remembered across records: a later one without the font flag goes on using this font's
        // glyph table.
        m_currentFontId = fontId;
        if (fontId != 0 && m_currentText) {
            m_currentText->referencedIds.insert(fontId);
            CSwfTagNode* font = m_root->FindById(fontId, true);
            if (font == m_root.get()) font = nullptr;
            if (!font) {
                // A stand-in, so that the text still has a font child.
                font = AddTagNodeToRoot(fontId, kSwfDefineFontInfo, static_cast<std::uint16_t>(counters[kFonts]));
                // The new node took the old counter value as its ordinal, so the counter moves on
                // to keep the next font from getting the same one.
                ++counters[kFonts];
            }
            // The use is noted on both sides: the text lists the font in referencedIds and the
            // font lists the text here.
            font->userIds.insert(m_currentText->id);
            // Several records may choose the same font; looking among the direct children first
            // keeps it from being linked twice.
            if (!m_currentText->FindById(fontId, false)) Link(m_currentText, font);
        }
        Print(m_dump, "%s\tfontId: %d\n", p, fontId);
    }
    if (flags & kRecordColour) {
        const std::uint32_t c = m_in.ReadColor(hasAlpha);
        // The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF0000
        // prints as (255,0,0,128).
        if (hasAlpha)
            Print(m_dump, "%s\tfontColour: (%d,%d,%d,%d)\n", p, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
        else
            Print(m_dump, "%s\tfontColour: (%d,%d,%d)\n", p, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    if (flags & kRecordXOffset) Print(m_dump, "%s\tX-offset: %d\n", p, m_in.ReadU16());
    if (flags & kRecordYOffset) Print(m_dump, "%s\tY-offset: %d\n", p, m_in.ReadU16());
    // The height comes after the offsets although it shares its flag with the font id, so the two
    // cannot be read together. The reads sit inside these Print calls: dropping a line would shift
    // the fields after it.
    if (flags & kRecordFont) Print(m_dump, "%s\tFont Height: %d\n", p, m_in.ReadU16());
    const unsigned count = m_in.ReadU8();
    Print(m_dump, "%s\tnumber of glyphs: %d\n", p, count);
    Print(m_dump, "%s\t", p);
    const CGlyphTable* table = GetGlyphTable(m_currentFontId);
    for (unsigned g = 0; g < count && !m_in.Overrun(); ++g) {
        const auto index = static_cast<std::int64_t>(m_in.GetBits(glyphBits));
        const std::int32_t advance = m_in.GetSBits(advanceBits);
        Print(m_dump, "[%d,%d] ", static_cast<int>(index), advance);
        // Index and advance have both been read by now, so skipping a glyph that has no code keeps
        // the bit position right for the next one.
        if (m_in.Overrun() || !table || index >= static_cast<std::int64_t>(table->codes.size())) continue;
        const int code = table->codes[static_cast<std::size_t>(index)];
        // The index picks the code: with codes 72, 105, 33 an index of 2 adds "!".
        m_currentTextString += table->wide ? CharacterText(code, true) : std::string(1, static_cast<char>(code & 0xFF));
    }
    Print(m_dump, "\n");
    // Glyph entries are bit-packed and may end inside a byte, while the next record starts on a
    // whole one. Three entries of 5 + 6 bits take 33 bits, leaving 7 to pass over.
    m_in.Align();
    return true;
}

// Reads the optional fields in their fixed order, with the flag word deciding which are there;
// absent ones keep their zero defaults for the builder call. Unlike a static text, a field whose
// font is not found gets no font node made for it.
void CSwfReader::ParseDefineEditText(const std::string& prefix) {
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    const unsigned n = static_cast<unsigned>(counters[kTexts] - 1);
    CSwfTagNode* node = AddTagNodeToRoot(id, kSwfDefineEditText, static_cast<std::uint16_t>(n));
    m_currentText = node;
    Print(m_builder, "\n// Create edit text, tag id: %u\n", id);
    m_in.ReadRect(node->bounds);
    WriteRect(node->bounds, "");
    const std::uint16_t flags = m_in.ReadU16();
    Print(m_dump, "%stagDefineEditText: tagid %d flags:%04x ", prefix.c_str(), id, flags);
    std::uint16_t fontId = 0, fontHeight = 0, maxLength = 0, left = 0, right = 0, indent = 0, leading = 0;
    unsigned align = 0;
    if (flags & kEditHasFont) fontId = m_in.ReadU16();
    // The class name lies between the font id and the font height, which is why the font flag is
    // tested twice.
    if (flags & kEditHasFontClass) node->AddProperty("Using Font Class", DecodeString(m_in.ReadString()));
    if (flags & kEditHasFont) {
        fontHeight = m_in.ReadU16();
        if (fontId != 0) {
            node->referencedIds.insert(fontId);
            CSwfTagNode* font = nullptr;
            // Asks for the real font tags among the root's direct children. A search by id alone
            // could return a font info node, which carries the same id.
            for (const std::uint8_t code : {kSwfDefineFont, kSwfDefineFont2, kSwfDefineFont3})
                if (!font) font = m_root->FindByIdAndCode(fontId, code, false);
            if (font && font != m_root.get()) {
                font->userIds.insert(id);
                if (!node->FindById(fontId, false)) Link(node, font);
                // A plain DefineFont has no name row until its info tag has been read, so null is
                // possible here; the name part is then left empty.
                const std::string* fontName = font->GetProperty("Font Name");
                node->AddProperty("Using Font",
                                  (fontName ? *fontName : std::string()) + "(" + font->GetDisplayName(false, false) + ")");
                node->AddProperty("Using Font Height", fontHeight);
            }
        }
        Print(m_dump, "FontId:%d FontHeight:%d ", fontId, fontHeight);
    }
    if (flags & kEditHasTextColor) {
        const std::uint32_t c = m_in.ReadColor(true);
        Print(m_builder, "\tcl = new FColor(0x%x, 0x%x, 0x%x, 0x%x);\n", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF,
              c >> 24);
        char text[24];
        // Pads with blanks, not zeros: 0x00ff8000 shows two blanks and then ff8000. At most 5 + 8
        // + 1 characters and the terminator are written, which fits the 24 bytes.
        std::snprintf(text, sizeof text, "ABGR(%8x)", c);
        node->AddProperty("Text Color", text);
    } else {
        // The constructor call written below names cl in either case, so it has to be set here
        // too, or it would keep the colour of an earlier field.
        Print(m_builder, "\tcl = NULL;\n");
    }
    if (flags & kEditHasMaxLength) {
        maxLength = m_in.ReadU16();
        Print(m_dump, "length:%d ", maxLength);
        node->AddProperty("Max Length", maxLength);
    }
    if (flags & kEditHasLayout) {
        align = m_in.ReadU8();
        left = m_in.ReadU16();
        right = m_in.ReadU16();
        indent = m_in.ReadU16();
        leading = m_in.ReadU16();
        node->AddProperty("Align", static_cast<int>(align));
        node->AddProperty("Left Margin", left);
        node->AddProperty("Right Margin", right);
        node->AddProperty("Indent", indent);
        node->AddProperty("Leading", leading);
    }
    // The variable name has no flag and is read even when empty; skipping it would make the
    // initial text start at the wrong string.
    const std::string variable(m_in.ReadString());
    Print(m_dump, "variable:%s ", variable.c_str());
    // Names and values are parallel lists, so both inserts must use the same position. The initial
    // text, inserted later, ends up ahead of this row, and both come before the font and layout
    // rows.
    node->propertyNames.insert(node->propertyNames.begin(), "Veriable Name");
    node->propertyValues.insert(node->propertyValues.begin(), DecodeString(variable));
    std::string text;
    if (flags & kEditHasText) {
        text = std::string(m_in.ReadString());
        Print(m_dump, "text:%s ", text.c_str());
        node->propertyNames.insert(node->propertyNames.begin(), "Initial Text");
        node->propertyValues.insert(node->propertyValues.begin(), DecodeString(text));
    }
    // The flag says read-only and the row says input, so the test is reversed; the same goes for
    // "Selectable" below.
    node->AddProperty("Is Input Text", YesNo(!(flags & kEditReadOnly)));
    node->AddProperty("Show As Password", YesNo(flags & kEditPassword));
    node->AddProperty("Multiline", YesNo(flags & kEditMultiline));
    node->AddProperty("Word Wrap", YesNo(flags & kEditWordWrap));
    node->AddProperty("Use Outlines", YesNo(flags & kEditUseOutlines));
    node->AddProperty("Is HTML", YesNo(flags & kEditHtml));
    node->AddProperty("Has Border", YesNo(flags & kEditBorder));
    node->AddProperty("Selectable", YesNo(!(flags & kEditNoSelect)));
    node->AddProperty("AutoSize", YesNo(flags & kEditAutoSize));
    node->AddProperty("WasStatic", YesNo(flags & kEditWasStatic));
    node->AddProperty("HasFontClass", YesNo(flags & kEditHasFontClass));
    // ParseDefineFont sets builderSwitch to 0, and from then on these lines and their string
    // literals are not built.
    if (m_builder && builderSwitch) {
        // Limits the strings written into the source, to 255 characters for the variable name and
        // 4095 for the text; shorter ones pass unchanged.
        auto literal = [](const std::string& s, std::size_t most) {
            return "new FString((const U8*)\"" + s.substr(0, most) + "\")";
        };
        const std::string variableArgument = literal(variable, 255);
        const std::string textArgument = (flags & kEditHasText) ? literal(text, 4095) : std::string("NULL");
        // The arguments must follow the placeholders exactly: twelve true/false flags, font id and
        // height, then six numbers and two strings. HTML, auto size, was-static and font class
        // appear just as node properties.
        Print(m_builder,
              "\tFDTDefineEditText* text%u = new FDTDefineEditText(rc, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, "
              "tag%uID, %u, cl, %u, %u, %u, %u, %u, %u, %s, %s);\n",
              n, Yes(flags & kEditHasFont), Yes(flags & kEditHasMaxLength), Yes(flags & kEditHasTextColor),
              Yes(flags & kEditReadOnly), Yes(flags & kEditPassword), Yes(flags & kEditMultiline),
              Yes(flags & kEditWordWrap), Yes(flags & kEditHasText), Yes(flags & kEditUseOutlines),
              Yes(flags & kEditBorder), Yes(flags & kEditNoSelect), Yes(flags & kEditHasLayout), fontId, fontHeight,
              maxLength, align, left, right, indent, leading, variableArgument.c_str(), textArgument.c_str());
        Print(m_builder, "\tU32 tag%uID = text%u->ID();\n", id, n);
        Print(m_builder, "\tflashObjects->AddFObj(text%u);\n", n);
    }
    Print(m_dump, "\n");
}

// Attaches the rendering settings to a text defined earlier. If that text is not found, the tag
// still gets its node under the root and its dump line.
void CSwfReader::ParseCsmTextSettings(const std::string& prefix) {
    const std::uint16_t textId = m_in.ReadU16();
    const std::uint8_t flags = m_in.ReadU8();
    float thickness, sharpness;
    // The declarations run left to right, so thickness is taken from the stream before sharpness.
    const std::uint32_t t = m_in.ReadU32(), s = m_in.ReadU32();
    // The four bytes are the bit pattern of a float, so they are copied rather than converted:
    // 0x3F800000 becomes 1.0.
    std::memcpy(&thickness, &t, sizeof thickness);
    std::memcpy(&sharpness, &s, sizeof sharpness);
    m_in.ReadU8();
    auto owned = std::make_unique<CSwfTagNode>(textId, kSwfCsmTextSettings, static_cast<std::uint16_t>(counters[kTexts]),
                                               m_nodeOffset, m_nodeLength);
    CSwfTagNode* text = m_root->FindById(textId, true);
    // As with the font info, the link must come before the node is moved to the reader, and the
    // ordinal is taken over just when the link succeeded.
    if (text && text != m_root.get() && text->AddChild(owned.get())) {
        owned->ordinal = text->ordinal;
        // The top two bits hold the renderer and the next three the grid fit. Flags of 0x48 give 1
        // for the first, shown as "true", and 1 for the second.
        text->AddProperty("CSMTextSetting use Flash type", (flags >> 6) != 0 ? "true" : "false");
        text->AddProperty("CSMTextSetting grid fit", static_cast<int>((flags >> 3) & 7));
        text->AddProperty("CSMTextSetting thickness", thickness);
        text->AddProperty("CSMTextSetting sharpness", sharpness);
    }
    AddToRoot(std::move(owned));
    Print(m_dump, "%sCSMTextAlignZones \tText ID: %-5u \tflags: %-5u \tThickness: %-5.3f \tSharpness: %-5.3f\n",
          prefix.c_str(), textId, flags, static_cast<double>(thickness), static_cast<double>(sharpness));
}
