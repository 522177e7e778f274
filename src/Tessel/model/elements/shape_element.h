#pragma once
// Shape elements (kind 0x201): fill styles, line styles and shape records in
// drawing order; and morph shape elements (kind 0x204): a start and an end
// shape for shape tweens, also read from DefineMorphShape and
// DefineMorphShape2 tag bodies.
//
// Shape record (after the element base): uint32 fill style count and the
// fill styles; uint32 line style count and the line styles; uint32 record
// count, then per record its uint32 kind and the record; bool isMorphPart.
// An unknown record kind ends the record list; the bool follows it.
// Morph shape record: the element base, then the complete start shape and
// the complete end shape.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/shape_record.h"

class CShapeElement : public CElement {
public:
    CShapeElement();
    ~CShapeElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // Appends clones of every style and record to the target's tables.
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;
    // The images of the bitmap fills, of the tables and of the style change
    // records' new styles, each once.
    void CollectUsedElements(std::vector<CElement*>& list) const override;

    // The SWF shape tag version the shape needs: 3 for a morph part or any
    // style with transparency, else 2 when a record carries new styles,
    // else 1.
    int GetDefineShapeVersion() const;
    void ClearFillStyles();
    // All styles and records.
    void Clear();
    // Appends a record, now owned by the shape.
    void AddRecord(std::unique_ptr<CShapeRecord> record);

    // A style change record's fill index n refers to entry n - 1.
    std::vector<std::unique_ptr<CFillStyle>> fillStyles;
    std::vector<std::unique_ptr<CLineStyle>> lineStyles;
    std::vector<std::unique_ptr<CShapeRecord>> records;
    bool isMorphPart = false;
};

class CMorphShapeElement : public CElement {
public:
    CMorphShapeElement();
    ~CMorphShapeElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // Copies both shapes into the target's (replacing what they held).
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;
    // The images of the start shape's bitmap fills, each once.
    void CollectUsedElements(std::vector<CElement*>& list) const override;

    // Reads the DefineMorphShape (morphVersion 1) or DefineMorphShape2
    // (morphVersion 2) body after the character id from the raw data into
    // the two shapes. Reads past the data's end give zeros, so damaged data
    // ends in empty or short shapes, never outside the data.
    void ReadSwf();
    // Writes, into the raw data, the current character id of the start
    // shape's image at every bitmap fill's id, walking the same layout as
    // ReadSwf. Nothing when the shape uses no image.
    void PatchBitmapIds();

    // 1: read from DefineMorphShape, 2: DefineMorphShape2, 0: new. Not saved.
    std::uint8_t morphVersion = 0;
    std::unique_ptr<CShapeElement> startShape;
    std::unique_ptr<CShapeElement> endShape;

private:
    void ReadFillPair(std::unique_ptr<CFillStyle>& start, std::unique_ptr<CFillStyle>& end);
    void ReadEdges(CShapeElement& shape);
};
