#pragma once
// The stacking positions of selected instances in one scene, ascending.

#include <cstdint>
#include <vector>

class CInstance;
class CSceneBase;
class CStageObjectListBase;

class CDepthIndexList {
public:
    // Takes the document's current scene, then adds the instance of every
    // selection item in selection order.
    void Build(const CStageObjectListBase& selection);
    // The instance's position in the scene's list (the list's length when it
    // is absent), inserted after every entry not greater than it.
    void AddInstance(const CInstance* instance);

    const std::vector<std::int32_t>& GetIndexes() const { return m_indexes; }
    CSceneBase* GetScene() const { return m_scene; }
    void SetScene(CSceneBase* scene) { m_scene = scene; }

private:
    std::vector<std::int32_t> m_indexes;
    CSceneBase* m_scene = nullptr;
};
