#pragma once
// The AVI export: every frame of every main scene drawn by the software
// rasteriser and handed to the AVI writer, with the movie's sounds mixed
// and encoded to MP3 one video frame at a time when sound is enabled.
#include <vector>

#include "Tessel/export/bitmap_export.h"

class CMovie;
class CScene;
class CSoundInfo;
class CTimeline;

// One sound of the AVI: where it starts in the whole movie (0-based frame
// over the main scenes in order) and for how many frames. A sound that
// stops at its end (the movie sound, streamed sounds, a video's sound) is
// taken out of the mix after its last frame.
struct CExportSoundItem {
    const CSoundInfo* soundInfo = nullptr;
    int start = 0;
    int length = 0;
    bool stopsAtEnd = false;
};

// The items of the whole movie, scene by scene.
void CollectMovieSounds(std::vector<CExportSoundItem>& items, const CMovie& movie);
// The items of one main scene that starts at frame sceneStart.
void CollectSceneSounds(const CScene& scene, std::vector<CExportSoundItem>& items, int sceneStart);
// The items of a timeline (a movie clip's or an effect timeline) placed at
// frame sceneStart; nested clips' sounds end with the key frame that
// places the clip.
void CollectTimelineSounds(const CTimeline& timeline, std::vector<CExportSoundItem>& items, int sceneStart);

// The command: asks for the settings, then exports. The dialog's end code
// (1 completed, 2 stopped or failed), 0 when the settings were cancelled.
int ExportAviMovie(void* parent, const char* path);
// The same with the settings given.
int ExportAviMovieWith(void* parent, const char* path, const CAviSettings& settings);
