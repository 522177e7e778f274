#pragma once
// Tag objects of the SWF writer: the tag base with the character id counter,
// the records many tags share (colour, MATRIX, CXFORMWITHALPHA, RECT,
// strings), and the control, placement, sprite and asset tags.
//
// Every tag writes its body into a fresh stream and then emits it with
// CSwfStream::WriteTag, which picks the short or long header. Tags own what
// their constructors and adders receive. Nothing here reports an error:
// values too large for their fields are written as all ones and bit counts
// are lowered to the width of their count fields.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/swf/bits/swf_tag_codes.h"
#include "Tessel/swf/writer/swf_stream.h"

class CSwfClipActionRecord;


// One tag of a movie or sprite.
class CSwfTag {
public:
    virtual ~CSwfTag() = default;
    // Writes the whole tag, header and body, into the stream.
    virtual void Write(CSwfStream& stream) = 0;
    // True only for ShowFrame: frame counts are the numbers of these.
    virtual bool IsShowFrame() const { return false; }
    // False when the tag could not prepare its data (a failed compression);
    // a movie holding such a tag is not saved.
    virtual bool IsComplete() const { return true; }

    // The next character id of the calling thread's counter; the first is 1.
    // Only one movie may be under construction at a time on a thread.
    static uint16_t NextCharacterId();
    // Numbers the next movie's characters on this thread from 1 again.
    static void ResetCharacterId();
};

// A tag that may define a character.
class CSwfCharacterTag : public CSwfTag {
public:
    // The character id this tag defines, 0 when it defines none.
    virtual uint16_t GetCharacterId() const { return m_id; }

protected:
    explicit CSwfCharacterTag(uint16_t id) : m_id(id) {}
    uint16_t m_id;
};

// RGB or RGBA colour.
class CSwfColor {
public:
    // Opaque RGB.
    CSwfColor(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
    // RGBA.
    CSwfColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : red(r), green(g), blue(b), alpha(a), hasAlpha(true) {}
    // Three bytes, then alpha when hasAlpha.
    void Write(CSwfStream& stream) const;

    uint8_t red, green, blue, alpha = 255;
    bool hasAlpha = false;
};

// The MATRIX record; scale and skew terms are 16.16 fixed point, the
// translation in twips.
class CSwfMatrix {
public:
    // The identity, written as a single zero byte.
    CSwfMatrix() = default;
    // Stores the terms and their bit counts; the matrix is no longer the identity.
    void Set(bool hasScale, int32_t scaleX, int32_t scaleY, bool hasRotate, int32_t skew0, int32_t skew1,
             int32_t translateX, int32_t translateY);
    // The record, then byte alignment.
    void Write(CSwfStream& stream);

    bool hasScale = false;
    int scaleBits = 0;
    int32_t scaleX = 0, scaleY = 0;
    bool hasRotate = false;
    int rotateBits = 0;
    int32_t skew0 = 0, skew1 = 0;
    int translateBits = 0;
    int32_t translateX = 0, translateY = 0;
    bool identity = true;
};

// The CXFORMWITHALPHA record; multipliers are 8.8 fixed point.
class CSwfColorTransform {
public:
    CSwfColorTransform(bool hasAdd, bool hasMult, int32_t redMult, int32_t greenMult, int32_t blueMult,
                       int32_t alphaMult, int32_t redAdd, int32_t greenAdd, int32_t blueAdd, int32_t alphaAdd);
    virtual ~CSwfColorTransform() = default;
    // The record, then byte alignment.
    virtual void Write(CSwfStream& stream);

    bool hasAddTerms, hasMultTerms;
    int bits;
    int32_t mult[4];
    int32_t add[4];
};

// A string of bytes as the SWF format stores names, labels and URLs.
class CSwfString : public std::string {
public:
    CSwfString() = default;
    CSwfString(const char* text) : std::string(text ? text : "") {}
    CSwfString(std::string text) : std::string(std::move(text)) {}
    // The bytes, then a zero byte when terminate.
    void Write(CSwfStream& stream, bool terminate) const;
};

// The RECT record of a rectangle (the writer's addition to CTwipsRect).
void WriteSwf(const CTwipsRect& rect, CSwfStream& stream);

// Any tag from bytes the caller keeps alive until the movie is written.
class CSwfGenericTag : public CSwfCharacterTag {
public:
    // With hasId and id 0, draws a fresh id.
    CSwfGenericTag(uint16_t code, int32_t length, const uint8_t* data, bool hasId, uint16_t id);
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_code;
    int32_t m_length;
    const uint8_t* m_data;
    bool m_hasId;
};

class CSwfShowFrameTag : public CSwfTag {
public:
    void Write(CSwfStream& stream) override;
    bool IsShowFrame() const override { return true; }
};

class CSwfSetBackgroundColorTag : public CSwfTag {
public:
    explicit CSwfSetBackgroundColorTag(std::unique_ptr<CSwfColor> color);
    void Write(CSwfStream& stream) override;

private:
    std::unique_ptr<CSwfColor> m_color;
};

class CSwfFrameLabelTag : public CSwfTag {
public:
    explicit CSwfFrameLabelTag(std::unique_ptr<CSwfString> name);
    void Write(CSwfStream& stream) override;

private:
    std::unique_ptr<CSwfString> m_name;
};

class CSwfRemoveObject2Tag : public CSwfTag {
public:
    explicit CSwfRemoveObject2Tag(uint16_t depth) : m_depth(depth) {}
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_depth;
};

class CSwfPlaceObject2Tag : public CSwfTag {
public:
    CSwfPlaceObject2Tag(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, uint16_t depth,
                        uint16_t characterId, std::unique_ptr<CSwfMatrix> matrix,
                        std::unique_ptr<CSwfColorTransform> colorTransform, uint16_t ratio,
                        std::unique_ptr<CSwfString> name, uint16_t clipDepth);
    ~CSwfPlaceObject2Tag() override;
    // Appends a clip-action record; the placement then carries clip actions.
    void AddClipAction(std::unique_ptr<CSwfClipActionRecord> record);
    void Write(CSwfStream& stream) override;

private:
    bool m_hasClipDepth, m_hasRatio, m_hasCharacter, m_move;
    uint16_t m_depth, m_characterId;
    std::unique_ptr<CSwfMatrix> m_matrix;
    std::unique_ptr<CSwfColorTransform> m_colorTransform;
    uint16_t m_ratio;
    std::unique_ptr<CSwfString> m_name;
    uint16_t m_clipDepth;
    std::vector<std::unique_ptr<CSwfClipActionRecord>> m_clipActions;
};

// Exports one character under a name.
class CSwfExportAssetsTag : public CSwfCharacterTag {
public:
    CSwfExportAssetsTag(uint16_t id, std::string name) : CSwfCharacterTag(0), m_exportId(id), m_name(std::move(name)) {}
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_exportId;
    CSwfString m_name;
};

// Imports one named character from another movie.
class CSwfImportAssetsTag : public CSwfCharacterTag {
public:
    CSwfImportAssetsTag(uint16_t id, std::string name, std::string url)
        : CSwfCharacterTag(0), m_importId(id), m_name(std::move(name)), m_url(std::move(url)) {}
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_importId;
    CSwfString m_name, m_url;
};

// A movie clip definition with its own tags and End tag.
class CSwfDefineSpriteTag : public CSwfCharacterTag {
public:
    CSwfDefineSpriteTag();
    // Counts a ShowFrame as a frame, then appends the tag.
    void AddTag(std::unique_ptr<CSwfTag> tag);
    int GetFrameCount() const { return m_frameCount; }
    void Write(CSwfStream& stream) override;
    bool IsComplete() const override;

private:
    int m_frameCount = 0;
    std::vector<std::unique_ptr<CSwfTag>> m_tags;
};
