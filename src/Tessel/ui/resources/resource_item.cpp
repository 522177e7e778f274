/*
 * Paints, measures and classifies the entries of a thumbnail view. A thumbnail request looks in
 * one of two cached images; when that is missing or has another size, DrawPreview paints a new
 * one, itself for library elements and through DrawFilePreview for files. Painting also records
 * the natural size, while sound facts are read once, by the first getter that asks for them.
 * Shapes, buttons and movie clips from files become temporary elements, are rendered on a canvas
 * of their own and are copied into the target image. The item's fields have no lock; only the
 * count of live items is atomic.
 */
#include "Tessel/ui/resources/resource_item.h"

#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/drawing/static_previews.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_liveItems{0};

constexpr int kIconSize = 32;

std::string LowerExtension(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
    // hence the unsigned char. "A.MP3" gives ".mp3", with the dot.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The corners of the twips rectangle through the matrix, as their bounds.
void TransformBounds(const CAffineMatrix& m, const CTwipsRect& in, double& xmin, double& ymin, double& xmax,
                     double& ymax) {
    const double xs[2] = {double(in.xmin), double(in.xmax)}, ys[2] = {double(in.ymin), double(in.ymax)};
    xmin = ymin = 1e300;
    xmax = ymax = -1e300;
    // All four corners are needed, since a rotation can bring any of them to an edge. With a = 0,
    // b = 1, c = -1, d = 0 and no translation, the rectangle 0..200 by 0..100 gets x from -100 to
    // 0 and y from 0 to 200.
    for (double x : xs)
        for (double y : ys) {
            const double tx = m.a * x + m.c * y + m.tx, ty = m.b * x + m.d * y + m.ty;
            xmin = std::min(xmin, tx);
            xmax = std::max(xmax, tx);
            ymin = std::min(ymin, ty);
            ymax = std::max(ymax, ty);
        }
}

}  // namespace

int ClassifyResourceFile(const std::string& path) { return ResourceKindOf(path); }

int ClassifyResourceElement(const CElement* element) {
    if (!element) return kResourceNone;
    if (element->IsKindOf(ElementType::kImage)) return kResourceImage;
    if (element->IsKindOf(ElementType::kShape)) return kResourceShape;
    if (element->IsKindOf(ElementType::kButton)) return kResourceButton;
    if (element->IsKindOf(ElementType::kMovieClip)) return kResourceMovieClip;
    if (element->IsKindOf(ElementType::kSound)) return kResourceSound;
    return kResourceNone;
}

// The side that limits is found by cross-multiplying, which avoids fractions, in long long so that
// big images do not overflow. An image of 200 x 100 in a target of 100 x 100 compares 10000 with
// 20000, takes the full width, gets the height 100 * 100 / 200 = 50 and sits 25 below the top.
QRect FitImageRect(const QSize& image, const QRect& target) {
    const long long w = image.width(), h = image.height(), W = target.width(), H = target.height();
    long long dw = w, dh = h;
    if (w > W || h > H) {
        if (W * h < H * w) {
            dw = W;
            dh = w > 0 ? W * h / w : 0;
        } else {
            dh = H;
            dw = h > 0 ? H * w / h : 0;
        }
    }
    // Integer division can bring a thin side to 0: 1000 x 2 in 100 x 100 gives a height of 100 * 2
    // / 1000 = 0, raised to 1.
    dw = std::max(dw, 1LL);
    dh = std::max(dh, 1LL);
    const long long dx = (W - dw) / 2, dy = (H - dh) / 2;
    return QRect(int(target.left() + (dx > 0 ? dx : 0)), int(target.top() + (dy > 0 ? dy : 0)), int(dw), int(dh));
}

void DrawSoundIcon(QPainter& painter, const QRect& rect, bool mp3) {
    // The program's own sound pictures (compressed, wave) where the theme has
    // none of its own.
    const QIcon own = PictureStripIcon(4441, mp3 ? 1 : 2, 16);
    const QIcon icon = ThemeIcon(mp3 ? QStringLiteral("audio-mpeg") : QStringLiteral("audio-x-wav"),
                                 ThemeIcon(QStringLiteral("audio-x-generic"), own));
    if (icon.isNull()) return;
    const QPoint at(rect.left() + (rect.width() - kIconSize) / 2, rect.top() + (rect.height() - kIconSize) / 2);
    icon.paint(&painter, QRect(at, QSize(kIconSize, kIconSize)));
}

void DrawLibraryObjectPreview(CResourceItemInfo& item, QImage& image, int left, int top, int width, int height,
                              ITSL_Object* object, const CMatrix& matrix, const CCxform& cxform,
                              const QColor& background) {
    if (!object || width <= 0 || height <= 0) return;
    LONG type = 0;
    if (FAILED(object->GetType(&type)) || (type != TSL_TYPE_SHAPE && type != TSL_TYPE_BUTTON && type != TSL_TYPE_MOVIECLIP))
        return;
    // Every element the reading makes goes when the drawing is done; they
    // belong to a library of their own meanwhile.
    CLibrary scratch;
    CContextLibraryScope libraryScope(&scratch);
    CObjectElementMap made;
    CCurrentMapScope<CObjectElementMap> scope(&made);
    // Locals are destroyed in reverse order, so this guard, declared after the map, its scope and
    // the scratch library, frees the elements while those still exist. Being a destructor, it also
    // runs on each early return below.
    struct CDiscard {
        CObjectElementMap& map;
        ~CDiscard() {
            // Outlines are kept apart from their elements: they go first.
            for (CElement* element : map.Created()) FreeElementOutline(element);
            map.Discard();
        }
    } discard{made};
    CElement* element = nullptr;
    if (FAILED(ElementFromCom(object, &element)) || !element) return;
    EnsureElementOutline(element);
    const CStagePos outline = GetElementOutline(element);
    if (!outline.IsValid()) return;
    CTwipsRect bounds;
    outline.GetBounds(bounds);
    // A pixel is 20 twips; a width of 4010 gives 200, the fraction dropped. Recorded ahead of the
    // checks below, so an object too thin to draw still gets its size.
    item.SetNaturalSize((bounds.xmax - bounds.xmin) / 20, (bounds.ymax - bounds.ymin) / 20);

    CAffineMatrix m;
    MatrixToAffineMatrix(matrix, m);
    double xmin, ymin, xmax, ymax;
    TransformBounds(m, bounds, xmin, ymin, xmax, ymax);
    // Keeps the divisions below away from zero; bounds less than a twip wide or high are left
    // undrawn.
    if (xmax - xmin < 1.0 || ymax - ymin < 1.0) return;
    const double sx = width * 20.0 / (xmax - xmin), sy = height * 20.0 / (ymax - ymin);
    // The smaller ratio fits both directions and keeps the proportions: 4000 x 2000 twips in 100 x
    // 100 pixels give 0.5 and 1, so 0.5 is used. Unlike FitImageRect, this also enlarges small
    // objects.
    const double s = std::min(sx, sy);
    const double a = m.a * s, b = m.b * s, c = m.c * s, d = m.d * s;
    const double cx = (double(bounds.xmin) + bounds.xmax) / 2.0, cy = (double(bounds.ymin) + bounds.ymax) / 2.0;
    // The object's centre lands in the middle; the file's own translation
    // is not used. The canvas is the rectangle's own, so left and top only
    // place the copy.
    const auto tx = static_cast<std::int32_t>(std::trunc(width * 10.0 - (cx * a + cy * c)));
    // The canvas centre is at height * 10 twips. For a height of 100, cy = 300, b = 0 and d = 0.5
    // this gives 1000 - 150 = 850, and the object's centre lands at 150 + 850 = 1000.
    const auto ty = static_cast<std::int32_t>(std::trunc(height * 10.0 - (cx * b + cy * d)));
    CRasterCanvas canvas;
    canvas.SetColor(CColor(std::uint8_t(background.red()), std::uint8_t(background.green()),
                           std::uint8_t(background.blue()), 255));
    canvas.SetScreenLayout(true);
    canvas.SetSize(width, height);
    canvas.Clear();
    canvas.SetMatrix(CAffineMatrix(float(a), float(b), float(c), float(d), tx, ty));
    CFixedCxform fixed;
    CxformToFixedCxform(cxform, fixed);
    canvas.SetColorTransform(fixed);
    RenderObjectTree(outline, canvas);
    QPainter(&image).drawImage(QPoint(left, top), CanvasImage(canvas));
}

// ---------------------------------------------------------------- item

CResourceItemInfo::CResourceItemInfo(CElement* element) : m_element(element) { ++g_liveItems; }

CResourceItemInfo::CResourceItemInfo(const std::string& path) : m_path(path) { ++g_liveItems; }

// The copy starts unclassified and reads and paints for itself. It has to count itself, because
// its destructor lowers the count like any other.
CResourceItemInfo::CResourceItemInfo(const CResourceItemInfo& other) : m_element(other.m_element), m_path(other.m_path) {
    ++g_liveItems;
}

// The element is not deleted here: the item only points to it, so it must outlive the item's use
// of it.
CResourceItemInfo::~CResourceItemInfo() { --g_liveItems; }

int CResourceItemInfo::GetLiveCount() { return g_liveItems.load(); }

int CResourceItemInfo::GetKind() {
    // 31 is the field's start value and means that nothing was classified yet.
    if (m_kind == 31) m_kind = m_element ? ClassifyResourceElement(m_element) : ClassifyResourceFile(m_path);
    return m_kind;
}

// The flag is set before reading, so a sound that cannot be read is tried only once. For other
// kinds nothing is read; the answer turns to 1 when SetNaturalSize has run, since both share
// m_detailsValid.
int CResourceItemInfo::QueryDetails() {
    if (m_detailsQueried) return m_detailsValid ? 1 : 0;
    m_detailsQueried = true;
    if (GetKind() == kResourceSound) {
        if (m_element) ReadElementSoundDetails();
        else ReadFileSoundDetails();
    }
    return m_detailsValid ? 1 : 0;
}

void CResourceItemInfo::ReadElementSoundDetails() {
    // The cast holds because QueryDetails comes here only when the element was classified as a
    // sound.
    const auto* sound = static_cast<const CSoundElement*>(m_element);
    m_dataSize = SerializeElement(*m_element).size();
    m_duration = sound->duration;
    m_sampleCount = sound->sampleCount;
    m_format = sound->soundFormat;
    m_channels = sound->isStereo ? 1 : 0;
    m_rateCode = sound->rateCode;
    m_detailsValid = true;
}

void CResourceItemInfo::ReadFileSoundDetails() {
    std::error_code error;
    const auto size = fs::file_size(m_path, error);
    if (error) return;
    m_dataSize = size;
    bool is16Bit = false, stereo = false;
    std::uint16_t bitRate = 0;
    const int format =
        CSoundElement::AnalyzeFile(m_path, m_duration, m_sampleCount, is16Bit, stereo, m_rateCode, bitRate);
    // Any result but 1 and 2 is stored as 0 and leaves the details as they were, though the byte
    // size read above stays.
    m_format = std::uint8_t(format == 1 || format == 2 ? format : 0);
    m_channels = stereo ? 1 : 0;
    if (format == 1 || format == 2) m_detailsValid = true;
}

bool CResourceItemInfo::HasDetails() {
    QueryDetails();
    return m_detailsValid;
}

double CResourceItemInfo::GetDuration() {
    QueryDetails();
    return m_duration;
}

std::uint32_t CResourceItemInfo::GetSampleCount() {
    QueryDetails();
    return m_sampleCount;
}

std::uint8_t CResourceItemInfo::GetFormat() {
    QueryDetails();
    return m_format;
}

std::uint8_t CResourceItemInfo::GetChannels() {
    QueryDetails();
    return m_channels;
}

std::uint8_t CResourceItemInfo::GetRateCode() {
    QueryDetails();
    return m_rateCode;
}

void CResourceItemInfo::SetNaturalSize(int width, int height) {
    m_width = width;
    m_height = height;
    m_detailsValid = true;
}

void CResourceItemInfo::DrawPreview(QImage& image, const QRect& rect, const QColor& background) {
    // Counted before the attempt, so a picture that comes out empty counts too.
    ++m_pictures;
    const int kind = GetKind();
    if (m_element) {
        switch (kind) {
        case kResourceImage:
        case kResourceShape:
        case kResourceButton:
        case kResourceMovieClip: {
            m_dataSize = SerializeElement(*m_element).size();
            // Elements are drawn on white, whatever the background.
            DrawElementPreview(image, rect, m_element, Qt::white);
            CTwipsRect bounds;
            if (kind == kResourceImage) {
                const auto* picture = static_cast<const CImageElement*>(m_element);
                SetNaturalSize(picture->width, picture->height);
            } else {
                EnsureElementOutline(m_element);
                const CStagePos outline = GetElementOutline(m_element);
                if (outline.IsValid()) {
                    outline.GetBounds(bounds);
                    SetNaturalSize((bounds.xmax - bounds.xmin) / 20, (bounds.ymax - bounds.ymin) / 20);
                }
            }
            return;
        }
        case kResourceSound: {
            QueryDetails();
            QPainter painter(&image);
            DrawSoundIcon(painter, rect, static_cast<const CSoundElement*>(m_element)->soundFormat == kSoundMp3);
            return;
        }
        default: return;
        }
    }
    DrawFilePreview(image, rect, background);
}

// A missing file, a failed decode or an unreadable object returns with the image untouched, so the
// caller's fill remains.
void CResourceItemInfo::DrawFilePreview(QImage& image, const QRect& rect, const QColor& background) {
    std::error_code error;
    const auto size = fs::file_size(m_path, error);
    if (error) return;
    m_dataSize = size;
    switch (GetKind()) {
    case kResourceImage: {
        QImage decoded(QString::fromStdString(m_path));
        if (decoded.isNull()) return;
        SetNaturalSize(decoded.width(), decoded.height());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(FitImageRect(decoded.size(), rect), decoded);
        return;
    }
    case kResourceShape:
    case kResourceButton:
    case kResourceMovieClip: {
        ComPtr<ITSL_Object> object;
        CElementFileInfo info;
        info.flags = CElementFileInfo::kDescription | CElementFileInfo::kTransform;
        if (FAILED(ReadObjectFile(m_path, object.Receive(), info)) || !object) return;
        m_comment = info.description;
        DrawLibraryObjectPreview(*this, image, rect.left(), rect.top(), rect.width(), rect.height(), object.Get(),
                                 info.matrix, info.cxform, background);
        return;
    }
    case kResourceSound: {
        QPainter painter(&image);
        DrawSoundIcon(painter, rect, LowerExtension(m_path) == ".mp3");
        return;
    }
    default: return;
    }
}

// Fills the given cache on a miss and then copies it to the painter. A picture that could not be
// drawn is cached as plain background, so it is not tried again until the size changes or
// FreeThumbnails runs.
void CResourceItemInfo::DrawCached(QImage& cache, QPainter& painter, const QRect& rect, const QColor& background) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    if (!cache.isNull() && cache.size() != rect.size()) cache = QImage();
    if (cache.isNull()) {
        QImage made(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (made.isNull()) return;
        // A new QImage holds undefined pixels, and several paths of DrawPreview draw nothing.
        made.fill(background);
        DrawPreview(made, QRect(QPoint(0, 0), rect.size()), background);
        cache = made;
    }
    painter.drawImage(rect.topLeft(), cache);
}

void CResourceItemInfo::DrawThumbnail(QPainter& painter, const QRect& rect, const QColor& background) {
    DrawCached(m_normal, painter, rect, background);
}

void CResourceItemInfo::DrawSelectedThumbnail(QPainter& painter, const QRect& rect, const QColor& background) {
    DrawCached(m_selected, painter, rect, background);
}

void CResourceItemInfo::FreeThumbnails() {
    m_normal = QImage();
    m_selected = QImage();
}
