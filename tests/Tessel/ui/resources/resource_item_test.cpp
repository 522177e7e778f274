/*
 * Tests how resource items, made from a file path or from an element in memory, get their kind,
 * details and pictures. Helpers build small red shapes and images, the code under test draws them
 * into a QImage, and single pixels are then sampled to see where the drawing landed. A target
 * filled with blue before a call that passes white as background shows whether anything was
 * painted at all. Files are written to a folder that the fixture creates before a test and removes
 * after it, and the QApplication is shared by the tests.
 */
#include "Tessel/ui/resources/resource_item.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/ui/core/resource_search.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "TesselCom/support.h"
#include "support/wave_file.h"

namespace fs = std::filesystem;

namespace {

// QApplication keeps references to argc and argv, so they are static like the object itself. It is
// created on the first call and never deleted; later calls return the same one.
QApplication& App() {
    static int argc = 1;
    static char name[] = "resource_item_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Shapes built here go with their outline.
struct FreeWithOutline {
    // The outline is freed through the shape's pointer, so this must happen before the delete.
    void operator()(CShapeElement* shape) const {
        FreeElementOutline(shape);
        delete shape;
    }
};
using ShapePtr = std::unique_ptr<CShapeElement, FreeWithOutline>;

// A filled rectangle of width x height twips from the origin.
ShapePtr Rectangle(std::int32_t width, std::int32_t height) {
    ShapePtr shape(new CShapeElement);
    shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    shape->fillStyles.back()->color = CRGBA(220, 20, 20);
    // The pen starts at the origin, and fillStyle1 = 1 selects the single style pushed above:
    // style numbers count from one.
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->AddRecord(std::move(move));
    // Edges are offsets from the previous point, not positions. For 400 x 200 the pen visits
    // (400,0), (400,200), (0,200) and returns to (0,0), so the path closes.
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(width, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, height));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-width, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -height));
    shape->bounds = CElementRect{0, 0, width, height};
    // Built last, once the records and bounds are complete. A shape without an outline is not
    // drawn by DrawElementPreview.
    EnsureElementOutline(shape.get());
    return shape;
}

// Encodes a solid red picture as PNG in memory, so the element holds compressed bytes as an
// imported image would.
std::unique_ptr<CImageElement> RedImage(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    auto image = std::make_unique<CImageElement>();
    // SetImageData takes over the array it is given, while the QByteArray dies with this function,
    // hence the copy.
    auto bytes = std::make_unique<std::uint8_t[]>(std::size_t(png.size()));
    std::memcpy(bytes.get(), png.constData(), std::size_t(png.size()));
    image->SetImageData(std::move(bytes), std::int32_t(png.size()), CImageElement::kFormatPng);
    return image;
}

// The limits leave room for colours that shift slightly when a picture is scaled or smoothed.
bool IsRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }
bool IsWhite(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

class ResourceItemTest : public TesselComTest {
protected:
    void SetUp() override {
        App();
        TesselComTest::SetUp();
        // The process id and test name keep tests that run at the same time out of each other's
        // files. Anything left under the same name is cleared first.
        m_folder = fs::temp_directory_path() / ("resource-item-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        TesselComTest::TearDown();
    }
    fs::path m_folder;
};

TEST_F(ResourceItemTest, FilesAndElementsAreClassified) {
    struct Case {
        const char* path;
        int kind;
    } files[] = {
        {"PICTURE.JPEG", kResourceImage}, {"a.jpe", kResourceImage}, {"x.Png", kResourceImage},
        {"b.bmp", kResourceImage},        {"clip.ZVM", kResourceMovieClip}, {"s.zvs", kResourceShape},
        {"go.zvb", kResourceButton},      {"hit.WAV", kResourceSound},      {"song.mp3", kResourceSound},
        {"a.swf", kResourceNone},         {"notes.txt", kResourceNone},     {"noextension", kResourceNone},
    };
    // None of these files is created here, so the kind has to come from the extension alone,
    // whatever its case.
    for (const Case& c : files) {
        EXPECT_EQ(ClassifyResourceFile(c.path), c.kind) << c.path;
        CResourceItemInfo item{std::string(c.path)};
        EXPECT_EQ(item.GetKind(), c.kind) << c.path;
    }
    auto image = RedImage(4, 4);
    auto shape = Rectangle(100, 100);
    CButtonElement button;
    CMovieClipElement clip;
    CSoundElement sound;
    CComponentElement component;
    std::unique_ptr<CElement> text(CreateRichTextElement());
    const std::pair<CElement*, int> elements[] = {
        {image.get(), kResourceImage}, {shape.get(), kResourceShape}, {&button, kResourceButton},
        {&clip, kResourceMovieClip},   {&sound, kResourceSound},      {&component, kResourceNone},
        {text.get(), kResourceNone},
    };
    // Several of these elements live on the stack, so an item made from an element only borrows
    // the pointer and the element must outlive it.
    for (const auto& [element, kind] : elements) {
        EXPECT_EQ(ClassifyResourceElement(element), kind) << element->typeCode;
        CResourceItemInfo item(element);
        EXPECT_EQ(item.GetKind(), kind);
    }
    // A text or component item gets no picture.
    CResourceItemInfo textItem(text.get());
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    textItem.DrawPreview(picture, picture.rect(), Qt::white);
    EXPECT_EQ(picture.pixel(10, 10), QColor(Qt::blue).rgb());
}

TEST_F(ResourceItemTest, FitRule) {
    struct Case {
        QSize image;
        QRect target, expected;
    } cases[] = {
        {{10, 10}, {0, 0, 56, 60}, {23, 25, 10, 10}},      // fits: its own size, centred
        {{200, 100}, {0, 0, 56, 60}, {0, 16, 56, 28}},     // wider: the width fills
        {{100, 200}, {10, 20, 56, 60}, {23, 20, 30, 60}},  // taller: the height fills
        {{1000, 1}, {0, 0, 50, 50}, {0, 24, 50, 1}},       // never thinner than a pixel
        {{56, 60}, {0, 0, 56, 60}, {0, 0, 56, 60}},
    };
    // 200 x 100 in 56 x 60 becomes 56 wide and 28 high, with its top at (60 - 28) / 2 = 16. 100 x
    // 200 becomes 30 x 60, with its left at 10 + (56 - 30) / 2 = 23. 1000 x 1 would be 0.05 high
    // and is raised to 1. A small image is not enlarged here, unlike in DrawElementPreview.
    for (const Case& c : cases) EXPECT_EQ(FitImageRect(c.image, c.target), c.expected) << c.image.width();
}

TEST_F(ResourceItemTest, SoundDetails) {
    CSoundElement element;
    element.soundFormat = kSoundMp3;
    element.rateCode = 2;
    element.isStereo = 1;
    element.duration = 1.5;
    // 33075 samples over 1.5 seconds is 22050 a second.
    element.sampleCount = 33075;
    CResourceItemInfo item(&element);
    EXPECT_TRUE(item.HasDetails());
    EXPECT_EQ(item.GetRateCode(), 2);
    // The result is the stereo flag, not a number of channels: a stereo sound gives 1.
    EXPECT_EQ(item.GetChannels(), 1);
    EXPECT_DOUBLE_EQ(item.GetDuration(), 1.5);
    EXPECT_EQ(item.GetSampleCount(), 33075u);
    EXPECT_GT(item.GetDataSize(), 0u);

    // A wave file is analysed; a file that is neither MP3 nor wave keeps its
    // details invalid and is not read again.
    const fs::path wave = m_folder / "tone.wav";
    // 22050 samples at 22050 a second last one second, the duration expected below.
    std::vector<std::int16_t> samples(22050, 1000);
    const std::vector<std::uint8_t> bytes = test_support::MakePcmWave(samples, 22050);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // item reads it.
    std::ofstream(wave, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CResourceItemInfo waveItem(wave.string());
    EXPECT_TRUE(waveItem.HasDetails());
    EXPECT_EQ(waveItem.GetFormat(), 2);
    // For a file, the data size is that of the whole file, not of the samples alone.
    EXPECT_EQ(waveItem.GetDataSize(), bytes.size());
    EXPECT_NEAR(waveItem.GetDuration(), 1.0, 0.01);

    const fs::path bad = m_folder / "noise.wav";
    std::ofstream(bad, std::ios::binary) << "not a sound at all";
    CResourceItemInfo badItem(bad.string());
    EXPECT_FALSE(badItem.HasDetails());
    // The file now holds a valid wave, so a second read would succeed. The details staying invalid
    // shows that the item remembers the failure.
    fs::copy_file(wave, bad, fs::copy_options::overwrite_existing);
    EXPECT_FALSE(badItem.HasDetails());
}

// A 10 x 10 image drawn into 56 x 60 grows to 56 x 56, centred vertically;
// a shape twice as wide as high fills the width, centred vertically.
TEST_F(ResourceItemTest, ElementPreviewsFitAndCentre) {
    auto image = RedImage(10, 10);
    QImage picture(56, 60, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The scale is 5.6, which puts the image in rows 2 to 57 and across all 56 columns. Rows 3 and
    // 56 are just inside it, rows 0 and 59 outside.
    DrawElementPreview(picture, picture.rect(), image.get(), Qt::white);
    EXPECT_TRUE(IsWhite(picture.pixel(28, 0)));
    EXPECT_TRUE(IsRed(picture.pixel(28, 3)));
    EXPECT_TRUE(IsRed(picture.pixel(0, 30)));
    EXPECT_TRUE(IsRed(picture.pixel(55, 30)));
    EXPECT_TRUE(IsRed(picture.pixel(28, 56)));
    EXPECT_TRUE(IsWhite(picture.pixel(28, 59)));

    auto shape = Rectangle(2000, 1000);
    picture.fill(Qt::white);
    // 2000 x 1000 becomes 56 x 28, in rows 16 to 43. Rows 10 and 50 therefore stay white, while
    // columns 2 and 53 are red.
    DrawElementPreview(picture, picture.rect(), shape.get(), Qt::white);
    EXPECT_TRUE(IsWhite(picture.pixel(28, 10)));
    EXPECT_TRUE(IsRed(picture.pixel(2, 30)));
    EXPECT_TRUE(IsRed(picture.pixel(53, 30)));
    EXPECT_TRUE(IsWhite(picture.pixel(28, 50)));

    // Without an outline the rectangle stays as it was.
    ShapePtr empty(new CShapeElement);
    picture.fill(Qt::blue);
    DrawElementPreview(picture, picture.rect(), empty.get(), Qt::white);
    EXPECT_EQ(picture.pixel(28, 30), QColor(Qt::blue).rgb());
}

// Thumbnails are drawn once per size; a copy starts without details or
// pictures.
TEST_F(ResourceItemTest, ThumbnailsAreCachedBySize) {
    const fs::path png = m_folder / "red.png";
    QImage red(80, 40, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(png.string())));
    CResourceItemInfo item(png.string());
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter painter(&target);
    item.DrawThumbnail(painter, QRect(0, 0, 40, 40), Qt::white);
    // Same size at another position: the first picture is reused, so the position is not part of
    // the key.
    item.DrawThumbnail(painter, QRect(50, 50, 40, 40), Qt::white);
    EXPECT_EQ(item.GetPictureCount(), 1);
    EXPECT_EQ(item.GetDimensions(), QSize(80, 40));
    EXPECT_EQ(item.GetDataSize(), fs::file_size(png));
    item.DrawThumbnail(painter, QRect(0, 0, 30, 30), Qt::white);
    EXPECT_EQ(item.GetPictureCount(), 2);
    // The selected look is a picture of its own, even at a size already drawn.
    item.DrawSelectedThumbnail(painter, QRect(0, 0, 30, 30), Qt::white);
    EXPECT_EQ(item.GetPictureCount(), 3);
    item.FreeThumbnails();
    // The count rises to 4 because it tells how many pictures were ever made, not how many are
    // held; freeing does not lower it.
    item.DrawThumbnail(painter, QRect(0, 0, 30, 30), Qt::white);
    EXPECT_EQ(item.GetPictureCount(), 4);
    painter.end();
    // The 80 x 40 picture in 40 x 40 is 40 x 20, centred: rows 10..29.
    EXPECT_TRUE(IsRed(target.pixel(70, 70)));
    // The second thumbnail starts at row 50, so its picture covers rows 60 to 79. Row 55 lies in
    // the thumbnail's square but above the picture.
    EXPECT_TRUE(IsWhite(target.pixel(70, 55)));

    // The live count covers all items in the process, so it is compared with its value just before
    // the copy.
    const int live = CResourceItemInfo::GetLiveCount();
    CResourceItemInfo copy(item);
    EXPECT_EQ(CResourceItemInfo::GetLiveCount(), live + 1);
    EXPECT_EQ(copy.GetPath(), item.GetPath());
    EXPECT_EQ(copy.GetPictureCount(), 0);
    // The copy has the path of a valid picture yet reports no size, so asking for the dimensions
    // does not load the file.
    EXPECT_EQ(copy.GetDimensions(), QSize(0, 0));
}

// A library file's object is drawn centred whatever its matrix moves it
// to, with its description as the comment and its natural size.
TEST_F(ResourceItemTest, LibraryFilesShowTheirObjectCentred) {
    auto shape = Rectangle(400, 200);
    CInstance instance;
    instance.element = shape.get();
    // The offsets lie far outside the 60 x 60 picture. If drawing applied them, the centre pixel
    // would stay white.
    instance.matrix = CMatrix(1, 1, 0, 0, 900000, -700000);
    const fs::path file = m_folder / "crate.zvs";
    ASSERT_EQ(SaveInstanceToFile(instance, file), S_OK);
    ASSERT_EQ(WriteDescription(file, "a wooden crate"), S_OK);
    // The shape still belongs to its ShapePtr, so the instance lets go of it before both are
    // destroyed.
    instance.element = nullptr;

    CResourceItemInfo item(file.string());
    QImage picture(60, 60, QImage::Format_RGB32);
    picture.fill(Qt::white);
    item.DrawPreview(picture, picture.rect(), Qt::white);
    EXPECT_EQ(item.GetComment(), "a wooden crate");
    // The size is in pixels at 20 twips each: 400 x 200 twips is 20 x 10.
    EXPECT_EQ(item.GetDimensions(), QSize(20, 10));
    EXPECT_TRUE(item.HasDetails());
    EXPECT_TRUE(IsRed(picture.pixel(30, 30)));
    // The object is enlarged to 60 x 30, in rows 15 to 44. At its natural size it would start at
    // column 20, and column 2 would be white.
    EXPECT_TRUE(IsRed(picture.pixel(2, 30)));
    EXPECT_TRUE(IsWhite(picture.pixel(30, 5)));

    // A file that is no library file draws nothing.
    const fs::path broken = m_folder / "broken.zvm";
    std::ofstream(broken) << "x";
    // The extension alone still makes this a movie clip item; the bad content matters only once
    // the file is read for drawing.
    CResourceItemInfo brokenItem(broken.string());
    picture.fill(Qt::blue);
    brokenItem.DrawPreview(picture, picture.rect(), Qt::white);
    EXPECT_EQ(picture.pixel(30, 30), QColor(Qt::blue).rgb());
    EXPECT_EQ(brokenItem.GetComment(), "");
}

}  // namespace
