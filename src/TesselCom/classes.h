#pragma once
// Helpers that the class files share: colours, linkage and the element
// fields (name and linkage) saved inline in their owner's record, and the
// class tables of each file.

#include <string>
#include <vector>

#include "TesselCom/internal.h"

namespace tesselcom {

struct ColorValue {
    BYTE rgba[4] = {0, 0, 0, 255};
};
ComPtr<ITSL_Color> NewColor();
void SaveColor(Writer& w, ITSL_Color* color);
HRESULT ReadColor(Reader& r, ColorValue* value);
void ApplyColor(ITSL_Color* color, const ColorValue& value);

struct LinkageValue {
    LONG kind = 0;
    std::u16string identifier, url;
};
ComPtr<ITSL_Linkage> NewLinkage();
HRESULT SaveLinkage(Writer& w, ITSL_Linkage* linkage);
HRESULT ReadLinkage(Reader& r, LinkageValue* value);
HRESULT ApplyLinkage(ITSL_Linkage* linkage, const LinkageValue& value);

// Copies `count` bytes (E_INVALIDARG below 0, E_POINTER for null bytes).
HRESULT CopyBytes(const BYTE* bytes, LONG count, std::vector<BYTE>* out);

// Name and linkage of an element object.
struct ElementFields {
    std::u16string name;
    ComPtr<ITSL_Linkage> linkage = NewLinkage();

    HRESULT Save(Writer& w) const {
        w.String(name);
        return SaveLinkage(w, linkage.Get());
    }
};
struct ElementValues {
    std::u16string name;
    LinkageValue linkage;
    HRESULT Read(Reader& r) {
        HRESULT hr = r.String(&name);
        return SUCCEEDED(hr) ? ReadLinkage(r, &linkage) : hr;
    }
    void Apply(ElementFields& fields) const {
        fields.name = name;
        ApplyLinkage(fields.linkage.Get(), linkage);
    }
};

// A matrix or rectangle kept inline by its owner.
HRESULT SaveMatrixInline(Writer& w, ITSL_Matrix* matrix);
HRESULT ReadDoubles(Reader& r, double* values, int count);
HRESULT SaveRectInline(Writer& w, ITSL_Rect* rect);

const ClassEntry* ValueClasses(std::size_t* count);
const ClassEntry* ContentClasses(std::size_t* count);
const ClassEntry* TimelineClasses(std::size_t* count);

}  // namespace tesselcom
