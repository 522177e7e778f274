#pragma once
// The movie of a document: stage size, frame rate, background colour, main
// scenes, background scenes, the movie sound; and their persistence in the
// "Main" storage of the document file.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Tessel/model/commands/command.h"
#include "platform/storage/storage.h"

class CElement;
class CInstance;
class CLibrary;
class CMovie;
class CSceneBackground;
class CSoundInfo;

// Makes a library the calling thread's library of the serialization context
// for its scope (element creation and loading on this thread use it; other
// threads do not see it) and puts the previous one back; a null library
// changes nothing.
class CContextLibraryScope {
public:
    explicit CContextLibraryScope(CLibrary* library);
    ~CContextLibraryScope();
    CContextLibraryScope(const CContextLibraryScope&) = delete;
    CContextLibraryScope& operator=(const CContextLibraryScope&) = delete;

private:
    bool m_installed = false;
    CLibrary* m_previous = nullptr;
};

// Appends the element unless it is listed, then lets every element from the
// new one on add the elements it uses, so that the list ends closed under
// use with every element once.
void AddElementWithDependencies(CElement* element, std::vector<CElement*>& list);
// The same, for a caller that adds many elements: listed holds every
// element of the list and grows with it.
void AddElementWithDependencies(CElement* element, std::vector<CElement*>& list,
                                std::unordered_set<const CElement*>& listed);

// A sound on a scene's timeline. Record: u16 version 1, string name, int32
// start frame, int32 frame count, counted byte image of the sound settings.
class CSceneSound {
public:
    static constexpr std::uint16_t kVersion = 1;
    CSceneSound();
    ~CSceneSound();
    CSceneSound(const CSceneSound&) = delete;
    CSceneSound& operator=(const CSceneSound&) = delete;

    HRESULT Save(IStream* stream) const;
    // Another version reads nothing more and keeps the defaults.
    HRESULT Load(IStream* stream);
    // The timeline row's tip at the frame rate.
    std::string GetTipText(double frameRate) const;

    std::string name;
    std::int32_t startFrame = 0;
    std::int32_t frameCount = -1;
    std::unique_ptr<CSoundInfo> soundInfo;
    // Shown while a timeline window drags the sound's bar; not saved.
    std::int32_t dragStart = 0;
    std::int32_t dragLength = 0;
};

// The stream sound that plays across scenes. Record: u16 version 1, strings
// text1, text2, start scene, counted byte image of the sound settings.
class CMovieSound {
public:
    static constexpr std::uint16_t kVersion = 1;
    CMovieSound();
    virtual ~CMovieSound();
    CMovieSound(const CMovieSound&) = delete;
    CMovieSound& operator=(const CMovieSound&) = delete;

    HRESULT Save(IStream* stream) const;
    HRESULT Load(IStream* stream);

    std::string text1, text2;
    std::unique_ptr<CSoundInfo> soundInfo;
    std::string startScene;
};

class CSceneBase {
public:
    static constexpr std::int32_t kBackgroundKind = 0;
    static constexpr std::int32_t kMainKind = 1;

    explicit CSceneBase(std::int32_t kind);
    virtual ~CSceneBase();
    CSceneBase(const CSceneBase&) = delete;
    CSceneBase& operator=(const CSceneBase&) = delete;

    virtual std::int32_t GetFrameCount(bool recompute) const = 0;
    // Appends, each once, the elements of the instances, the sounds and (main
    // scenes) the background; not what those elements use.
    virtual void CollectSymbols(std::vector<CElement*>& list) const;
    virtual HRESULT Save(IStream* stream, CLibrary* context) const = 0;
    virtual HRESULT Load(IStream* stream, CLibrary* context) = 0;

    CInstance* GetInstance(int index) const;
    CSceneSound* GetSound(int index) const;
    std::int32_t CountInstancesWithEffects() const;
    // False for an empty name; exact comparison.
    bool HasInstanceNamed(const std::string& instanceName) const;
    bool IsMainScene() const { return kind == kMainKind; }

    std::int32_t kind;
    std::string name;
    std::vector<std::unique_ptr<CInstance>> instances;
    std::vector<std::unique_ptr<CSceneSound>> sounds;
    std::int32_t soundsExpanded = 1;
    std::vector<std::int32_t> horizontalGuides;
    std::vector<std::int32_t> verticalGuides;

protected:
    // The largest of 1, the instances' frame counts and the sounds' ends.
    std::int32_t ContentFrameCount() const;
    HRESULT SaveContent(IStream* stream, CLibrary* context) const;
    HRESULT LoadContent(IStream* stream, CLibrary* context);
};

class CBkScene;

// A main scene. Record (version 5): u16 version, used background scenes
// (u32 count, int32 positions), guides, name, enter and exit scripts,
// instances, sounds, int32 sounds expanded, int32 total frames, background
// marker 'B' + record or 'U', link URL and link target (byte 1 + string, or
// byte 0).
class CScene : public CSceneBase {
public:
    static constexpr std::uint16_t kVersion = 5;
    // One null used background scene; the link of the document's first
    // scene when its movie shares one link.
    explicit CScene(CMovie* movie = nullptr);
    ~CScene() override;

    std::int32_t GetFrameCount(bool recompute) const override;
    void CollectSymbols(std::vector<CElement*>& list) const override;
    HRESULT Save(IStream* stream, CLibrary* context) const override;
    HRESULT Load(IStream* stream, CLibrary* context) override;

    CMovie* movie = nullptr;
    std::vector<CBkScene*> usedBkScenes;
    std::int32_t totalFrames = -1;
    std::string enterScript;
    std::string exitScript;
    std::string linkUrl;
    std::string linkTarget;
    std::unique_ptr<CSceneBackground> background;
};

// A background scene. Record (version 4): u16 version, guides, name,
// instances, sounds, int32 sounds expanded. Version 3 holds nothing more.
class CBkScene : public CSceneBase {
public:
    static constexpr std::uint16_t kVersion = 4;
    CBkScene();
    std::int32_t GetFrameCount(bool recompute) const override;
    HRESULT Save(IStream* stream, CLibrary* context) const override;
    HRESULT Load(IStream* stream, CLibrary* context) override;
};

// "Prop" (version 3): u16 version, int32 width, int32 height, float frame
// rate, int32 background colour, u32 main scene count, u32 background scene
// count, terminated preloader text, byte link to all scenes. Version 1 has
// the first five and an int32 current scene index; version 2 lacks the last.
class CMovie {
public:
    static constexpr std::uint16_t kPropVersion = 3;

    // Defaults; the class path from the profile.
    CMovie();
    ~CMovie();
    CMovie(const CMovie&) = delete;
    CMovie& operator=(const CMovie&) = delete;

    // Tells this movie from every other the process makes, also from one
    // made later at a freed movie's address: each movie gets the next
    // number on creation, and numbers are never given twice.
    std::uint64_t GetSerial() const { return m_serial; }

    // Reads the "Main" storage into this fresh movie.
    HRESULT Load(IStorage* main, CLibrary* context);
    HRESULT Save(IStorage* main, CLibrary* context) const;

    // Makes the scene current; nothing when it is current already.
    void SetCurrentScene(CSceneBase* scene, bool notify);
    CScene* GetScene(int index) const;
    CBkScene* GetBkScene(int index) const;
    // Position in the list of the scene's kind; -1 when absent.
    int GetSceneIndex(const CSceneBase* scene) const;
    // The first scene of the kind with the name, ignoring case.
    CScene* FindScene(const std::string& sceneName) const;
    CBkScene* FindBkScene(const std::string& sceneName) const;
    // The main scenes' frame counts added up (background scenes do not
    // count), at most INT32_MAX.
    std::int32_t GetTotalFrameCount() const;
    // The scene's first frame in the movie; -1 for a scene not listed.
    std::int32_t GetSceneStartFrame(const CScene* scene) const;
    std::int32_t CountInstancesWithEffects() const;
    // Every element the movie uses, closed under use.
    void CollectSymbols(std::vector<CElement*>& list) const;

    std::int32_t width = 400;
    std::int32_t height = 300;
    // 0x00BBGGRR; -1 none.
    std::int32_t backgroundColor = -1;
    float frameRate = 12.0f;
    std::vector<std::unique_ptr<CScene>> scenes;
    std::vector<std::string> classPath;
    std::vector<std::unique_ptr<CBkScene>> bkScenes;
    CScene* lastMainScene = nullptr;
    CBkScene* lastBkScene = nullptr;
    CSceneBase* currentScene = nullptr;
    std::unique_ptr<CMovieSound> movieSound;
    bool linkToAllScenes = false;
    std::string preloader;

private:
    const std::uint64_t m_serial;
};

// The document's movie that scenes without their own movie refer to; set by
// the document.
// Process-wide: the program edits one document at a time, and scenes,
// effects, panels and commands read its movie without the document at hand;
// the document sets it as it opens, reads and closes.
void SetDocumentMovie(CMovie* movie);
CMovie* GetDocumentMovie();

// Sets the link of one main scene or of all.
class CSetSceneLinkCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 153;
    CSetSceneLinkCommand(CMovie* movie, CScene* scene, const char* url, const char* target, bool applyToAll);
    bool Execute() override;
    bool Unexecute() override;
    bool CanMerge(CCommand* next) override;
    CCommand* Merge(CCommand* next) override;

private:
    void Apply(bool newValues);
    CMovie* m_movie;
    CScene* m_scene;
    std::string m_url, m_target;
    bool m_applyToAll;
    bool m_oldApplyToAll;
    std::vector<std::pair<std::string, std::string>> m_oldLinks;
};
