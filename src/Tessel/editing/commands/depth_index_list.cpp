/*
 * Turns selected instances into a sorted list of their positions in one scene, which has to be set
 * before instances are added.
 */
#include "Tessel/editing/commands/depth_index_list.h"

#include <algorithm>

#include "Tessel/editor/stage_object_list.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"

void CDepthIndexList::Build(const CStageObjectListBase& selection) {
    const CMovie* movie = GetDocumentMovie();
    m_scene = movie ? movie->currentScene : nullptr;
    m_indexes.clear();
    // A position that is not valid still adds an entry: a null instance is not found, so it counts
    // as absent.
    for (CStagePos pos : selection)
        AddInstance(pos.IsValid() ? static_cast<const CInstance*>(pos.GetOwner()) : nullptr);
}

void CDepthIndexList::AddInstance(const CInstance* instance) {
    std::int32_t index = 0;
    if (m_scene) {
        const auto& list = m_scene->instances;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == instance; });
        index = static_cast<std::int32_t>(it - list.begin());
    }
    // Keeps the list ascending and keeps duplicates: 3 added to 1, 3, 5 gives 1, 3, 3, 5.
    m_indexes.insert(std::upper_bound(m_indexes.begin(), m_indexes.end(), index), index);
}
