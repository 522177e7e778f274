/*
 * Writes and reads template descriptors. Save puts the kind first but Load does not read it: the
 * caller reads the kind, gets the matching object from CreateTemplateInfo and passes it the reader
 * standing just after the kind.
 */
#include "Tessel/model/document/template_info.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/element.h"

CByteWriter& CTemplateInfo::Save(CByteWriter& writer) const { return writer.WriteInt(GetKind()); }

void CTemplateInfo::Load(CByteReader&) {}

void CTemplateInfo::ReadFromParameters(std::int32_t templateKind, std::int32_t, std::int32_t) {
    SetKind(templateKind);
}

CAlbumFlipInfo::CAlbumFlipInfo() = default;
CAlbumFlipInfo::~CAlbumFlipInfo() = default;

CByteWriter& CAlbumFlipInfo::Save(CByteWriter& writer) const {
    // GetKind is overridden, so an album writes 1 whatever SetKind stored.
    writer.WriteInt(GetKind());
    writer.WriteInt(kVersion);
    writer.WriteInt(m_pageWidth);
    writer.WriteInt(m_pageHeight);
    writer.WriteInt(m_soundLoops);
    writer.WriteBool(backgroundSound != nullptr);
    if (backgroundSound) backgroundSound->Save(writer);
    writer.WriteString(m_password);
    return writer;
}

void CAlbumFlipInfo::Load(CByteReader& reader) {
    std::int32_t first = 0;
    reader.ReadInt(first);
    std::int32_t version;
    std::int32_t pageWidth;
    // A page width is at least twice a movie width plus 100, so a value up to
    // 100 can only be the version field that version 1 lacked.
    if (first <= 100) {
        version = first;
        reader.ReadInt(pageWidth);
    } else {
        // For example, a first value of 900 is the page width of a 400 wide movie, already read,
        // so the height comes next.
        version = 1;
        pageWidth = first;
    }
    std::int32_t pageHeight = 0;
    reader.ReadInt(pageHeight);
    reader.ReadInt(m_soundLoops);
    bool hasSound = false;
    reader.ReadBool(hasSound);
    if (hasSound) {
        std::unique_ptr<CElement> sound = CreateElementByType(ElementType::kSound);
        if (!sound) throw CByteReadError("album background sound", reader.GetPosition(), reader.GetRemaining());
        sound->Load(reader);
        // Replaced only after the whole sound record has been read, so a throw above leaves the
        // previous sound in place.
        backgroundSound = std::move(sound);
    } else {
        backgroundSound.reset();
    }
    // A version 1 record ends before this field, and the password keeps its value.
    if (version == kVersion) reader.ReadString(m_password);
    m_pageWidth = pageWidth;
    m_pageHeight = pageHeight;
}

void CAlbumFlipInfo::ReadFromParameters(std::int32_t templateKind, std::int32_t movieWidth,
                                        std::int32_t movieHeight) {
    SetKind(templateKind);
    // A 400 by 300 movie gives a page of 900 by 420. Load relies on the width being above 100 to
    // tell it from a version number.
    m_pageWidth = 2 * movieWidth + 100;
    m_pageHeight = movieHeight + 120;
}

std::unique_ptr<CTemplateInfo> CreateTemplateInfo(std::int32_t kind) {
    std::unique_ptr<CTemplateInfo> info;
    if (kind == CTemplateInfo::kPlain) info = std::make_unique<CTemplateInfo>();
    else if (kind == CTemplateInfo::kAlbum) info = std::make_unique<CAlbumFlipInfo>();
    else return nullptr;
    info->SetKind(kind);
    return info;
}
