#pragma once
// A collection of library elements that owns them and numbers them.

#include <cstdint>
#include <memory>
#include <vector>

class CElement;

class CLibrary {
public:
    // Empty lists, all counters 0.
    CLibrary() = default;
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;
    // Destroys the owned elements in list order; unowned ones stay alive.
    ~CLibrary();

    // Serial counter + 1 becomes both the counter and the element's serial.
    // Returns the element.
    CElement* AssignSerial(CElement* element);
    // Appends the element to the owned list, first giving it a serial when
    // assignSerial is true. Returns the element.
    CElement* Add(std::unique_ptr<CElement> element, bool assignSerial);

    // Owned elements, in the order added.
    std::vector<std::unique_ptr<CElement>> elements;
    // Elements the library refers to without owning them.
    std::vector<CElement*> unownedElements;
    // Last number used for a default symbol name.
    std::int32_t nameCounter = 0;
    // Saved and loaded, read by nothing else.
    std::int32_t reserved = 0;
    // Last serial given to an element.
    std::int32_t serialCounter = 0;
};
