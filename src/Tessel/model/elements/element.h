#pragma once
// Library elements: the base of every symbol of a document's library, and the
// element id that tells elements apart within the running process.

#include <cstdint>

// Identity of an element: process id, document stamp, serial.
class CElementId {
public:
    CElementId() = default;
    CElementId(std::int32_t processId, std::int32_t stamp, std::int32_t serial)
        : processId(processId), stamp(stamp), serial(serial) {}
    CElementId(const CElementId&) = default;
    CElementId& operator=(const CElementId&) = default;
    virtual ~CElementId() = default;

    // True when all three parts are equal.
    bool operator==(const CElementId& other) const {
        return processId == other.processId && stamp == other.stamp && serial == other.serial;
    }

    std::int32_t processId = 0;
    std::int32_t stamp = 0;
    // Given when the element enters a library; 0 until then.
    std::int32_t serial = 0;
};

// Base of every library element.
class CElement {
public:
    // Stamps the element id with the process id and the current document
    // stamp (serial 0).
    CElement();
    CElement(const CElement&) = delete;
    CElement& operator=(const CElement&) = delete;
    virtual ~CElement();

    // Stamps the id afresh, then gives it the next serial of the
    // serialization context's current library. For inserted and imported
    // elements.
    void Register();

    // The kind: 0x101 image, 0x102 sound, 0x103 font, 0x104 action,
    // 0x105 video, 0x201 shape, 0x202 text, 0x203 button, 0x204 morph shape,
    // 0x600 and 0x601 movie clip, 0x700 component; set by the kind's
    // constructor.
    std::int32_t typeCode = 0;
    // Not saved with the element's record.
    CElementId elementId;
};
