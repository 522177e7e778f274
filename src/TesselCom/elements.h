#pragma once
// The base of every element object: type, name and linkage, persistence.

#include "TesselCom/classes.h"

namespace tesselcom {

template <class Primary, class... More>
class ElementObject : public Persistent<Primary, ITSL_LinkageOwner, More...> {
public:
    using Persistent<Primary, ITSL_LinkageOwner, More...>::Persistent;

    virtual LONG Type() const = 0;

    HRESULT GetType(LONG* type) override { return OutValue(Type(), type); }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) override { return OutString(fields_.name, name); }
    HRESULT SetName(BSTR name) override {
        return ComGuard([&] {
            fields_.name = FromBstr(name);
            return S_OK;
        });
    }
    HRESULT GetLinkage(ITSL_Linkage** linkage) override { return fields_.linkage.CopyTo(linkage); }

protected:
    ElementFields fields_;
};

// The box of an object of any kind placed in a clip: its content box, or
// none for objects of other servers.
inline bool ObjectBox(IUnknown* object, Box* box) {
    ComPtr<INode> node = NodeOf(object);
    return node && node->ContentBox(box);
}

// The rectangle object's box.
inline bool RectBox(ITSL_Rect* rect, Box* box) {
    double v[4];
    if (FAILED(rect->GetRect(&v[0], &v[1], &v[2], &v[3]))) return false;
    box->empty = true;
    box->Add(v[0], v[1]);
    box->Add(v[2], v[3]);
    return true;
}

inline void SetRectFromBox(ITSL_Rect* rect, const Box& box) {
    if (box.empty) rect->SetRect(0, 0, 0, 0);
    else rect->SetRect(box.left, box.top, box.right, box.bottom);
}

}  // namespace tesselcom
