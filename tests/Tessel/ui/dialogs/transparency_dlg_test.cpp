// The Set Transparency dialog over a real document with an image on the
// stage: the preview it swaps, the one undo step of OK and Cancel's
// restore.
#include <gtest/gtest.h>

// The model helpers name a variable as Qt names a keyword: they come first.
#include "Tessel/editing/commands/edit_support.h"

#include <QApplication>
#include <QTest>

#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/dialogs/transparency_dlg.h"

namespace {

// QApplication keeps references to argc and argv, so they are static and live as long as it does.
// The first call creates the application, later calls return the same one, and it is never
// deleted, so it outlasts each test's widgets.
QApplication& App() {
    static int argc = 1;
    static char name[] = "transparency_dlg_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Puts a 2 x 2 PNG on the stage as an instance of an image shape. Tests drive the dialog through
// its controls, then compare the bitmap's alphas, the undo history and a document snapshot.
class TransparencyDlgTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        SetMessageSink(&sink);
        // 2 x 2: red, green / red, blue, all opaque.
        const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
        ByteVector png;
        ASSERT_TRUE(EncodePngRgba(png, rgba.data(), rgba.size(), 2, 2));
        image = new CImageElement;
        auto bytes = std::make_unique<std::uint8_t[]>(png.size());
        std::copy(png.begin(), png.end(), bytes.get());
        // The element takes the bytes as a moved unique_ptr plus a length, hence the copy out of
        // the vector.
        image->SetImageData(std::move(bytes), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
        BuildElementOutline(nullptr, image);
        Symbols().AddRef(image);
        CShapeElement* shape = CreateImageShape(image, true, false).release();
        Symbols().AddRef(shape);
        instance = AddInstance(shape, 0, "picture");
        RefreshCurrentScene(false);
        // Alphas() dereferences this pointer unchecked. A fatal failure in SetUp makes gtest skip
        // the test body.
        ASSERT_NE(image->displayObject, nullptr);
    }
    void TearDown() override {
        // The sink is a member of the fixture, so it is unregistered before it is destroyed.
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }
    // The alpha bytes of the four pixels.
    std::vector<int> Alphas() const {
        // Fetched on every call, so a bitmap the preview has swapped in is the one read. Alpha is
        // the top byte of a pixel: 0x40 there gives 64.
        auto* bitmap = static_cast<CRenderBitmap*>(image->displayObject);
        std::vector<int> alphas;
        for (int i = 0; i < 4; ++i) alphas.push_back(int(bitmap->GetBits()[i] >> 24));
        return alphas;
    }
    static void PickRed(CSetTransparencyDlg& dialog) {
        // Red sits in the low byte here, so 0x0000FF matches the pixels stored as 255, 0, 0. The
        // signal is emitted by hand in place of a user's pick.
        dialog.GetColorButton()->SetColor(0x0000FF, 255);
        emit dialog.GetColorButton()->notify(kColorButtonPicked);
    }
    static void TypeAlpha(CSetTransparencyDlg& dialog, const char* text) {
        CNumberEdit* alpha = dialog.GetAlphaEdit();
        // Selected text is replaced by the typed keys; otherwise they would join the old number.
        alpha->selectAll();
        QTest::keyClicks(alpha, text);
        QTest::keyClick(alpha, Qt::Key_Return);
    }

    RecordingSink sink;
    CImageElement* image = nullptr;
    CInstance* instance = nullptr;
};

TEST_F(TransparencyDlgTest, PreviewsAndCancelRestoresTheDocument) {
    const auto before = Snapshot();
    const std::vector<int> opaque = Alphas();
    {
        CSetTransparencyDlg dialog(instance);
        EXPECT_EQ(dialog.windowTitle(), "Set Transparency");
        EXPECT_EQ(dialog.GetAlphaEdit()->text(), "255");
        EXPECT_EQ(dialog.GetColorButton()->GetColor(), 0x00FFFFFFu);
        // Opening changes nothing.
        EXPECT_EQ(dialog.GetPreviewCommand(), nullptr);
        EXPECT_EQ(Alphas(), opaque);
        PickRed(dialog);
        const CSetImageTransparencyCommand* first = dialog.GetPreviewCommand();
        ASSERT_NE(first, nullptr);
        TypeAlpha(dialog, "64");
        // Pixels 0 and 2 are the red ones; green and blue keep their alpha.
        EXPECT_EQ(Alphas(), (std::vector<int>{64, opaque[1], 64, opaque[3]}));
        // Above 255 the edit corrects the value with its message; the
        // preview uses the corrected value.
        TypeAlpha(dialog, "300");
        QApplication::processEvents();
        EXPECT_EQ(dialog.GetAlphaEdit()->text(), "255");
        EXPECT_EQ(Alphas(), opaque);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], "A number between 0 and 255 is required. Closest value inserted.");
        // Leaves a visible preview for Cancel to undo. At 255 the image would already look
        // restored.
        TypeAlpha(dialog, "10");
        dialog.reject();
    }
    // Cancel leaves the image and the document as they were, with no step.
    EXPECT_EQ(Alphas(), opaque);
    EXPECT_TRUE(Manager().GetHistory().empty());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TransparencyDlgTest, OkLeavesOneUndoStep) {
    const auto before = Snapshot();
    const std::vector<int> opaque = Alphas();
    {
        CSetTransparencyDlg dialog(instance);
        PickRed(dialog);
        TypeAlpha(dialog, "128");
        // A second value before OK shows that successive previews still end as one history entry.
        TypeAlpha(dialog, "0");
        dialog.accept();
        EXPECT_EQ(dialog.GetPreviewCommand(), nullptr);
    }
    // Fatal, because front() on an empty history is undefined.
    ASSERT_EQ(Manager().GetHistory().size(), 1u);
    EXPECT_EQ(Manager().GetHistory().front()->GetType(), CSetImageTransparencyCommand::kType);
    // The last value typed, 0, is the one kept, not 128.
    EXPECT_EQ(Alphas(), (std::vector<int>{0, opaque[1], 0, opaque[3]}));
    EXPECT_NE(Snapshot(), before);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Alphas(), opaque);
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
