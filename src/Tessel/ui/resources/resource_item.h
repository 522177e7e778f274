#pragma once
// One entry of a resource thumbnail view: a file on disk (an image, a
// library file of a shape, button or movie clip, a sound) or an element of
// the open document's library. Details (kind, byte size, natural size,
// sound facts, the library file's description) are read on the first
// question that needs them and kept; the normal and the selected thumbnail
// are cached per size (a new background colour needs FreeThumbnails).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <string>

class CCxform;
class CElement;
class CMatrix;
class QPainter;
struct ITSL_Object;

// The kind bits of ResourceKind (resource_search.h) of a file, by its
// extension, and of a library element by its type: image, shape, button,
// movie clip, sound; 0 for anything else (texts, fonts, videos, components).
int ClassifyResourceFile(const std::string& path);
int ClassifyResourceElement(const CElement* element);

// Where a decoded image of the size goes in the rectangle: its own size
// when it fits, else scaled down keeping its proportions (each side at
// least 1), centred.
QRect FitImageRect(const QSize& image, const QRect& target);

// The sound picture (the desktop's icon of ".mp3" files, or of ".wav" files)
// at 32 x 32, centred in the rectangle.
void DrawSoundIcon(QPainter& painter, const QRect& rect, bool mp3);

class CResourceItemInfo;

// Draws the object of a library file (shape, button or movie clip) into the
// image at (left, top, width, height) with the file's matrix (its
// translation ignored: the object is centred) and colour transform, on the
// colour; records the item's natural size (also when nothing is drawn).
void DrawLibraryObjectPreview(CResourceItemInfo& item, QImage& image, int left, int top, int width, int height,
                              ITSL_Object* object, const CMatrix& matrix, const CCxform& cxform,
                              const QColor& background);

class CResourceItemInfo {
public:
    explicit CResourceItemInfo(CElement* element);
    explicit CResourceItemInfo(const std::string& path);
    // The same file or element; details, comment and thumbnails start empty.
    CResourceItemInfo(const CResourceItemInfo& other);
    CResourceItemInfo& operator=(const CResourceItemInfo&) = delete;
    virtual ~CResourceItemInfo();

    // Items alive in the process.
    static int GetLiveCount();

    bool IsElement() const { return m_element != nullptr; }
    const std::string& GetPath() const { return m_path; }
    CElement* GetElement() const { return m_element; }

    // The ResourceKind bit, classified on first use.
    int GetKind();
    // Classifies and, for a sound, reads its facts; once.
    int QueryDetails();
    bool HasDetails();
    double GetDuration();
    std::uint32_t GetSampleCount();
    // 1 MP3, 2 uncompressed; 0 unknown.
    std::uint8_t GetFormat();
    // 0 mono, 1 stereo.
    std::uint8_t GetChannels();
    // 0..3: 5.5, 11, 22, 44 kHz.
    std::uint8_t GetRateCode();
    // Valid once a picture was drawn.
    QSize GetDimensions() const { return QSize(m_width, m_height); }
    std::uint64_t GetDataSize() const { return m_dataSize; }
    const std::string& GetComment() const { return m_comment; }
    void SetComment(const std::string& comment) { m_comment = comment; }

    // Draws the item's picture into the rectangle of the image.
    void DrawPreview(QImage& image, const QRect& rect, const QColor& background);
    // Draw through the cached bitmaps (made again for a new size).
    void DrawThumbnail(QPainter& painter, const QRect& rect, const QColor& background);
    void DrawSelectedThumbnail(QPainter& painter, const QRect& rect, const QColor& background);
    void FreeThumbnails();

    // Times a picture was drawn anew (the caches spare the rest).
    int GetPictureCount() const { return m_pictures; }
    // Set by the picture of a library object.
    void SetNaturalSize(int width, int height);

private:
    void DrawCached(QImage& cache, QPainter& painter, const QRect& rect, const QColor& background);
    void DrawFilePreview(QImage& image, const QRect& rect, const QColor& background);
    void ReadElementSoundDetails();
    void ReadFileSoundDetails();

    CElement* m_element = nullptr;
    std::string m_path;
    bool m_detailsValid = false;
    int m_width = 0;
    int m_height = 0;
    std::uint64_t m_dataSize = 0;
    double m_duration = 0.0;
    std::uint32_t m_sampleCount = 0;
    std::uint8_t m_format = 0;
    std::uint8_t m_channels = 0;
    std::uint8_t m_rateCode = 0;
    std::string m_comment;
    bool m_detailsQueried = false;
    QImage m_normal;
    QImage m_selected;
    int m_kind = 31;
    int m_pictures = 0;
};
