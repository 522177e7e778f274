/*
 * Turns the current scene into stage objects and takes them down again. An instance and its stage
 * object point at each other, while the content the object shows belongs to the element or to the
 * background's group, so clearing unlinks both sides and leaves content alone. A refresh clears
 * and rebuilds; AppendToSceneStage keeps a stage that already matches, and UpdateInstanceStage
 * swaps one instance's object after rebuilding its element's content. Background scenes get no
 * stage objects here: DrawBackgroundScenes draws their outlines straight to the canvas.
 */
#include "Tessel/editor/stage/scene_stage.h"

#include "Tessel/editor/stage/component_preview.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Points every object of the list that showed the old content at the new
// one, descending into the groups the objects show. The old content is
// already freed: it is compared, never read.
void RepointContent(CStagePos begin, CStagePos end, const CStageContent* oldContent, CStageContent* newContent,
                    std::unordered_set<const CStageContent*>& visited) {
    for (CStagePos object = begin; object.IsValid() && object != end; object = object.Next()) {
        CStageContent*& content = object.Object()->content;
        // Compared before any flag is read, since an object may still hold the freed address.
        // Content with children is entered once however many objects share it, which also ends the
        // walk if groups show each other.
        if (content == oldContent) {
            content = newContent;
        } else if (content && (content->GetFlags() & kContentHasChildren) && visited.insert(content).second) {
            RepointContent(object.GetGroupsBegin(), object.GetGroupsEnd(), oldContent, newContent, visited);
        }
    }
}

// What an instance's stage object shows: its element's outline, brought up
// to date, with the instance's matrix and colour transform.
struct InstanceLook {
    CStagePos outline;
    CAffineMatrix matrix;
    CFixedCxform cxform;
};

InstanceLook LookOf(const CInstance& instance) {
    CElement* element = instance.element;
    EnsureElementOutline(element);
    UpdateElementBounds(element);
    InstanceLook look;
    look.outline = GetElementOutline(element);
    MatrixToAffineMatrix(instance.matrix, look.matrix);
    CxformToFixedCxform(instance.cxform, look.cxform);
    return look;
}

// A new, unlinked stage object showing the instance's element content.
CStagePos NewInstanceObject(CInstance* instance) {
    const InstanceLook look = LookOf(*instance);
    CStagePos object;
    NewStageObject(object, look.outline, look.matrix, look.cxform, instance);
    object.SetPivot(instance->transformCenterX, instance->transformCenterY);
    // The instance forgets its earlier object here. A caller replacing one must still hold the old
    // position itself, and must link the new object into a layer.
    instance->stageObject = object.Get();
    return object;
}

// What comes before the stage's objects change: the tool deactivated, the
// selection emptied (notifying when asked) and the current object forgotten.
void LeaveStageObjects(CStageEditor& editor, bool notify) {
    if (CTool* tool = editor.GetCurrentTool()) tool->Deactivate();
    // An empty selection is left as it is, so this step sends no notification for it even with
    // notify set.
    if (!editor.GetSelection().IsEmpty()) {
        CStageObjectList none;
        editor.PrepareTargets(none, true, notify);
    }
    editor.SetCurrentObject(CStagePos());
}

void ShowSceneGuides(CStageEditor& editor, const CSceneBase& scene) {
    CGuideLines& guides = editor.GetGuides();
    guides.horizontal = scene.horizontalGuides;
    guides.vertical = scene.verticalGuides;
}

}  // namespace

void ClearSceneStage(bool notify) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CUpdateLock lock;
    LeaveStageObjects(editor, notify);
    CStageRoot* root = editor.GetRoot();
    // Unlinking has to come before ClearLayers: afterwards the instances would still point at
    // deleted objects, and the owners could no longer be read from the layers.
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer) {
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object)
            UnlinkInstanceStageObject(object);
        UnlinkStageLayerOwner(layer);
    }
    // The objects show content they do not own: element content and the
    // background's group.
    root->ClearLayers();
    editor.GetGuides().Clear();
}

// Adds a layer without removing what is there, so the stage must be empty: RefreshCurrentScene
// clears it first, and CreateDocumentStage starts from a new state.
void RebuildSceneStage(bool notify) {
    CStageEditor& editor = GetStageEditor();
    CMovie* movie = GetDocumentMovie();
    CSceneBase* scene = movie ? movie->currentScene : nullptr;
    if (!scene || !editor.HasState()) return;

    CStagePos layer;
    NewStageLayer(layer);
    editor.GetRoot()->AddLayer(layer);
    editor.SetCurrentLayer(layer);

    if (scene->IsMainScene()) {
        auto* main = static_cast<CScene*>(scene);
        if (main->background) {
            // Asking for a rebuild deletes the previous group, which is another reason the old
            // stage objects must be gone by now.
            CStagePos object = main->background->CreateStageObject(true);
            if (CInstance* content = main->background->GetContent()) {
                object.SetOwner(content);
                content->stageObject = object.Get();
            }
            // Added first, the background lies under the instances.
            layer.AddChild(object);
        }
    }
    for (const auto& instance : scene->instances) {
        if (!instance || !instance->element) continue;
        layer.AddChild(NewInstanceObject(instance.get()));
    }
    ShowSceneGuides(editor, *scene);
    if (notify) FireNamedSignal("ModifyCurrentScene2", 0);
}

void RefreshCurrentScene(bool notify) {
    // Held over both steps, so the emptied stage in between stays inside one update.
    CUpdateLock lock;
    ClearSceneStage(false);
    RebuildSceneStage(notify);
}

// The checks are made before the stage, the selection or the tool is touched, so a false result
// lets the caller fall back to RefreshCurrentScene. LookOf may bring outlines up to date during
// the checks.
bool AppendToSceneStage(const std::vector<CInstance*>& added, bool notify) {
    CStageEditor& editor = GetStageEditor();
    CMovie* movie = GetDocumentMovie();
    CSceneBase* scene = movie ? movie->currentScene : nullptr;
    if (!scene || !editor.HasState() || added.empty()) return false;
    // A background's object is made again from its group, which is rebuilt.
    if (scene->IsMainScene() && static_cast<CScene*>(scene)->background) return false;
    CStageRoot* root = editor.GetRoot();
    const CStagePos layer = root->GetLayersBegin();
    if (layer == root->GetLayersEnd() || layer.Next() != root->GetLayersEnd() || root->GetCurrentLayer() != layer)
        return false;
    const CStageLayer fresh;
    if (layer.GetLayerMode() != fresh.mode || layer.GetLayerOwner() != fresh.owner) return false;
    // The instances a rebuild shows: those before the added ones must have
    // the layer's objects, in order, each as a rebuild would make it again.
    std::vector<CInstance*> shown;
    shown.reserve(scene->instances.size());
    for (const auto& instance : scene->instances)
        if (instance && instance->element) shown.push_back(instance.get());
    // The size test guards the iterator arithmetic. With five shown and two added, the comparison
    // covers shown[3] and shown[4].
    if (shown.size() < added.size() || !std::equal(added.begin(), added.end(), shown.end() - added.size()))
        return false;
    CStagePos object = layer.GetChildrenBegin();
    const CStagePos end = layer.GetChildrenEnd();
    // With five shown and two added this visits shown[0] to shown[2]. When all shown instances are
    // new it does not run, and the layer has to be empty to pass the test after it.
    for (std::size_t i = 0; i + added.size() < shown.size(); ++i, object = object.Next()) {
        if (object == end || !object.IsValid()) return false;
        CInstance* instance = shown[i];
        const InstanceLook look = LookOf(*instance);
        const CStageObject& kept = *object.Object();
        // The link must hold both ways, and content is compared by address, so an object left with
        // replaced content fails.
        if (instance->stageObject != object.Get() || kept.owner != instance ||
            kept.content != (look.outline.IsValid() ? look.outline.Content() : nullptr) ||
            !(kept.matrix == look.matrix) || !(kept.cxform == look.cxform) ||
            kept.pivotX != instance->transformCenterX || kept.pivotY != instance->transformCenterY)
            return false;
    }
    if (object != end) return false;

    // ClearSceneStage's steps but for the objects, then RebuildSceneStage's
    // with the layer kept.
    CUpdateLock lock;
    LeaveStageObjects(editor, false);
    editor.GetGuides().Clear();
    editor.ReenterCurrentLayer();
    for (CInstance* instance : added) layer.AddChild(NewInstanceObject(instance));
    ShowSceneGuides(editor, *scene);
    if (notify) FireNamedSignal("ModifyCurrentScene2", 0);
    return true;
}

void UpdateInstanceStage(CInstance* instance) {
    if (!instance || !instance->element) return;
    RefreshComponentPreview(instance);
    CElement* element = instance->element;
    CStageContent* oldContent = GetElementOutline(element).IsValid() ? GetElementOutline(element).Content() : nullptr;
    // The address was saved first because freeing loses it; the rest of the function only compares
    // it. The content is rebuilt even when there is no stage state to update.
    FreeElementOutline(element);
    BuildElementOutline(nullptr, element);
    UpdateElementBounds(element);

    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CStageRoot* root = editor.GetRoot();
    CStagePos newContent = GetElementOutline(element);
    for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer) {
        for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd();) {
            // Read before the replacement goes in after the old object. Read afterwards, it would
            // be the replacement, which has the same owner and would be replaced again without
            // end.
            CStagePos next = object.Next();
            if (object.GetOwner() == instance) {
                const CStagePos old = object;
                CStagePos replacement = NewInstanceObject(instance);
                CStagePos::InsertNodeAfter(replacement, old);
                old.UnlinkNode();
                // The selection is moved to the replacement before the old object is deleted, so
                // it does not keep a dead position.
                editor.ReplaceSelected(old, replacement);
                CStagePos doomed = old;
                doomed.DeleteObject(true);
            }
            object = next;
        }
    }
    // Other objects that showed the freed content follow the new: on the
    // stage and inside the groups of other elements' contents.
    if (oldContent) {
        // Stays null when the build gave no outline, so that other users lose the content instead
        // of keeping a freed address.
        CStageContent* replacement = newContent.IsValid() ? newContent.Content() : nullptr;
        std::unordered_set<const CStageContent*> visited;
        if (replacement) visited.insert(replacement);
        for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer)
            RepointContent(layer.GetChildrenBegin(), layer.GetChildrenEnd(), oldContent, replacement, visited);
        if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) {
            // Reaches the groups of library elements that the current scene does not show, which
            // the walk over the layers cannot find.
            for (const auto& [other, count] : symbols->GetCounts()) {
                const CStagePos content = GetElementOutline(other);
                if (!content.IsValid() || other == element) continue;
                CStageContent* group = content.Content();
                // The address test stands first, because the freed content must not be read for
                // its flags.
                if (group == oldContent || !(group->GetFlags() & kContentHasChildren) || !visited.insert(group).second)
                    continue;
                RepointContent(content.GetGroupsBegin(), content.GetGroupsEnd(), oldContent, replacement, visited);
            }
        }
    }
    editor.RepaintAll();
}

void CreateDocumentStage() {
    // The state comes first: without one RebuildSceneStage returns at once.
    GetStageEditor().CreateState();
    if (CTesselDoc* doc = GetDocument()) doc->SetCommandManager(&GetStageEditor().GetCommandManager());
    RebuildSceneStage(false);
}

void ClearStageSelection() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    CStageObjectList none;
    editor.PrepareTargets(none, true, true);
}

void ReleaseDocumentStage() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // This notifies while the stage is still whole; the clearing after it is done without
    // notifying.
    ClearStageSelection();
    // Instances forget their stage objects before these go.
    ClearSceneStage(false);
    if (CTesselDoc* doc = GetDocument()) doc->SetCommandManager(nullptr);
    editor.DestroyState();
}

// ------------------------------------------------------------ background

void CSceneBackground::Rebuild() {
    CInstance* content = GetContent();
    CElement* element = content ? content->element : nullptr;
    EnsureElementOutline(element);
    if (stageObject) {
        CStagePos old(stageObject);
        old.DeleteShape(true, false);
        stageObject = nullptr;
    }
    CStagePos outline = GetElementOutline(element);
    CTwipsRect bounds;
    if (outline.IsValid() && outline.Content()) outline.GetBounds(bounds);

    CMovie* movie = GetDocumentMovie();
    CAffineMatrix matrix;
    MatrixToAffineMatrix(ComputeMatrix(movie ? movie->width : 400, movie ? movie->height : 300), matrix);
    CFixedCxform cxform;
    CxformToFixedCxform(GetCxform(), cxform);

    CStagePos group;
    NewBackgroundGroupObject(group);
    if (outline.IsValid()) {
        CStagePos child;
        NewStageObject(child, outline, matrix, cxform, nullptr);
        group.AddToGroup(child);
    }
    stageObject = group.Get();
    // The outline's own bounds are only a test. The group gets bounds computed from its placed
    // child; for an outline of no width or no height this step is left out.
    if (bounds.Width() != 0 && bounds.Height() != 0) {
        CTwipsRect shown;
        group.ComputeBounds(shown);
        group.SetBounds(shown);
    }
}

CStagePos CSceneBackground::CreateStageObject(bool rebuild) {
    if (rebuild || !stageObject) Rebuild();
    CStagePos object;
    // The default matrix and colour transform suffice, since the child inside the group already
    // carries the background's.
    NewStageObject(object, CStagePos(stageObject), CAffineMatrix(), CFixedCxform(), nullptr);
    return object;
}

void DrawBackgroundScenes(CRasterCanvas& canvas, bool maskDisplay, bool overScene) {
    if (!maskDisplay) return;
    CMovie* movie = GetDocumentMovie();
    CSceneBase* current = movie ? movie->currentScene : nullptr;
    if (!current || !current->IsMainScene()) return;
    const auto& scene = static_cast<const CScene&>(*current);
    const CAffineMatrix view = canvas.GetMatrix();
    const CFixedCxform plain = canvas.GetColorTransform();
    // Without the empty entry the scene's own objects come last.
    bool over = false;
    for (const CBkScene* used : scene.usedBkScenes) {
        if (!used) {
            over = true;
            continue;
        }
        // For the list A, empty, B, over is false at A and true at B: the pass with overScene
        // false draws A, the other draws B.
        if (over != overScene) continue;
        for (const auto& instance : used->instances) {
            if (!instance || !instance->visible || !instance->element) continue;
            EnsureElementOutline(instance->element);
            const CStagePos outline = GetElementOutline(instance->element);
            if (!outline.Get()) continue;
            CAffineMatrix own, placed;
            MatrixToAffineMatrix(instance->matrix, own);
            // Combines the instance's own matrix with the view the canvas had on entry, so
            // instances do not build on one another.
            own.Concat(placed, view);
            canvas.SetMatrix(placed);
            CCxform cxform = instance->cxform;
            // Works on a copy: an instance with multiplier 0.5 is drawn at 0.15 and keeps 0.5.
            cxform.alphaMul *= 0.3f;
            CFixedCxform fixed;
            CxformToFixedCxform(cxform, fixed);
            canvas.SetColorTransform(fixed);
            RenderObjectTree(outline, canvas);
        }
    }
    canvas.SetMatrix(view);
    canvas.SetColorTransform(plain);
}
