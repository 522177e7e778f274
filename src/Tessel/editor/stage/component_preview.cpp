/*
 * Renders a component's preview movie into pixels kept on the component element. A refresh takes
 * the instance's matrix scales, turns them into a pixel size and a blank-values choice, and hands
 * both to the render method. That method drives the installed renderer in a fixed order:
 * background, load, wait, update call, capture. The renderer pointer and the wait limit are shared
 * by all previews, and without a renderer only the stored size and the outdated pixels change.
 */
#include "Tessel/editor/stage/component_preview.h"

#include <chrono>
#include <cmath>
#include <algorithm>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/component_element.h"
#include "platform/files.h"

namespace {

IComponentPreviewRenderer* g_renderer = nullptr;
[[maybe_unused]] const bool g_rendererRegistered =
    RegisterInstallable("SetComponentPreviewRenderer", [] { return g_renderer == nullptr; });
int g_waitMs = 3000;

constexpr std::uint32_t kWhite = 0xFFFFFF;
// The largest preview side: a damaged size must not ask for gigabytes.
constexpr double kMaxPreviewSide = 4096;

std::int32_t PreviewSide(double scale, std::int32_t size) {
    const double side = std::fabs(scale) * static_cast<double>(size);
    // Written as a negation so that NaN also gives 0, as a negative size does; converting NaN to
    // an integer would be undefined.
    if (!(side >= 0)) return 0;
    // The cap comes before the cast, so a huge product cannot overflow: scale 1.5 on 101 gives
    // 151, scale 100 on 100 gives 4096.
    return static_cast<std::int32_t>(std::min(side, kMaxPreviewSide));
}

// The movie's background as a COLORREF (red in the low byte); white when
// the movie has none.
std::uint32_t MovieBackground() {
    CTesselDoc* document = GetDocument();
    CMovie* movie = document ? document->GetMovie() : nullptr;
    if (!movie || movie->backgroundColor < 0) return kWhite;
    return static_cast<std::uint32_t>(movie->backgroundColor) & 0xFFFFFF;
}

}  // namespace

void SetComponentPreviewRenderer(IComponentPreviewRenderer* renderer) { g_renderer = renderer; }

IComponentPreviewRenderer* GetComponentPreviewRenderer() { return g_renderer; }

// With 0 the deadline has already passed when the wait loop first tests it, so no events are
// processed before the update call.
void SetComponentPreviewWait(int milliseconds) { g_waitMs = std::max(milliseconds, 0); }

void ComputePreviewSize(const CComponentElement& component, double scaleX, double scaleY, std::int32_t& width,
                        std::int32_t& height) {
    width = PreviewSide(scaleX, component.defaultWidth);
    height = PreviewSide(scaleY, component.defaultHeight);
}

bool PreviewWantsBlankValues(double scaleX, double scaleY) {
    // Rounding to tenths moves the threshold: 0.34 becomes 0.3 and does not count, 0.36 becomes
    // 0.4 and does.
    const auto rounded = [](double scale) { return std::round(scale * 10.0) / 10.0; };
    return rounded(scaleX) > 0.3 || rounded(scaleY) > 0.3;
}

std::filesystem::path CComponentElement::GetComponentFolder() const {
    // Only the part after the last separator of either kind is used, so "C:\Old\Button" resolves
    // to "Button" under the program's own objects folder.
    const std::size_t cut = definitionFolder.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? definitionFolder : definitionFolder.substr(cut + 1);
    if (!IsPlainFileName(last)) return {};
    return std::filesystem::path(GetProgramDataPath("Component/Objects")) / last;
}

std::filesystem::path CComponentElement::GetComponentFile(const std::string& name) const {
    if (!IsPlainFileName(name)) return {};
    const std::filesystem::path folder = GetComponentFolder();
    if (folder.empty()) return {};
    return folder / name;
}

bool CComponentElement::RenderPreview(double scaleX, double scaleY, bool blankValues) {
    std::int32_t width = 0, height = 0;
    ComputePreviewSize(*this, scaleX, scaleY, width, height);
    // A picture that no longer fits the size goes; one that fits stays until
    // a new one is taken, so a program without a player keeps what the
    // document brought.
    if (width != previewWidth || height != previewHeight) previewPixels.clear();
    previewWidth = width;
    previewHeight = height;
    IComponentPreviewRenderer* renderer = g_renderer;
    if (!renderer || previewWidth <= 0 || previewHeight <= 0) return false;
    const std::uint32_t background = MovieBackground();
    // Swaps the red and blue bytes, since the renderer takes 0xRRGGBB: pure red 0x0000FF becomes
    // 0xFF0000.
    renderer->SetBackgroundColor(((background & 0xFF) << 16) | (background & 0xFF00) | ((background >> 16) & 0xFF));
    const std::filesystem::path movie = GetComponentFile(implementation);
    if (movie.empty() || !renderer->LoadMovie(movie, previewWidth, previewHeight)) return false;
    // A movie that never stops playing must not hold the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_waitMs);
    while (renderer->IsPlaying() && std::chrono::steady_clock::now() < deadline) renderer->ProcessEvents(20);
    renderer->CallFunction(BuildUpdateRequest(blankValues));
    // Captured into a local buffer, so a failed capture leaves the stored picture untouched.
    std::vector<std::uint8_t> pixels;
    if (!renderer->Capture(previewWidth, previewHeight, pixels)) return false;
    // The outline builder copies width × height × 4 bytes from the stored pixels, so any other
    // length is refused.
    if (pixels.size() != static_cast<std::size_t>(previewWidth) * static_cast<std::size_t>(previewHeight) * 4)
        return false;
    previewPixels = std::move(pixels);
    ApplyPreviewAlpha(background);
    return true;
}

void RefreshComponentPreview(CInstance* instance) {
    // The type code check is what makes the downcast below valid.
    if (!instance || !instance->element || instance->element->typeCode != ElementType::kComponent) return;
    auto* component = static_cast<CComponentElement*>(instance->element);
    const double scaleX = instance->matrix.scaleX;
    const double scaleY = instance->matrix.scaleY;
    component->RenderPreview(scaleX, scaleY, PreviewWantsBlankValues(scaleX, scaleY));
}
