#include "Tessel/model/elements/element.h"

#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

CElement::CElement() { CSerializeContext::StampElement(this); }

CElement::~CElement() = default;

void CElement::Register() {
    CSerializeContext* context = CSerializeContext::Instance();
    CSerializeContext::StampElement(this);
    context->currentLibrary->AssignSerial(this);
}
