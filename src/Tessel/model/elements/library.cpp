#include "Tessel/model/elements/library.h"

#include "Tessel/model/elements/element.h"

CLibrary::~CLibrary() {
    for (auto& element : elements) element.reset();
    elements.clear();
    unownedElements.clear();
}

CElement* CLibrary::AssignSerial(CElement* element) {
    ++serialCounter;
    element->elementId.serial = serialCounter;
    return element;
}

CElement* CLibrary::Add(std::unique_ptr<CElement> element, bool assignSerial) {
    CElement* added = element.get();
    if (assignSerial) AssignSerial(added);
    elements.push_back(std::move(element));
    return added;
}
