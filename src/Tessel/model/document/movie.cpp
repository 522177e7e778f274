/*
 * Saves and loads a movie as a structured storage, and holds the scene, sound and link operations
 * behind that. CMovie::Save writes one stream per scene and then the property stream with the
 * scene counts. Load starts with those counts, then reads the background scenes and only then the
 * main scenes, because a main scene names the background scenes it uses by position. CSceneBase
 * handles the instance and sound lists for both kinds of scene, and each kind writes its own
 * fields around them. A failing scene ends the load, and the scenes read before it stay in the
 * movie. CSetSceneLinkCommand changes scene links and keeps the old ones for undo.
 */
#include "Tessel/model/document/movie.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <strings.h>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/streams/stream_io.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {

// STGM_CREATE replaces an element of the same name, so saving into a storage that already holds a
// movie overwrites its streams. Elements inside a storage have to be opened with exclusive
// sharing, for reading as well.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
// One of these two bytes follows the frame count in a main scene's record. The background's own
// record comes after it only for the first.
constexpr std::uint8_t kBackgroundMarker = 'B';
constexpr std::uint8_t kNoBackgroundMarker = 'U';

// Not owned. The destructor of CMovie does not reset it, so it must be changed before the movie it
// points to is deleted.
CMovie* g_documentMovie = nullptr;

std::u16string ElementName(const char* text) { return AnsiToWideString(text); }
// Stream numbers start at 1: the scene at position 0 is stored as "S1". Save passes i + 1, and
// Load counts from 1 to match.
std::u16string SceneStreamName(std::size_t number) { return ElementName(("S" + std::to_string(number)).c_str()); }
// The result points into the string, which must outlive the call that uses it. The callers
// therefore keep each name in a local variable and do not pass a temporary.
LPCOLESTR Wide(const std::u16string& name) { return reinterpret_cast<LPCOLESTR>(name.c_str()); }

// Maps a list onto the range from 70 to 100. One scene of four gives 70 + 30 / 4 = 77 in whole
// numbers, and the last scene gives 100. Saving and loading report the main and the background
// list separately, so the value can start over at the second list.
void ReportListProgress(std::size_t done, std::size_t count) {
    if (count == 0) return;
    SetProgress(static_cast<int>(70u + (30u * static_cast<unsigned>(done)) / static_cast<unsigned>(count)));
}

// The count comes first because ReadGuides needs it to know where the list ends. An empty list is
// stored as the count 0 alone.
HRESULT WriteGuides(CStreamIO& io, const std::vector<std::int32_t>& guides) {
    HRESULT hr = io.WriteDWord(static_cast<std::uint32_t>(guides.size()));
    for (std::size_t i = 0; SUCCEEDED(hr) && i < guides.size(); ++i) hr = io.WriteInt(guides[i]);
    return hr;
}

HRESULT ReadGuides(CStreamIO& io, std::vector<std::int32_t>& guides) {
    std::uint32_t count = 0;
    HRESULT hr = io.ReadDWord(count);
    if (FAILED(hr)) return hr;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass. The test comes before the vector is allocated, so a damaged count cannot ask for
    // more memory than the stream could fill.
    if (std::uint64_t{count} * 4 > io.GetRemaining()) return E_FAIL;
    std::vector<std::int32_t> read(count);
    for (std::int32_t& value : read) {
        hr = io.ReadInt(value);
        if (FAILED(hr)) return hr;
    }
    // The caller's list is replaced only after every value has been read; a failure above leaves
    // it as it was.
    guides = std::move(read);
    return S_OK;
}

// The sound info is serialized into memory first and then written to the stream as one block,
// which LoadSoundInfo takes back through ReadBytesFromStream.
HRESULT SaveSoundInfo(IStream* stream, const CSoundInfo& info) {
    CByteWriter writer;
    info.Save(writer);
    return WriteBytesToStream(stream, writer);
}

HRESULT LoadSoundInfo(IStream* stream, CSoundInfo& info) {
    CByteReader reader;
    HRESULT hr = ReadBytesFromStream(stream, reader);
    if (FAILED(hr)) return hr;
    // CByteReader reports a short or malformed record by throwing. The exception is turned into
    // E_FAIL here because the callers pass failures on as HRESULT. Fields that were loaded before
    // the throw keep their new values.
    try {
        info.Load(reader);
    } catch (const CByteReadError&) {
        return E_FAIL;
    }
    return S_OK;
}

// The sizes are compared first, so "Intro" equals "INTRO" but not "Intro2", although strncasecmp
// would find the first five characters equal.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Keeps the order of first use and skips null. The search is linear, which suits the list of one
// scene; the collection over the whole movie uses a set instead.
void AppendOnce(CElement* element, std::vector<CElement*>& list) {
    if (element && std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
}

}  // namespace

// ---------------------------------------------------------------- helpers

CContextLibraryScope::CContextLibraryScope(CLibrary* library) {
    // Without a library nothing is installed, and the thread keeps the one it has.
    if (!library) return;
    // The calling thread's own library: other threads keep theirs.
    m_previous = CSerializeContext::SetThreadLibrary(library);
    m_installed = true;
}

CContextLibraryScope::~CContextLibraryScope() {
    // The flag decides, not the saved pointer, so that a null previous library is put back as
    // well. Scopes on one thread must end in reverse order of their creation, as local variables
    // do.
    if (m_installed) CSerializeContext::SetThreadLibrary(m_previous);
}

// Builds the set anew from the list on each call. For many elements, create the set once and use
// the overload below, as CMovie::CollectSymbols does.
void AddElementWithDependencies(CElement* element, std::vector<CElement*>& list) {
    std::unordered_set<const CElement*> listed(list.begin(), list.end());
    AddElementWithDependencies(element, list, listed);
}

void AddElementWithDependencies(CElement* element, std::vector<CElement*>& list,
                                std::unordered_set<const CElement*>& listed) {
    // The set must hold everything that is in the list. An element already listed is not expanded
    // again, so the elements it uses are added only if something else leads to them.
    if (!element || !listed.insert(element).second) return;
    std::size_t first = list.size();
    list.push_back(element);
    std::vector<CElement*> used;
    // The list serves as its own work queue: elements appended in the loop are visited later in
    // the same loop. If A uses B and C, and B uses C, the result is A, B, C. The set also ends
    // cycles. The loop goes by index because push_back may move the storage and invalidate
    // iterators.
    for (std::size_t i = first; i < list.size(); ++i) {
        used.clear();
        list[i]->CollectUsedElements(used);
        for (CElement* next : used)
            if (next && listed.insert(next).second) list.push_back(next);
    }
}

void SetDocumentMovie(CMovie* movie) { g_documentMovie = movie; }
CMovie* GetDocumentMovie() { return g_documentMovie; }

// ---------------------------------------------------------------- sounds

CSceneSound::CSceneSound() : soundInfo(std::make_unique<CSoundInfo>()) { soundInfo->useSound = 1; }
// Save and Load dereference soundInfo without a test, so a sound that is to be stored must keep
// the object its constructor made.
CSceneSound::~CSceneSound() = default;

// The order of the fields is the file format and has to match Load. The sound info goes last,
// written to the same stream directly and not through the local CStreamIO.
HRESULT CSceneSound::Save(IStream* stream) const {
    CStreamIO io(stream);
    HRESULT hr = io.WriteWord(kVersion);
    if (SUCCEEDED(hr)) hr = io.WriteString(name);
    if (SUCCEEDED(hr)) hr = io.WriteInt(startFrame);
    if (SUCCEEDED(hr)) hr = io.WriteInt(frameCount);
    if (SUCCEEDED(hr)) hr = SaveSoundInfo(stream, *soundInfo);
    return hr;
}

HRESULT CSceneSound::Load(IStream* stream) {
    CStreamIO io(stream);
    std::uint16_t version = 0;
    HRESULT hr = io.ReadWord(version);
    if (FAILED(hr)) return hr;
    if (version != kVersion) return S_OK;
    hr = io.ReadString(name);
    if (SUCCEEDED(hr)) hr = io.ReadInt(startFrame);
    if (SUCCEEDED(hr)) hr = io.ReadInt(frameCount);
    if (SUCCEEDED(hr)) hr = LoadSoundInfo(stream, *soundInfo);
    return hr;
}

std::string CSceneSound::GetTipText(double frameRate) const {
    const std::string soundName = soundInfo && soundInfo->sound ? soundInfo->sound->name : std::string();
    // A rate of 0 is replaced by 1 to avoid dividing by zero; the times then equal the frame
    // numbers.
    const double rate = frameRate != 0.0 ? frameRate : 1.0;
    // Frames count from 0 internally and are shown from 1, while the time uses the internal
    // number. At 12 frames a second, a start frame of 24 gives frame 25 and 2 seconds.
    return FormatStringId(341, soundName, startFrame + 1, startFrame / rate, frameCount, frameCount / rate);
}

CMovieSound::CMovieSound() : soundInfo(std::make_unique<CSoundInfo>()) {
    // These settings replace the defaults of a new CSoundInfo, and a later Load may overwrite
    // them. The value of useSound differs from the one a scene's sound gets.
    soundInfo->useSound = 2;
    soundInfo->hasLoops = false;
    soundInfo->loopCount = 0;
}
CMovieSound::~CMovieSound() = default;

// The three strings precede the sound info, in the order in which Load reads them.
HRESULT CMovieSound::Save(IStream* stream) const {
    CStreamIO io(stream);
    HRESULT hr = io.WriteWord(kVersion);
    if (SUCCEEDED(hr)) hr = io.WriteString(text1);
    if (SUCCEEDED(hr)) hr = io.WriteString(text2);
    if (SUCCEEDED(hr)) hr = io.WriteString(startScene);
    if (SUCCEEDED(hr)) hr = SaveSoundInfo(stream, *soundInfo);
    return hr;
}

HRESULT CMovieSound::Load(IStream* stream) {
    CStreamIO io(stream);
    std::uint16_t version = 0;
    HRESULT hr = io.ReadWord(version);
    if (FAILED(hr)) return hr;
    if (version != kVersion) return S_OK;
    hr = io.ReadString(text1);
    if (SUCCEEDED(hr)) hr = io.ReadString(text2);
    if (SUCCEEDED(hr)) hr = io.ReadString(startScene);
    if (SUCCEEDED(hr)) hr = LoadSoundInfo(stream, *soundInfo);
    return hr;
}

// ---------------------------------------------------------------- scenes

CSceneBase::CSceneBase(std::int32_t sceneKind) : kind(sceneKind) {}
CSceneBase::~CSceneBase() = default;

// Lists only what the scene shows or plays directly, without the elements those use in turn.
// CMovie::CollectSymbols follows the dependencies.
void CSceneBase::CollectSymbols(std::vector<CElement*>& list) const {
    for (const auto& instance : instances) AppendOnce(instance->element, list);
    for (const auto& sound : sounds) AppendOnce(sound->soundInfo ? sound->soundInfo->sound : nullptr, list);
}

// Null outside the list, negative positions included. The pointer stays owned by the scene.
CInstance* CSceneBase::GetInstance(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= instances.size()) return nullptr;
    return instances[static_cast<std::size_t>(index)].get();
}

CSceneSound* CSceneBase::GetSound(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= sounds.size()) return nullptr;
    return sounds[static_cast<std::size_t>(index)].get();
}

std::int32_t CSceneBase::CountInstancesWithEffects() const {
    return static_cast<std::int32_t>(
        std::count_if(instances.begin(), instances.end(), [](const auto& i) { return !i->effects.empty(); }));
}

// An empty name never matches, so unnamed instances do not count as duplicates of each other.
// Upper and lower case differ here, unlike in the search for scenes by name.
bool CSceneBase::HasInstanceNamed(const std::string& instanceName) const {
    if (instanceName.empty()) return false;
    return std::any_of(instances.begin(), instances.end(),
                       [&](const auto& i) { return !i->name.empty() && i->name == instanceName; });
}

std::int32_t CSceneBase::ContentFrameCount() const {
    std::int32_t frames = 1;
    for (const auto& instance : instances) frames = std::max(frames, instance->GetFrameCount());
    // A sound extends the scene only as far as the frame it starts in, not by its own length: one
    // that starts at frame 10 with a frame count of 100 needs 11 frames.
    for (const auto& sound : sounds) frames = std::max(frames, sound->startFrame + 1);
    return frames;
}

// Writes the instances, then the sounds, each list with its count in front, and then the flag.
// LoadContent depends on this order.
HRESULT CSceneBase::SaveContent(IStream* stream, CLibrary*) const {
    CStreamIO io(stream);
    HRESULT hr = io.WriteDWord(static_cast<std::uint32_t>(instances.size()));
    // Each record names its instance's element, which lies anywhere in the
    // library: the element of an instance a few records on is fetched while
    // this one is written.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < instances.size(); ++i) {
        if (i + kAhead < instances.size())
            if (const CElement* ahead = instances[i + kAhead]->element) __builtin_prefetch(&ahead->characterId);
        hr = instances[i]->Save(stream, 0);
    }
    if (SUCCEEDED(hr)) hr = io.WriteDWord(static_cast<std::uint32_t>(sounds.size()));
    for (std::size_t i = 0; SUCCEEDED(hr) && i < sounds.size(); ++i) hr = sounds[i]->Save(stream);
    if (SUCCEEDED(hr)) hr = io.WriteInt(soundsExpanded);
    return hr;
}

// Appends to the lists and does not clear them, so it expects a newly made scene.
HRESULT CSceneBase::LoadContent(IStream* stream, CLibrary* context) {
    CStreamIO io(stream);
    std::uint32_t count = 0;
    HRESULT hr = io.ReadDWord(count);
    if (FAILED(hr)) return hr;
    // Every instance has a parameter set: the class is looked up once.
    ComPtr<IClassFactory> parameterSets;
    // A scene without instances does not need the factory, so it is not looked up.
    if (count) parameterSets = GetParameterSetFactory();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto instance = CInstance::MakeForLoad();
        hr = instance->Load(stream, context, parameterSets.Get());
        if (FAILED(hr)) return hr;
        // The instance joins the scene only after its record was read. A failed one is destroyed
        // on return, and those before it remain.
        instances.push_back(std::move(instance));
    }
    hr = io.ReadDWord(count);
    if (FAILED(hr)) return hr;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto sound = std::make_unique<CSceneSound>();
        hr = sound->Load(stream);
        if (FAILED(hr)) return hr;
        sounds.push_back(std::move(sound));
    }
    return io.ReadInt(soundsExpanded);
}

CScene::CScene(CMovie* owner) : CSceneBase(kMainKind), movie(owner) {
    // One null entry stands for a scene that uses no background scene. It is saved as position -1,
    // and it stays in place when a record older than version 4 is loaded.
    usedBkScenes.push_back(nullptr);
    CMovie* linked = GetDocumentMovie();
    // While the document's movie links all its scenes, a new scene takes over the link of the
    // first one. The movie asked is the one set by SetDocumentMovie, not the owner passed in.
    if (linked && linked->linkToAllScenes && !linked->scenes.empty()) {
        linkUrl = linked->scenes.front()->linkUrl;
        linkTarget = linked->scenes.front()->linkTarget;
    }
}

CScene::~CScene() = default;

std::int32_t CScene::GetFrameCount(bool recompute) const {
    // A negative totalFrames means that no length is stored. The computed length is returned but
    // not kept, so later calls compute it again until totalFrames is set.
    if (!recompute && totalFrames >= 0) return totalFrames;
    std::int32_t frames = ContentFrameCount();
    for (const CBkScene* used : usedBkScenes) {
        // The scene lasts at least as long as the longest background scene it uses: 20 frames of
        // its own with a background scene of 35 frames give 35. Null entries are skipped.
        if (used) frames = std::max(frames, used->GetFrameCount(false));
    }
    return frames;
}

void CScene::CollectSymbols(std::vector<CElement*>& list) const {
    CSceneBase::CollectSymbols(list);
    // The background's element is not among the instances, so the base class would miss it.
    if (background && background->GetContent()) AppendOnce(background->GetContent()->element, list);
}

HRESULT CScene::Save(IStream* stream, CLibrary* context) const {
    CStreamIO io(stream);
    // A scene without an owner resolves positions against the document's movie. Load makes the
    // same choice.
    const CMovie* owner = movie ? movie : GetDocumentMovie();
    HRESULT hr = io.WriteWord(kVersion);
    // References to background scenes are stored as positions in the movie's list, since pointers
    // mean nothing in a file. A null entry, or a scene that is not in that list, is written as -1.
    if (SUCCEEDED(hr)) hr = io.WriteDWord(static_cast<std::uint32_t>(usedBkScenes.size()));
    for (std::size_t i = 0; SUCCEEDED(hr) && i < usedBkScenes.size(); ++i)
        hr = io.WriteInt(owner && usedBkScenes[i] ? owner->GetSceneIndex(usedBkScenes[i]) : -1);
    if (SUCCEEDED(hr)) hr = WriteGuides(io, horizontalGuides);
    if (SUCCEEDED(hr)) hr = WriteGuides(io, verticalGuides);
    if (SUCCEEDED(hr)) hr = io.WriteString(name);
    if (SUCCEEDED(hr)) hr = io.WriteString(enterScript);
    if (SUCCEEDED(hr)) hr = io.WriteString(exitScript);
    if (SUCCEEDED(hr)) hr = SaveContent(stream, context);
    if (SUCCEEDED(hr)) hr = io.WriteInt(totalFrames);
    if (FAILED(hr)) return hr;
    // A background without an element to show cannot be read back: it is
    // stored as none.
    const bool hasBackground = background && background->GetContent() && background->GetContent()->element;
    hr = io.WriteByte(hasBackground ? kBackgroundMarker : kNoBackgroundMarker);
    if (SUCCEEDED(hr) && hasBackground) hr = background->Save(stream);
    // Each link string has a byte in front that says whether the string follows. An empty string
    // costs only the byte 0.
    if (SUCCEEDED(hr)) hr = io.WriteByte(linkUrl.empty() ? 0 : 1);
    if (SUCCEEDED(hr) && !linkUrl.empty()) hr = io.WriteString(linkUrl);
    if (SUCCEEDED(hr)) hr = io.WriteByte(linkTarget.empty() ? 0 : 1);
    if (SUCCEEDED(hr) && !linkTarget.empty()) hr = io.WriteString(linkTarget);
    return hr;
}

HRESULT CScene::Load(IStream* stream, CLibrary* context) {
    // Code called while the record is read may ask for the thread's library. The scope installs
    // this one and puts the old one back on every return path.
    CContextLibraryScope scope(context);
    CStreamIO io(stream);
    std::uint16_t version = 0;
    HRESULT hr = io.ReadWord(version);
    if (FAILED(hr)) return hr;
    if (version == 0) return E_FAIL;
    // The constructor may have copied links from the document's movie. Records below version 5
    // hold none, so without this the copies would pass for loaded data.
    linkUrl.clear();
    linkTarget.clear();
    // Later versions added fields at different places in the record: the guides need version 2,
    // the background version 3, this list version 4 and the links version 5. Each test must stay
    // at its field's place, or everything after it is read from the wrong offset.
    if (version >= 4) {
        std::uint32_t count = 0;
        hr = io.ReadDWord(count);
        if (FAILED(hr)) return hr;
        if (std::uint64_t{count} * 4 > io.GetRemaining()) return E_FAIL;
        const CMovie* owner = movie ? movie : GetDocumentMovie();
        std::vector<CBkScene*> used;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int32_t position = 0;
            hr = io.ReadInt(position);
            if (FAILED(hr)) return hr;
            // -1 keeps its place in the list as a null entry, while another position without a
            // background scene behind it adds nothing. The background scenes must already be
            // loaded when this runs.
            if (position == -1) used.push_back(nullptr);
            else if (owner && position >= 0 && static_cast<std::size_t>(position) < owner->bkScenes.size())
                used.push_back(owner->bkScenes[static_cast<std::size_t>(position)].get());
        }
        usedBkScenes = std::move(used);
    }
    if (version >= 2) {
        hr = ReadGuides(io, horizontalGuides);
        if (SUCCEEDED(hr)) hr = ReadGuides(io, verticalGuides);
        if (FAILED(hr)) return hr;
    }
    hr = io.ReadString(name);
    if (SUCCEEDED(hr)) hr = io.ReadString(enterScript);
    if (SUCCEEDED(hr)) hr = io.ReadString(exitScript);
    if (SUCCEEDED(hr)) hr = LoadContent(stream, context);
    if (SUCCEEDED(hr)) hr = io.ReadInt(totalFrames);
    // Records of version 1 and 2 end after the frame count.
    if (FAILED(hr) || version < 3) return hr;
    std::uint8_t marker = 0;
    hr = io.ReadByte(marker);
    if (FAILED(hr)) return hr;
    if (marker == kBackgroundMarker) {
        // An existing background is loaded in place, so pointers to it stay valid; otherwise a new
        // one is made. With any other marker, the scene keeps the background it had.
        if (background) {
            hr = background->Load(stream, context);
            if (FAILED(hr)) return hr;
        } else {
            background = CreateSceneBackground(stream, context);
            if (!background) return E_FAIL;
        }
    }
    if (version < 5) return S_OK;
    std::uint8_t has = 0;
    hr = io.ReadByte(has);
    if (SUCCEEDED(hr) && has == 1) hr = io.ReadString(linkUrl);
    if (SUCCEEDED(hr)) hr = io.ReadByte(has);
    if (SUCCEEDED(hr) && has == 1) hr = io.ReadString(linkTarget);
    return hr;
}

CBkScene::CBkScene() : CSceneBase(kBackgroundKind) {}

// The argument has no effect: a background scene stores no length, so the value is always
// computed.
std::int32_t CBkScene::GetFrameCount(bool) const { return ContentFrameCount(); }

HRESULT CBkScene::Save(IStream* stream, CLibrary* context) const {
    CStreamIO io(stream);
    HRESULT hr = io.WriteWord(kVersion);
    if (SUCCEEDED(hr)) hr = WriteGuides(io, horizontalGuides);
    if (SUCCEEDED(hr)) hr = WriteGuides(io, verticalGuides);
    if (SUCCEEDED(hr)) hr = io.WriteString(name);
    if (SUCCEEDED(hr)) hr = SaveContent(stream, context);
    return hr;
}

HRESULT CBkScene::Load(IStream* stream, CLibrary* context) {
    CContextLibraryScope scope(context);
    CStreamIO io(stream);
    std::uint16_t version = 0;
    HRESULT hr = io.ReadWord(version);
    if (FAILED(hr)) return hr;
    // This version is accepted without reading further, which leaves the scene as it was made.
    if (version == 3) return S_OK;
    if (version != kVersion) return E_FAIL;
    hr = ReadGuides(io, horizontalGuides);
    if (SUCCEEDED(hr)) hr = ReadGuides(io, verticalGuides);
    if (SUCCEEDED(hr)) hr = io.ReadString(name);
    if (SUCCEEDED(hr)) hr = LoadContent(stream, context);
    return hr;
}

// ---------------------------------------------------------------- movie

namespace {

// Process-wide: a movie's serial must differ from that of every movie made
// before it in the process, whichever thread made it.
std::uint64_t NextMovieSerial() {
    // The atomic increment gives two threads different numbers even when they create movies at the
    // same moment. The first movie gets 1.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

CMovie::CMovie() : m_serial(NextMovieSerial()) {
    const std::string path = GetAppProfile().GetProfileString("options", "Class Path", "");
    // Splits the profile string at semicolons and drops empty parts: "a;;b" gives "a" and "b".
    // Setting begin to end + 1 after the last part puts it beyond the size, which ends the loop,
    // also for an empty string.
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find(';', begin);
        if (end == std::string::npos) end = path.size();
        if (end > begin) classPath.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
}

CMovie::~CMovie() {
    // currentScene points into the lists, so it is cleared before they go. The main scenes are
    // destroyed before the background scenes because they hold plain pointers to them.
    currentScene = nullptr;
    scenes.clear();
    bkScenes.clear();
    movieSound.reset();
}

// Selecting the current scene again sends no signal. The notify flag governs only the first
// signal; the second is sent on every change, and no scene at all is reported like a background
// scene.
void CMovie::SetCurrentScene(CSceneBase* scene, bool notify) {
    if (scene == currentScene) return;
    currentScene = scene;
    if (notify) FireNamedSignal("ChangeCurrentScene2", 0);
    FireNamedSignal(scene && scene->IsMainScene() ? "ScenePropSet" : "BkScenePropSet", 0);
}

CScene* CMovie::GetScene(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= scenes.size()) return nullptr;
    return scenes[static_cast<std::size_t>(index)].get();
}

CBkScene* CMovie::GetBkScene(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= bkScenes.size()) return nullptr;
    return bkScenes[static_cast<std::size_t>(index)].get();
}

// The position counts within the list of the scene's own kind, so a main and a background scene
// can both have 0. The result is -1 for null or for a scene of another movie.
int CMovie::GetSceneIndex(const CSceneBase* scene) const {
    if (!scene) return -1;
    if (scene->IsMainScene()) {
        for (std::size_t i = 0; i < scenes.size(); ++i)
            if (scenes[i].get() == scene) return static_cast<int>(i);
    } else {
        for (std::size_t i = 0; i < bkScenes.size(); ++i)
            if (bkScenes[i].get() == scene) return static_cast<int>(i);
    }
    return -1;
}

// The first scene in list order wins when several names differ only in case.
CScene* CMovie::FindScene(const std::string& sceneName) const {
    for (const auto& scene : scenes)
        if (SameTextIgnoringCase(scene->name, sceneName)) return scene.get();
    return nullptr;
}

CBkScene* CMovie::FindBkScene(const std::string& sceneName) const {
    for (const auto& scene : bkScenes)
        if (SameTextIgnoringCase(scene->name, sceneName)) return scene.get();
    return nullptr;
}

std::int32_t CMovie::GetTotalFrameCount() const {
    // Stored scene lengths come from files: the sum saturates instead of
    // wrapping to a small or negative count.
    std::int64_t total = 0;
    for (const auto& scene : scenes) total += std::max(scene->GetFrameCount(false), 0);
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}

// Adds up the lengths of the scenes before the given one. With scenes of 10, 20 and 5 frames the
// third starts at frame 30, counted from 0. A scene that is not in the list gives -1.
std::int32_t CMovie::GetSceneStartFrame(const CScene* scene) const {
    std::int32_t start = 0;
    for (const auto& listed : scenes) {
        if (listed.get() == scene) return start;
        start += listed->GetFrameCount(false);
    }
    return -1;
}

std::int32_t CMovie::CountInstancesWithEffects() const {
    std::int32_t count = 0;
    for (const auto& scene : scenes) count += scene->CountInstancesWithEffects();
    for (const auto& scene : bkScenes) count += scene->CountInstancesWithEffects();
    return count;
}

void CMovie::CollectSymbols(std::vector<CElement*>& list) const {
    // The set starts with what the caller has already collected and is shared by all calls below,
    // so an element used in several scenes is listed once.
    std::unordered_set<const CElement*> listed(list.begin(), list.end());
    if (movieSound && movieSound->soundInfo) AddElementWithDependencies(movieSound->soundInfo->sound, list, listed);
    auto addScene = [&list, &listed](const CSceneBase& scene) {
        for (const auto& sound : scene.sounds)
            AddElementWithDependencies(sound->soundInfo ? sound->soundInfo->sound : nullptr, list, listed);
        for (const auto& instance : scene.instances) AddElementWithDependencies(instance->element, list, listed);
    };
    for (const auto& scene : scenes) {
        addScene(*scene);
        if (scene->background && scene->background->GetContent())
            AddElementWithDependencies(scene->background->GetContent()->element, list, listed);
    }
    for (const auto& scene : bkScenes) addScene(*scene);
}

HRESULT CMovie::Save(IStorage* main, CLibrary* context) const {
    if (!main) return E_POINTER;
    // Used for both lists of scenes, whose Save methods have the same form. It stops at the first
    // failure, and the streams already written stay in the storage.
    auto saveList = [&](const char* storageName, auto& list) -> HRESULT {
        ComPtr<IStorage> storage;
        const std::u16string wide = ElementName(storageName);
        HRESULT hr = main->CreateStorage(Wide(wide), kCreateMode, 0, 0, storage.Receive());
        if (FAILED(hr)) return hr;
        for (std::size_t i = 0; i < list.size(); ++i) {
            ComPtr<IStream> stream;
            const std::u16string streamName = SceneStreamName(i + 1);
            hr = storage->CreateStream(Wide(streamName), kCreateMode, 0, 0, stream.Receive());
            if (FAILED(hr)) return hr;
            hr = list[i]->Save(stream.Get(), context);
            if (FAILED(hr)) return hr;
            ReportListProgress(i + 1, list.size());
        }
        return S_OK;
    };
    HRESULT hr = saveList("Scenes", scenes);
    if (FAILED(hr)) return hr;
    hr = saveList("Bkgnd Scenes", bkScenes);
    if (FAILED(hr)) return hr;
    // A movie without a sound gets no storage for it; Load takes the missing storage to mean just
    // that.
    if (movieSound) {
        ComPtr<IStorage> storage;
        const std::u16string storageName = ElementName("MovieSound");
        hr = main->CreateStorage(Wide(storageName), kCreateMode, 0, 0, storage.Receive());
        if (FAILED(hr)) return hr;
        ComPtr<IStream> stream;
        const std::u16string streamName = ElementName("Sound");
        hr = storage->CreateStream(Wide(streamName), kCreateMode, 0, 0, stream.Receive());
        if (FAILED(hr)) return hr;
        hr = movieSound->Save(stream.Get());
        if (FAILED(hr)) return hr;
    }
    ComPtr<IStream> prop;
    const std::u16string propName = ElementName("Prop");
    hr = main->CreateStream(Wide(propName), kCreateMode, 0, 0, prop.Receive());
    if (FAILED(hr)) return hr;
    CStreamIO io(prop.Get());
    hr = io.WriteWord(kPropVersion);
    if (SUCCEEDED(hr)) hr = io.WriteInt(width);
    if (SUCCEEDED(hr)) hr = io.WriteInt(height);
    if (SUCCEEDED(hr)) hr = io.WriteFloat(frameRate);
    if (SUCCEEDED(hr)) hr = io.WriteInt(backgroundColor);
    // Load relies on these counts to know how many numbered streams to open in each storage.
    if (SUCCEEDED(hr)) hr = io.WriteDWord(static_cast<std::uint32_t>(scenes.size()));
    if (SUCCEEDED(hr)) hr = io.WriteDWord(static_cast<std::uint32_t>(bkScenes.size()));
    // The stored length includes the closing zero: "abc" is written as length 4 and four bytes.
    if (SUCCEEDED(hr)) hr = io.WriteDWord(static_cast<std::uint32_t>(preloader.size() + 1));
    if (SUCCEEDED(hr)) hr = io.WriteBytes(preloader.c_str(), static_cast<std::uint32_t>(preloader.size() + 1));
    if (SUCCEEDED(hr)) hr = io.WriteByte(linkToAllScenes ? 1 : 0);
    return hr;
}

// Meant for a newly made movie: scenes are appended to the lists, and a failure leaves those read
// so far.
HRESULT CMovie::Load(IStorage* main, CLibrary* context) {
    if (!main) return E_POINTER;
    std::uint32_t sceneCount = 0, bkSceneCount = 0;
    std::int32_t currentIndex = 0;
    {
        ComPtr<IStream> prop;
        const std::u16string propName = ElementName("Prop");
        HRESULT hr = main->OpenStream(Wide(propName), nullptr, kOpenMode, 0, prop.Receive());
        if (FAILED(hr)) return hr;
        CStreamIO io(prop.Get());
        std::uint16_t version = 0;
        hr = io.ReadWord(version);
        if (FAILED(hr)) return hr;
        // Version 1 stores the position of the current scene. Version 2 has the count of
        // background scenes and the preloader text in its place, and version 3 adds the link flag.
        if (version < 1 || version > 3) return E_FAIL;
        hr = io.ReadInt(width);
        if (SUCCEEDED(hr)) hr = io.ReadInt(height);
        if (SUCCEEDED(hr)) hr = io.ReadFloat(frameRate);
        if (SUCCEEDED(hr)) hr = io.ReadInt(backgroundColor);
        if (SUCCEEDED(hr)) hr = io.ReadDWord(sceneCount);
        if (FAILED(hr)) return hr;
        if (version == 1) {
            hr = io.ReadInt(currentIndex);
            if (FAILED(hr)) return hr;
        } else {
            hr = io.ReadDWord(bkSceneCount);
            if (FAILED(hr)) return hr;
            std::uint32_t length = 0;
            hr = io.ReadDWord(length);
            if (FAILED(hr)) return hr;
            // Tested before the string is allocated, so a damaged length fails here and does not
            // reserve that much memory.
            if (length > io.GetRemaining()) return E_FAIL;
            std::string text(length, '\0');
            hr = io.ReadBytes(text.data(), length);
            if (FAILED(hr)) return hr;
            // Cuts the text at its first zero, which removes the closing one that Save wrote.
            // Without a zero the whole text is kept.
            preloader = text.substr(0, text.find('\0'));
            if (version == 3) {
                std::uint8_t link = 0;
                hr = io.ReadByte(link);
                if (FAILED(hr)) return hr;
                linkToAllScenes = link != 0;
            }
        }
    }
    {
        ComPtr<IStorage> storage;
        const std::u16string storageName = ElementName("Bkgnd Scenes");
        // A storage that cannot be opened is no error here and leaves the movie without background
        // scenes. This block must stay before the main scenes, whose records refer to positions in
        // bkScenes.
        if (SUCCEEDED(main->OpenStorage(Wide(storageName), nullptr, kOpenMode, nullptr, 0, storage.Receive()))) {
            for (std::uint32_t i = 1; i <= bkSceneCount; ++i) {
                ComPtr<IStream> stream;
                const std::u16string streamName = SceneStreamName(i);
                HRESULT hr = storage->OpenStream(Wide(streamName), nullptr, kOpenMode, 0, stream.Receive());
                if (FAILED(hr)) return hr;
                auto scene = std::make_unique<CBkScene>();
                hr = scene->Load(stream.Get(), context);
                if (FAILED(hr)) return hr;
                bkScenes.push_back(std::move(scene));
                ReportListProgress(i, bkSceneCount);
            }
        }
    }
    {
        ComPtr<IStorage> storage;
        const std::u16string storageName = ElementName("Scenes");
        HRESULT hr = main->OpenStorage(Wide(storageName), nullptr, kOpenMode, nullptr, 0, storage.Receive());
        if (FAILED(hr)) return hr;
        for (std::uint32_t i = 1; i <= sceneCount; ++i) {
            ComPtr<IStream> stream;
            const std::u16string streamName = SceneStreamName(i);
            hr = storage->OpenStream(Wide(streamName), nullptr, kOpenMode, 0, stream.Receive());
            if (FAILED(hr)) return hr;
            // The scene needs its movie before Load, so that it looks up its background scenes
            // here and not in the document's movie.
            auto scene = std::make_unique<CScene>(this);
            scene->movie = this;
            hr = scene->Load(stream.Get(), context);
            if (FAILED(hr)) return hr;
            scenes.push_back(std::move(scene));
            ReportListProgress(i, sceneCount);
        }
    }
    {
        ComPtr<IStorage> storage;
        const std::u16string storageName = ElementName("MovieSound");
        HRESULT hr = main->OpenStorage(Wide(storageName), nullptr, kOpenMode, nullptr, 0, storage.Receive());
        if (SUCCEEDED(hr)) {
            ComPtr<IStream> stream;
            const std::u16string streamName = ElementName("Sound");
            hr = storage->OpenStream(Wide(streamName), nullptr, kOpenMode, 0, stream.Receive());
            if (FAILED(hr)) return hr;
            auto sound = std::make_unique<CMovieSound>();
            hr = sound->Load(stream.Get());
            if (FAILED(hr)) return hr;
            movieSound = std::move(sound);
        } else if (hr != STG_E_FILENOTFOUND) {
            return hr;
        }
    }
    // The position stays 0 for records above version 1, so the first scene becomes current. It is
    // assigned directly, without the signals of SetCurrentScene. A movie without scenes ends up
    // with no current one.
    if (currentIndex >= 0 && static_cast<std::size_t>(currentIndex) < scenes.size()) {
        currentScene = scenes[static_cast<std::size_t>(currentIndex)].get();
        lastMainScene = scenes[static_cast<std::size_t>(currentIndex)].get();
    } else {
        currentScene = nullptr;
    }
    return S_OK;
}

// ---------------------------------------------------------------- link command

CSetSceneLinkCommand::CSetSceneLinkCommand(CMovie* movie, CScene* scene, const char* url, const char* target,
                                           bool applyToAll)
    : CCommand(kType), m_movie(movie), m_scene(scene), m_url(url ? url : ""), m_target(target ? target : ""),
      m_applyToAll(applyToAll), m_oldApplyToAll(movie && movie->linkToAllScenes) {
    // The old links are taken now, before Execute changes them: one pair per scene in list order
    // when the link goes to all, otherwise a single pair for the given scene.
    if (applyToAll && movie) {
        for (const auto& each : movie->scenes) m_oldLinks.emplace_back(each->linkUrl, each->linkTarget);
    } else if (scene) {
        m_oldLinks.emplace_back(scene->linkUrl, scene->linkTarget);
    }
}

void CSetSceneLinkCommand::Apply(bool newValues) {
    if (!m_movie) return;
    // Also runs for a link on a single scene, which turns the movie's flag off; undo brings back
    // the flag's earlier value.
    m_movie->linkToAllScenes = newValues ? m_applyToAll : m_oldApplyToAll;
    if (m_applyToAll) {
        for (std::size_t i = 0; i < m_movie->scenes.size(); ++i) {
            CScene& scene = *m_movie->scenes[i];
            if (newValues) {
                scene.linkUrl = m_url;
                scene.linkTarget = m_target;
            } else if (i < m_oldLinks.size()) {
                scene.linkUrl = m_oldLinks[i].first;
                scene.linkTarget = m_oldLinks[i].second;
            }
        }
    } else if (m_scene) {
        if (newValues) {
            m_scene->linkUrl = m_url;
            m_scene->linkTarget = m_target;
        } else if (!m_oldLinks.empty()) {
            m_scene->linkUrl = m_oldLinks[0].first;
            m_scene->linkTarget = m_oldLinks[0].second;
        }
    }
    FireNamedSignal("ModifyCurrentScene2", 0);
}

bool CSetSceneLinkCommand::Execute() {
    // The links change before the base class does its part, and the base's result is returned.
    Apply(true);
    return CCommand::Execute();
}

bool CSetSceneLinkCommand::Unexecute() {
    Apply(false);
    return CCommand::Unexecute();
}

bool CSetSceneLinkCommand::CanMerge(CCommand*) { return false; }

// Takes over the new values of the later command but keeps its own old links. After changes from
// "a" to "b" and from "b" to "c", one undo returns to "a". On success the later command is deleted
// and must not be used again; with a null result it still belongs to the caller.
CCommand* CSetSceneLinkCommand::Merge(CCommand* next) {
    if (!next || next->GetType() != kType) return nullptr;
    auto* link = static_cast<CSetSceneLinkCommand*>(next);
    // The type was tested above, which makes the cast valid. Commands for another movie, scene or
    // range stay separate, because the old links kept here would not fit them.
    if (link->m_movie != m_movie || link->m_scene != m_scene || link->m_applyToAll != m_applyToAll) return nullptr;
    m_url = link->m_url;
    m_target = link->m_target;
    delete next;
    return this;
}
