/*
 * Builds the row of Hand and zoom controls and keeps it in step with the stage editor. Button
 * clicks go through OnCommand by control id; the two step buttons just move the slider, whose
 * valueChanged handler then sets the editor's zoom. In the other direction ShowZoom places the
 * slider under the m_settingSlider guard, so showing a zoom does not set one. The label is read
 * back from the editor, so the editor's zoom must be set before ShowZoom or RefreshZoomLabel is
 * called. Tool and skin signals refresh the Hand button and the colours.
 */
#include "Tessel/canvas/window/dlg_design_option.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include "Tessel/canvas/window/design_wnd.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"
#include "platform/string_table.h"

namespace {
// Unpacks 0xRRGGBB, red in the high byte: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
QColor SkinColor(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

CDlgDesignOption::CDlgDesignOption(QWidget* parent)
    : QWidget(parent),
      m_toolListener("ToolPropSet", [this](std::intptr_t) { OnToolPropSet(); }),
      m_skinListener("ChangeSkin", [this](std::intptr_t) { ApplySkin(); }) {
    setObjectName(QStringLiteral("CDlgDesignOption"));
    // The layout must exist before the first button, because AddButton and AddStripButton append
    // through layout(). The order of the calls below is the order from left to right.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    m_hand = AddButton(kHandId, tr("Hand"), 499);
    m_hand->setCheckable(true);
    m_zoom100 = AddStripButton(kZoom100Id, tr("Zoom to 100%"), 500);
    m_fit = AddStripButton(kFitWindowId, tr("Fit window"), 501);
    m_label = new QLabel(QStringLiteral("100%"), this);
    m_label->setObjectName(QStringLiteral("Control%1").arg(kLabelId));
    m_label->setAlignment(Qt::AlignCenter);
    // Room for four digits, so the controls to the right do not shift when the zoom goes from two
    // digits to four.
    m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(QStringLiteral("1000%")) + 4);
    row->addWidget(m_label);
    m_zoomOut = AddStripButton(kZoomOutId, tr("Zoom out"), 503);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("Control%1").arg(kSliderId));
    // Slider values are indices into kZoomTable, not percents.
    m_slider->setRange(0, kZoomPositions - 1);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(160);
    m_slider->setToolTip(QString::fromStdString(LoadStringId(492)));
    // Readers of the screen name it as the bar's buttons name theirs; the
    // tip stays its description.
    m_slider->setAccessibleName(tr("Zoom"));
    row->addWidget(m_slider);
    m_zoomIn = AddStripButton(kZoomInId, tr("Zoom in"), 502);
    connect(m_slider, &QSlider::valueChanged, this, [this] {
        // Runs for drags, keys and the step buttons alike; the flag keeps out the setValue made by
        // ShowZoom.
        if (!m_settingSlider) OnSliderMoved();
    });
    ApplySkin();
    ShowZoom(100);
}

CDlgDesignOption::~CDlgDesignOption() = default;

QToolButton* CDlgDesignOption::AddButton(int id, const QString& caption, int picture) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("Control%1").arg(id));
    // A strip of three 16-pixel images (plain, hot, pressed) or one picture;
    // the disabled look is derived from the plain image.
    const QImage image = LoadPicture(picture);
    QIcon icon;
    // Three 16-pixel frames need 48 pixels of width. A narrower picture is used whole, and a null
    // one leaves the button without an icon.
    if (image.width() >= 48) {
        icon.addPixmap(QPixmap::fromImage(StripImage(image, 0, 16)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(StripImage(image, 1, 16)), QIcon::Active);
        icon.addPixmap(QPixmap::fromImage(StripImage(image, 2, 16)), QIcon::Selected);
    } else if (!image.isNull()) {
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    }
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setAutoRaise(true);
    layout()->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, id] { OnCommand(id); });
    return button;
}

CToolbarBitmapButton* CDlgDesignOption::AddStripButton(int id, const QString& caption, int strip) {
    auto* button = new CToolbarBitmapButton(this);
    button->setObjectName(QStringLiteral("Control%1").arg(id));
    // Three frames (plain, hot, pressed); magenta is left out.
    button->SetBitmap(strip, 3, 0xFF00FF);
    // The bar's skin colour shows around the picture.
    button->ModifyFlatStyle(0, kFlatStyleTransparent);
    // As wide as a frame and its margins, as high as the bar.
    button->setFixedWidth(22);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    layout()->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    return button;
}

// Ids of the label and the slider give null as well, since neither is a button.
QAbstractButton* CDlgDesignOption::GetButton(int id) const {
    switch (id) {
    case kHandId: return m_hand;
    case kZoom100Id: return m_zoom100;
    case kFitWindowId: return m_fit;
    case kZoomOutId: return m_zoomOut;
    case kZoomInId: return m_zoomIn;
    default: return nullptr;
    }
}

QString CDlgDesignOption::GetLabelText() const { return m_label->text(); }

// A percent between two table entries puts the slider at the nearer one, while the label keeps the
// editor's exact figure. Without the flag, setValue would run OnSliderMoved and snap the editor to
// that table entry, undoing a Fit window zoom.
void CDlgDesignOption::ShowZoom(int percent) {
    m_settingSlider = true;
    m_slider->setValue(NearestZoomPosition(percent));
    m_settingSlider = false;
    RefreshZoomLabel();
}

void CDlgDesignOption::RefreshZoomLabel() {
    CStageEditor& editor = GetStageEditor();
    // Without a document state the previous text stays.
    if (editor.HasState()) m_label->setText(QStringLiteral("%1%").arg(editor.GetZoomPercent()));
}

void CDlgDesignOption::OnToolPropSet() {
    CStageEditor& editor = GetStageEditor();
    // setChecked does not emit clicked, so following the tool here does not run the Hand command
    // again.
    m_hand->setChecked(editor.HasState() && editor.GetCurrentToolId() == kToolHand);
}

void CDlgDesignOption::OnSliderMoved() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // The slider's range ends at kZoomPositions - 1, which keeps the index inside the table.
    editor.SetZoomCentered(kZoomTable[m_slider->value()]);
    RefreshZoomLabel();
}

void CDlgDesignOption::OnCommand(int id) {
    CStageEditor& editor = GetStageEditor();
    switch (id) {
    case kHandId:
        if (editor.HasState()) editor.SetTool(kToolHand, true);
        // The click has already toggled the checkable button, so its state is taken again from the
        // current tool. Clicking Hand while it is current leaves it pushed, and without a document
        // it comes up again.
        OnToolPropSet();
        return;
    case kZoom100Id:
        if (!editor.HasState()) return;
        editor.SetZoomCentered(100);
        editor.CenterStage();
        ShowZoom(100);
        return;
    case kFitWindowId: {
        if (!editor.HasState()) return;
        CDesignWnd* canvas = CDesignWnd::GetInstance();
        // The viewport is measured at the time of the click; the editor's own view size serves
        // while there is no canvas.
        const CPixelSize view = canvas ? CPixelSize{canvas->viewport()->width(), canvas->viewport()->height()}
                                       : editor.GetViewSize();
        const CPixelSize stage = editor.GetStageSize();
        const int percent = FitWindowPercent(view.width, view.height, stage.width, stage.height);
        editor.SetZoomCentered(percent);
        editor.CenterStage();
        ShowZoom(percent);
        return;
    }
    case kZoomOutId:
        // Steps count from the slider's entry, not from the exact zoom: after a fit between two
        // entries, the step starts at the nearest one. The zoom itself is set by the valueChanged
        // handler.
        if (m_slider->value() > m_slider->minimum()) m_slider->setValue(m_slider->value() - 1);
        return;
    case kZoomInId:
        if (m_slider->value() < m_slider->maximum()) m_slider->setValue(m_slider->value() + 1);
        return;
    default: return;
    }
}

void CDlgDesignOption::ApplySkin() {
    const CSkinColors& colors = GetSkinColors();
    const QColor back = SkinColor(colors.SkinToolbarBack);
    const QColor text = SkinColor(colors.SkinControlText);
    // The bar fills its own background in paintEvent, reading the skin afresh, so update() is
    // enough for it. These two children paint themselves and need the colours in their palettes.
    for (QWidget* widget : {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_slider)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, back);
        palette.setColor(QPalette::Button, back);
        palette.setColor(QPalette::WindowText, text);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    update();
}

void CDlgDesignOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SkinColor(GetSkinColors().SkinToolbarBack));
}
