#pragma once
// Component previews: the component's own preview movie, told the current
// parameter values through its ExternalInterface function "onUpdate", draws
// the picture that the stage shows for the component. The application
// installs a renderer (a player it owns); without one, no preview is made.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CComponentElement;
class CInstance;

class IComponentPreviewRenderer {
public:
    virtual ~IComponentPreviewRenderer() = default;
    // The background behind the movie, 0xRRGGBB.
    virtual void SetBackgroundColor(std::uint32_t rgb) = 0;
    // Loads the movie at the size, replacing the one shown; false when it
    // cannot be loaded.
    virtual bool LoadMovie(const std::filesystem::path& path, int width, int height) = 0;
    // True while the movie is still playing its way to its first picture.
    virtual bool IsPlaying() = 0;
    // Lets the player run what it has pending, for at most the time.
    virtual void ProcessEvents(int milliseconds) = 0;
    // Calls the movie's ExternalInterface function with the request (the
    // player's XML form of the call); the answer, or nothing.
    virtual std::string CallFunction(const std::string& request) = 0;
    // The player's picture once it has drawn what the last call changed:
    // width × height pixels of blue, green, red and a fourth byte, rows
    // bottom-up. False when no picture could be taken.
    virtual bool Capture(int width, int height, std::vector<std::uint8_t>& pixels) = 0;
};

// The renderer previews use (not owned); null removes it.
// Process-wide: the stage draws previews deep inside its painting, below
// the window layer; the main frame installs its player while it exists.
void SetComponentPreviewRenderer(IComponentPreviewRenderer* renderer);
IComponentPreviewRenderer* GetComponentPreviewRenderer();

// How long a preview waits for a movie that keeps playing (3000 ms unless
// set).
void SetComponentPreviewWait(int milliseconds);

// The preview size for the scales: |scale| × default size, truncated.
void ComputePreviewSize(const CComponentElement& component, double scaleX, double scaleY, std::int32_t& width,
                        std::int32_t& height);

// Whether an instance refresh asks for blank values: either scale of the
// matrix, rounded to one decimal place, above 0.3.
bool PreviewWantsBlankValues(double scaleX, double scaleY);

// The instance refresh's preview: renders the instance's component again at
// the instance's scales. Nothing for other elements.
void RefreshComponentPreview(CInstance* instance);
