#pragma once
// The template descriptor a document made from a template keeps: kind 0 a
// plain template, kind 1 the page-flip album with its page size, background
// sound, loop count and password.

#include <cstdint>
#include <memory>
#include <string>

class CByteReader;
class CByteWriter;
class CElement;

class CTemplateInfo {
public:
    static constexpr std::int32_t kPlain = 0;
    static constexpr std::int32_t kAlbum = 1;

    CTemplateInfo() = default;
    virtual ~CTemplateInfo() = default;
    CTemplateInfo(const CTemplateInfo&) = delete;
    CTemplateInfo& operator=(const CTemplateInfo&) = delete;

    // Writes the kind as one int32.
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Reads what follows the kind (nothing for a plain descriptor). Throws
    // CByteReadError for a short record.
    virtual void Load(CByteReader& reader);
    // Takes the kind the object model's template parameters name. The
    // caller asks the parameters object for it.
    virtual void ReadFromParameters(std::int32_t templateKind, std::int32_t movieWidth, std::int32_t movieHeight);
    virtual std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }

private:
    std::int32_t m_kind = kPlain;
};

// Record after the kind (version 2): int32 version, page width, page height,
// sound loops, bool has sound, the sound element's record when it has one,
// password string. Version 1 has no version field (the first value is the
// page width, always above 100) and no password.
class CAlbumFlipInfo : public CTemplateInfo {
public:
    static constexpr std::int32_t kVersion = 2;

    CAlbumFlipInfo();
    ~CAlbumFlipInfo() override;

    // Writes the kind (always 1) and the record.
    CByteWriter& Save(CByteWriter& writer) const override;
    // Runs on a fresh descriptor with the reader just after the kind. Throws
    // CByteReadError for a short record, and for a record with a background
    // sound when sound elements cannot be made.
    void Load(CByteReader& reader) override;
    // Stores the kind; the page is twice the movie's width plus 100 wide and
    // the movie's height plus 120 high. Sound, loops and password stay.
    void ReadFromParameters(std::int32_t templateKind, std::int32_t movieWidth, std::int32_t movieHeight) override;
    std::int32_t GetKind() const override { return kAlbum; }

    std::int32_t GetPageWidth() const { return m_pageWidth; }
    void SetPageWidth(std::int32_t width) { m_pageWidth = width; }
    std::int32_t GetPageHeight() const { return m_pageHeight; }
    void SetPageHeight(std::int32_t height) { m_pageHeight = height; }
    std::int32_t GetSoundLoops() const { return m_soundLoops; }
    void SetSoundLoops(std::int32_t loops) { m_soundLoops = loops; }
    std::string GetPassword() const { return m_password; }
    void SetPassword(const std::string& password) { m_password = password; }

    // The sound that plays behind the album; owned, null for none.
    std::unique_ptr<CElement> backgroundSound;

private:
    std::int32_t m_pageWidth = 0;
    std::int32_t m_pageHeight = 0;
    std::int32_t m_soundLoops = 1;
    std::string m_password;
};

// A new descriptor of the kind (0 plain, 1 album) with its kind set; null
// for any other kind.
std::unique_ptr<CTemplateInfo> CreateTemplateInfo(std::int32_t kind);
