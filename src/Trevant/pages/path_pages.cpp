/*
 * Implements two property pages that edit the parameters of a path effect, with their class
 * factories and registration. On both pages OnInitDialog reads the stored values into members and
 * builds the controls, and OnPageApply writes the values back. The Path page passes edits through
 * DoDataExchange, which validates them into the members that OnPageApply then writes, so a save
 * has to come before an apply. The Oval page instead reads its controls while applying, and stores
 * a newly built path object next to the two choices it was built from.
 */
#include "Trevant/pages/path_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

#include <cstdlib>

#include "QuorvelPages/page_controls.h"
#include "Trevant/oval_path.h"
#include "Trevant/pages/page_classes.h"
#include "Trevant/path_effects.h"
#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/registry/script.h"

namespace {

// The macro only marks the text for the translation tools; the lookup happens when Tr is called
// with it.
constexpr const char* kInternalError = QT_TRANSLATE_NOOP("Trevant", "Internal application error.");

// A text of the context "Trevant" in the user's language.
QString Tr(const char* text) { return QString::fromStdString(TranslatePathText("Trevant", text)); }

// Dialog base units of "MS Shell Dlg" at 8 points, 96 dots per inch.
SIZE PagePixels(int widthDlu, int heightDlu) {
    // Multiplying before dividing keeps the precision of the integer arithmetic: 206 by 163 units
    // become 309 by 264 pixels, the height cut from 264.875.
    SIZE size;
    size.cx = widthDlu * 6 / 4;
    size.cy = heightDlu * 13 / 8;
    return size;
}

// Shows a page's message: OK only, no icon.
void Tell(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, parent ? parent->window()->windowTitle() : QString(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

// Gives an empty pointer for a null object or one without the interface, so callers test the
// result instead of an HRESULT.
ComPtr<ITSL_Parameters> ParametersOf(IUnknown* object) {
    ComPtr<ITSL_Parameters> parameters;
    if (object) object->QueryInterface(ITSL_Parameters::iid, parameters.ReceiveVoid());
    return parameters;
}

// The named value converted to a 32-bit integer; false when it is missing
// or cannot be converted.
bool ReadInt(ITSL_Parameters* parameters, const char* name, std::int32_t* value) {
    CComBSTR key(name);
    CComVariant read;
    // Both failure exits leave *value untouched, so a caller that assigns only on success keeps
    // its member's default.
    if (FAILED(parameters->GetValue(key.Get(), read.Receive()))) return false;
    CComVariant converted;
    if (FAILED(VariantChangeType(&converted, &read, 0, VT_I4))) return false;
    *value = converted.lVal;
    return true;
}

void WriteInt(ITSL_Parameters* parameters, const char* name, std::int32_t value) {
    CComVariant variant;
    // vt tells a reader which member of the variant is valid, so it has to match the lVal set
    // next.
    variant.vt = VT_I4;
    variant.lVal = value;
    CComBSTR key(name);
    parameters->SetValue(key.Get(), variant);
}

}  // namespace

// ---------------------------------------------------------------- Path

CPagePathEffect::CPagePathEffect(ModuleCount* module)
    : CTSL_PropertyPage(module, TranslatePathText("Trevant", QT_TRANSLATE_NOOP("Trevant", "Path")),
                        PagePixels(208, 80)) {}

void CPagePathEffect::GetPageClsid(CLSID& clsid) const { clsid = kPagePathEffect; }

// Values are read before the controls exist and stay in the members; DoDataExchange(false) puts
// them on screen. Without a parameter set the members keep their defaults and the page is still
// built.
bool CPagePathEffect::OnInitDialog() {
    if (ComPtr<ITSL_Parameters> parameters = ParametersOf(GetPageParameters())) {
        std::int32_t ease = 0;
        // The page shows the opposite sign of the stored ease: ease 100 starts fast and ends at
        // rest, which reads here as an acceleration of -100. Widening to 64 bits first lets even
        // the lowest 32-bit value be negated without overflow. The range is not checked until the
        // user's text is saved.
        if (ReadInt(parameters.Get(), "Path.Ease", &ease)) m_acceleration = -static_cast<std::int64_t>(ease);
        std::int32_t orient = 0;
        if (ReadInt(parameters.Get(), "Path.OrientToPath", &orient)) m_orient = orient;
    }
    QWidget* page = GetWindow();
    auto* grid = new QGridLayout(page);
    auto* label = new QLabel(Tr(QT_TRANSLATE_NOOP("Trevant", "Acceleration:")), page);
    m_edit = new QLineEdit(page);
    m_edit->setObjectName(QStringLiteral("3016"));
    m_slider = new pagectl::CDropSliderButton(page);
    m_slider->setObjectName(QStringLiteral("232"));
    m_slider->SetRaisedEdge(true);
    m_slider->SetRange(-100, 100);
    // DoDataExchange never reads the slider, only the text of the edit given to it here as its
    // buddy.
    m_slider->SetBuddy(m_edit);
    m_check = new QCheckBox(Tr(QT_TRANSLATE_NOOP("Trevant", "Orient to Path")), page);
    m_check->setObjectName(QStringLiteral("3004"));
    label->setBuddy(m_edit);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_edit, 0, 1);
    grid->addWidget(m_slider, 0, 2);
    grid->addWidget(m_check, 1, 0, 1, 3);
    // Column 3 and row 2 hold no control; they take up the spare space so that the controls stay
    // together at the top left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);
    return true;
}

// Moves values between members and controls: to the controls when save is false, back when it is
// true. It fails before OnInitDialog has made the controls. When saving, both members are assigned
// only after all the checks, so refused text changes neither.
bool CPagePathEffect::DoDataExchange(bool save) {
    if (!m_edit) return false;
    if (!save) {
        m_edit->setText(QString::number(m_acceleration));
        m_check->setChecked(m_orient != 0);
        return true;
    }
    bool ok = false;
    // Empty text, a fraction such as 12.5 and a number too large for 64 bits all clear ok and get
    // the first message; 500 parses and gets the range message below.
    const qlonglong value = m_edit->text().trimmed().toLongLong(&ok);
    if (!ok) {
        Tell(GetWindow(), Tr(QT_TRANSLATE_NOOP("Trevant", "Please enter an integer.")));
        m_edit->setFocus();
        m_edit->selectAll();
        return false;
    }
    if (value < -100 || value > 100) {
        Tell(GetWindow(),
             Tr(QT_TRANSLATE_NOOP("Trevant", "Please enter an integer between %1 and %2.")).arg(-100).arg(100));
        m_edit->setFocus();
        m_edit->selectAll();
        return false;
    }
    m_acceleration = value;
    // Other nonzero values are reduced to 1 here: a stored 5 shows as checked and is saved as 1.
    m_orient = m_check->isChecked() ? 1 : 0;
    return true;
}

bool CPagePathEffect::OnPageApply() {
    ComPtr<ITSL_Parameters> parameters = ParametersOf(GetPageParameters());
    if (!parameters) {
        Tell(GetWindow(), Tr(kInternalError));
        return false;
    }
    // Undoes the sign change of OnInitDialog, so an entered 30 is stored as -30. The members are
    // written as they stand; the edit is not read again here.
    WriteInt(parameters.Get(), "Path.Ease", static_cast<std::int32_t>(-m_acceleration));
    WriteInt(parameters.Get(), "Path.OrientToPath", m_orient);
    return true;
}

// ---------------------------------------------------------------- Oval

OvalSelectorLayout LayOutOvalSelector(const QRect& client) {
    OvalSelectorLayout layout;
    const int left = client.left(), top = client.top();
    // QRect::right() and bottom() name the last pixel inside, so the edges are computed as one
    // past it; the square's corner below subtracts that 1 again.
    const int right = client.left() + client.width(), bottom = client.top() + client.height();
    const int w = client.width(), h = client.height();
    // The 16 pixels leave a margin of 8 on each side of the shorter dimension, room for the
    // handles that stick out over the circle. A client of 141 by 117 gives c = 101, the square
    // from (20, 8) to (120, 108) and the top handle at (70, 8).
    const int c = std::min(w, h) - 16;
    const int sl = left + (w - c) / 2, st = top + (h - c) / 2;
    const int sr = right - (w - c) / 2, sb = bottom - (h - c) / 2;
    layout.square = QRect(QPoint(sl, st), QPoint(sr - 1, sb - 1));
    const double cx = (sl + sr) / 2.0, cy = (st + sb) / 2.0;
    const double r = c / 2.0;
    const double f = r * 0.70710678;
    auto at = [](double x, double y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); };
    // The order has to match the start points of OvalPathPoints, top left first and then
    // clockwise, because a handle's index is passed on as the start point.
    layout.handles = {at(cx - f, cy - f), at(cx, cy - r), at(cx + f, cy - f), at(cx + r, cy),
                      at(cx + f, cy + f), at(cx, cy + r), at(cx - f, cy + f), at(cx - r, cy)};
    return layout;
}

COvalStartPointSettingWnd::COvalStartPointSettingWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("3017"));
    setMinimumSize(141, 117);
}

// Takes an index outside 0 .. 7 as it is: no handle is then painted red, and CreateOvalPath
// refuses it when it is applied.
void COvalStartPointSettingWnd::SetIndex(int index) {
    m_index = index;
    update();
}

void COvalStartPointSettingWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Painting and hit testing share this layout, so a handle is clicked where it is drawn. Qt
    // delivers a resize event before a widget is first shown, which fills the layout in time.
    m_layout = LayOutOvalSelector(rect());
}

void COvalStartPointSettingWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(Qt::white);
    painter.drawEllipse(m_layout.square);
    for (int i = 0; i < 8; ++i) {
        const QPoint& h = m_layout.handles[static_cast<std::size_t>(i)];
        painter.setBrush(i == m_index ? QColor(255, 0, 0) : QColor(Qt::white));
        // The rectangle is 8 pixels wide and its one-pixel outline adds another, covering h - 4 to
        // h + 4, the same span that mousePressEvent accepts.
        painter.drawRect(QRect(QPoint(h.x() - 4, h.y() - 4), QPoint(h.x() + 3, h.y() + 3)));
    }
}

void COvalStartPointSettingWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint click = event->position().toPoint();
        for (int i = 0; i < 8; ++i) {
            const QPoint& h = m_layout.handles[static_cast<std::size_t>(i)];
            if (std::abs(click.x() - h.x()) < 5 && std::abs(click.y() - h.y()) < 5) {
                // Only the selector changes here; the page's m_startPoint follows when the page is
                // applied.
                if (i != m_index) SetIndex(i);
                break;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

CPageOvalPath::CPageOvalPath(ModuleCount* module)
    : CTSL_PropertyPage(module, TranslatePathText("Trevant", QT_TRANSLATE_NOOP("Trevant", "Oval")),
                        PagePixels(206, 163)) {}

void CPageOvalPath::GetPageClsid(CLSID& clsid) const { clsid = kPageOvalPath; }

bool CPageOvalPath::OnInitDialog() {
    if (ComPtr<ITSL_Parameters> parameters = ParametersOf(GetPageParameters())) {
        std::int32_t value = 0;
        if (ReadInt(parameters.Get(), "OvalPath.Hot", &value)) m_startPoint = value;
        if (ReadInt(parameters.Get(), "OvalPath.Direction", &value)) m_direction = value;
    }
    QWidget* page = GetWindow();
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(Tr(QT_TRANSLATE_NOOP("Trevant", "Select start point:")), page), 0, 0);
    m_selector = new COvalStartPointSettingWnd(page);
    m_selector->SetIndex(m_startPoint);
    // Radio buttons with the same parent exclude each other in Qt, so checking one is enough and
    // no button group is needed.
    m_clockwise = new QRadioButton(Tr(QT_TRANSLATE_NOOP("Trevant", "Clockwise")), page);
    m_clockwise->setObjectName(QStringLiteral("3019"));
    m_counterClockwise = new QRadioButton(Tr(QT_TRANSLATE_NOOP("Trevant", "Counter-clockwise")), page);
    m_counterClockwise->setObjectName(QStringLiteral("3020"));
    (m_direction != 0 ? m_counterClockwise : m_clockwise)->setChecked(true);
    grid->addWidget(m_selector, 1, 0, 3, 1);
    grid->addWidget(m_clockwise, 1, 1);
    grid->addWidget(m_counterClockwise, 2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
    return true;
}

bool CPageOvalPath::OnPageApply() {
    const int index = m_selector ? m_selector->Index() : m_startPoint;
    const int direction = m_clockwise && m_clockwise->isChecked() ? 0 : 1;
    // An unchanged choice writes nothing and leaves the stored path alone. A stored direction
    // other than 0 or 1 differs from the computed one, so it is written again as 0 or 1.
    if (index == m_startPoint && direction == m_direction) return true;
    ComPtr<ITSL_Parameters> parameters = ParametersOf(GetPageParameters());
    // The path is built before any value is written, so a failure leaves the parameters and the
    // members as they were. Where the 3000 twip box lies does not matter to the motion, which uses
    // only the way from the first sample.
    ComPtr<ITSL_Path> path;
    // A start point outside 0 .. 7 (a stored one) makes no path.
    if (!parameters || FAILED(CreateOvalPath(0, 0, 3000, 3000, index, direction != 0, path.Receive())) || !path) {
        Tell(GetWindow(), Tr(kInternalError));
        return false;
    }
    WriteInt(parameters.Get(), "OvalPath.Hot", index);
    WriteInt(parameters.Get(), "OvalPath.Direction", direction);
    CComVariant value;
    value.vt = VT_DISPATCH;
    value.pdispVal = path.Get();
    // The variant releases its pointer when destroyed, and so does path; the extra reference gives
    // each of them one to release.
    value.pdispVal->AddRef();
    CComBSTR key("Path");
    parameters->SetValue(key.Get(), value);
    // Remembering the applied choice makes a second apply without changes return early.
    m_startPoint = index;
    m_direction = direction;
    return true;
}

// ---------------------------------------------------------------- factories

namespace {

struct PathPageClass {
    CLSID clsid;
    const char* progId;
    const char* caption;
};

// Only registration walks this table. GetPathPageClassObject compares the class identifiers
// itself, so a new page has to be added in both places.
const PathPageClass kPathPages[] = {
    {kPagePathEffect, "Trevant.PagePathEffect", "Path"},
    {kPageOvalPath, "Trevant.PageOvalPath", "Oval"},
};

}  // namespace

// riid names the interface wanted from the factory, not from the page that the factory later
// creates.
HRESULT GetPathPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (clsid == kPagePathEffect) return CreateComObject<ClassFactory<CPagePathEffect>>(module, riid, object);
    if (clsid == kPageOvalPath) return CreateComObject<ClassFactory<CPageOvalPath>>(module, riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterPathPages(const std::string& modulePath, bool registering) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements replacements = {{"MODULE", modulePath}};
        for (const auto& page : kPathPages) {
            const std::string clsid = GuidToString(page.clsid);
            std::string script = "HKCR\n{\n";
            script += std::string("\tForceRemove ") + page.progId + " = s '" + page.caption + "'\n\t{\n";
            script += "\t\tCLSID = s '" + clsid + "'\n\t}\n";
            // NoRemove keeps the CLSID key shared by all classes when unregistering, while
            // ForceRemove replaces or deletes only this page's own keys.
            script += "\tNoRemove CLSID\n\t{\n";
            script += "\t\tForceRemove " + clsid + " = s '" + page.caption + "'\n\t\t{\n";
            script += std::string("\t\t\tProgID = s '") + page.progId + "'\n";
            script += "\t\t\tInprocServer32 = s '%MODULE%'\n\t\t}\n\t}\n}\n";
            const HRESULT hr = RunRegistryScript(script, replacements, registering);
            // Stops at the first failure; a page already handled is not rolled back.
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}
