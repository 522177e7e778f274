#pragma once
// Element blocks: a set of library elements written so that a reader finds
// every element an element uses before it, with the ids that let a paste
// reuse the document's own images and sounds.
//
// Block: u16 element count, then per element its id (u32 process id, u32
// stamp, u32 serial), its u16 type code and its record. Each element's
// character id is its 1-based position in the block, by which the records
// after it refer to it.

#include <vector>

#include "Tessel/model/elements/library.h"

class CByteReader;
class CByteWriter;
class CElement;

// Reorders the list so that every element comes after the elements it uses:
// walking from the front, each used element that stands before the visited
// one is moved to the end; the whole list is then reversed. A list whose
// elements use each other in a circle keeps the order reached after a
// bounded number of moves.
void OrderElementsByDependency(std::vector<CElement*>& list);

// Orders the list and writes the block; gives every element its position as
// character id.
void WriteElementsForClipboard(std::vector<CElement*>& list, CByteWriter& writer);

// One element read from a block: created by the read (owned) or the
// document's own element reused in its place (not owned).
struct PastedElement {
    CElement* element = nullptr;
    bool owned = false;
};
using PastedElementList = std::vector<PastedElement>;

// Reads a block. Images and sounds whose id the document's symbol library
// holds are replaced by the document's elements; fonts come last. False
// (with nothing left allocated and the list empty) for a short or broken
// block or a type code that cannot be made.
bool ReadElementsFromClipboard(CByteReader& reader, PastedElementList& list);
// Deletes the owned elements and empties the list.
void ClearPastedElements(PastedElementList& list);
// A library that lends elements for reading records that refer to them: it
// finds them by character id like its own elements and never deletes them.
// Elements that a constructor adds to the library while it is the context's
// library (a text's default font) are the library's own.
class CLendingLibrary : public CLibrary {
public:
    ~CLendingLibrary() override;
    void Lend(CElement* element);
    // Gives up the elements that were added but not lent.
    std::vector<CElement*> TakeOwnElements();

private:
    std::vector<CElement*> m_lent;
};

// Lends the pasted elements to the library, keeping their serials.
void AddPastedElementsToLibrary(PastedElementList& list, CLendingLibrary* library);
