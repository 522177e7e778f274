// Feeds arbitrary bytes to the readers of the clipboard blocks. Byte 0 picks
// the reader (scene, instances, effect, sound, bare element block); the rest
// is the block. Checks: no access outside the input (sanitizers); a failed
// read leaves nothing allocated and nothing returned; a scene or instances
// that were read save again; elements that were read, written to a block
// again, read back whole from it: as many, of the same kinds, to the
// block's last byte.
// Built with TESSEL_FUZZ_STAGE, the elements are read as the program reads
// them, with the stage's hooks (every text a rich text, with its lines).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/document/clipboard_blocks.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "support/fuzz_folder.h"
#ifdef TESSEL_FUZZ_STAGE
#include "Tessel/editor/stage/element_outline.h"
#endif

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// The font lookup's library keeps its configuration until the process ends;
// the leak checker is told not to count it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& folder = fuzz_support::WorkFolder("fuzz-blocks");
    SetRegistryFile(folder / "registry.reg");
    GetAppProfile().SetPath(folder / "profile.ini");
    CoInitialize(nullptr);
    RegisterTesselComClasses();
    CSerializeContext::Instance()->majorVersion = 2;
    CSerializeContext::Instance()->minorVersion = 60;
#ifdef TESSEL_FUZZ_STAGE
    InstallDocumentStageHooks();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const ClipboardBlock block(data + 1, data + size);
    switch (data[0] % 5) {
    case 0: {
        std::unique_ptr<CSceneBase> scene;
        PastedElementList pasted;
        if (SUCCEEDED(ReadSceneBlock(block, scene, pasted))) {
            Check(scene != nullptr);
            ClipboardBlock again;
            SaveSceneToBlock(*scene, again);
            scene.reset();
            ClearPastedElements(pasted);
        } else {
            Check(scene == nullptr && pasted.empty());
        }
        break;
    }
    case 1: {
        std::vector<std::unique_ptr<CInstance>> instances;
        PastedElementList pasted;
        if (SUCCEEDED(ReadInstancesBlock(block, 20, 20, instances, pasted))) {
            std::vector<CInstance*> raw;
            for (auto& instance : instances) raw.push_back(instance.get());
            ClipboardBlock again;
            CopyInstancesToBlock(raw, again);
            instances.clear();
            ClearPastedElements(pasted);
        } else {
            Check(instances.empty() && pasted.empty());
        }
        break;
    }
    case 2: {
        std::unique_ptr<CEffectInstance> effect;
        ReadEffectBlock(block, effect);
        break;
    }
    case 3: {
        std::unique_ptr<CSceneSound> sound;
        PastedElement element;
        if (SUCCEEDED(ReadSoundBlock(block, sound, element))) {
            sound.reset();
            if (element.owned) delete element.element;
        }
        break;
    }
    default: {
        CByteReader reader;
        reader.SetData(block.size(), block.data());
        PastedElementList pasted;
        if (!ReadElementsFromClipboard(reader, pasted)) {
            Check(pasted.empty());
            break;
        }
        std::vector<CElement*> list;
        for (const PastedElement& element : pasted) list.push_back(element.element);
        CByteWriter writer;
        WriteElementsForClipboard(list, writer);
        std::vector<std::uint8_t> bytes(writer.GetSize());
        writer.Flatten(bytes.data());
        CByteReader again;
        again.SetData(bytes.size(), bytes.data());
        PastedElementList reread;
        Check(ReadElementsFromClipboard(again, reread));
        Check(again.GetRemaining() == 0);
        // The kinds, fonts aside: reading adds the fonts its texts name.
        std::multiset<int> written, read;
        for (const CElement* element : list)
            if (element->typeCode != ElementType::kFont) written.insert(int(element->typeCode));
        for (const PastedElement& element : reread)
            if (element.element->typeCode != ElementType::kFont) read.insert(int(element.element->typeCode));
        Check(read == written);
        ClearPastedElements(reread);
        ClearPastedElements(pasted);
        break;
    }
    }
    return 0;
}
