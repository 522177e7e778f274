#pragma once
// Reading a component's clip from the storage of its library file; the
// element's LoadFromLibraryFile opens the file and hands its root here.

#include <memory>
#include <vector>

#include "platform/storage/storage.h"

class CComponentElement;
class CElement;

// Gives the component the clip stored in the storage (its timeline
// replaces the component's) and the transform kept in "Trans"; the
// elements the conversion made go to the list. A failure is returned and
// leaves the component and the list as they were.
HRESULT ReadComponentLibraryStorage(CComponentElement& component, IStorage* storage,
                                    std::vector<std::unique_ptr<CElement>>& elements);
