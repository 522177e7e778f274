/*
 * Checks the small value objects that the rest of the library is driven with: named parameter
 * sets, matrices, colour transforms, rectangles, template parameters, data blocks and file
 * streams. Most tests create an object, write through one method and read back through another,
 * then try arguments just outside the accepted range. Names and GetLong read parameter sets for
 * the tests that compare contents before and after a copy or a refusal. Matrix products are also
 * compared with CMatrix::Concat from the core library, so the two implementations must keep the
 * same order of operands and terms.
 */
#include <cmath>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

#include "Tessel/core/values/matrix.h"
#include "TesselCom/support.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class Values : public TesselComTest {};

// Collects the names in the order the enumerator yields them. Callers compare the whole vector, so
// a leftover entry, a duplicate or a changed order fails.
std::vector<std::string> Names(ITSL_Parameters* parameters) {
    std::vector<std::string> names;
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(parameters->GetEnumerator(unknown.Receive()), S_OK);
    ComPtr<IEnumVARIANT> items;
    EXPECT_EQ(unknown.As(&items), S_OK);
    CComVariant item;
    while (items->Next(1, item.Receive(), nullptr) == S_OK) {
        ComPtr<ITSL_Parameter> parameter;
        // IDispatch derives from IUnknown, so reading the union through punkVal works for an item
        // of either kind.
        EXPECT_EQ(item.punkVal->QueryInterface(ITSL_Parameter::iid, parameter.ReceiveVoid()), S_OK);
        CComBSTR name;
        parameter->GetName(name.Receive());
        names.push_back(name.ToAnsi());
    }
    return names;
}

// Checks the type tag as well as the result, because lVal means something only when the variant
// holds a VT_I4. The checks do not stop the test.
LONG GetLong(ITSL_Parameters* parameters, const char* name) {
    CComVariant value;
    EXPECT_EQ(parameters->GetValue(CComBSTR(name).Get(), value.Receive()), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    return value.lVal;
}

TEST_F(Values, ParametersStoreReplaceAndRemoveNamedValues) {
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    EXPECT_TRUE(Names(parameters.Get()).empty());
    CComVariant missing;
    // A missing name is an error, and the caller's variant stays empty.
    EXPECT_EQ(parameters->GetValue(CComBSTR("Interval").Get(), missing.Receive()), E_INVALIDARG);
    EXPECT_EQ(missing.vt, VT_EMPTY);

    EXPECT_EQ(parameters->SetValue(CComBSTR("Interval").Get(), CComVariant(LONG{2})), S_OK);
    EXPECT_EQ(parameters->SetValue(CComBSTR("Order").Get(), CComVariant(LONG{5})), S_OK);
    // Setting an existing name replaces its value, 2 by 3, and adds no second entry, as the list
    // of names below shows.
    EXPECT_EQ(parameters->SetValue(CComBSTR("Interval").Get(), CComVariant(LONG{3})), S_OK);
    EXPECT_EQ(GetLong(parameters.Get(), "Interval"), 3);
    EXPECT_EQ(Names(parameters.Get()), (std::vector<std::string>{"Interval", "Order"}));

    // Object values come back as the same object.
    auto path = Create<ITSL_Path>(CLSID_TSL_Path);
    // The cast picks the variant constructor for dispatch pointers, so the value is stored as
    // VT_DISPATCH, which is checked below.
    EXPECT_EQ(parameters->SetValue(CComBSTR("Path").Get(), CComVariant(static_cast<IDispatch*>(path.Get()))), S_OK);
    CComVariant value;
    ASSERT_EQ(parameters->GetValue(CComBSTR("Path").Get(), value.Receive()), S_OK);
    ASSERT_EQ(value.vt, VT_DISPATCH);
    ComPtr<ITSL_Path> back;
    ASSERT_EQ(value.pdispVal->QueryInterface(ITSL_Path::iid, back.ReceiveVoid()), S_OK);
    EXPECT_EQ(back.Get(), path.Get());

    EXPECT_EQ(parameters->Remove(CComBSTR("Order").Get()), S_OK);
    // Removing a name that is not there succeeds, unlike reading one.
    EXPECT_EQ(parameters->Remove(CComBSTR("Absent").Get()), S_OK);
    EXPECT_EQ(Names(parameters.Get()), (std::vector<std::string>{"Interval", "Path"}));
}

TEST_F(Values, CopyFromReplacesTheTargetsContents) {
    auto source = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    auto target = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    source->SetValue(CComBSTR("A").Get(), CComVariant(LONG{1}));
    source->SetValue(CComBSTR("B").Get(), CComVariant(LONG{2}));
    // B exists on both sides and must change from 20 to 2; Stale exists in the target alone and
    // must disappear. A copy that merged the sets would leave it behind.
    target->SetValue(CComBSTR("B").Get(), CComVariant(LONG{20}));
    target->SetValue(CComBSTR("Stale").Get(), CComVariant(LONG{30}));

    ASSERT_EQ(target->CopyFrom(source.Get()), S_OK);
    EXPECT_EQ(Names(target.Get()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(GetLong(target.Get(), "B"), 2);
    // The copy is independent of the source afterwards.
    source->SetValue(CComBSTR("A").Get(), CComVariant(LONG{100}));
    EXPECT_EQ(GetLong(target.Get(), "A"), 1);

    // Object values are shared, not cloned.
    auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    // Contrast with the numbers above: a later change to this matrix would be seen through both
    // sets.
    source->SetValue(CComBSTR("M").Get(), CComVariant(static_cast<IDispatch*>(matrix.Get())));
    ASSERT_EQ(target->CopyFrom(source.Get()), S_OK);
    CComVariant shared;
    ASSERT_EQ(target->GetValue(CComBSTR("M").Get(), shared.Receive()), S_OK);
    ComPtr<ITSL_Matrix> same;
    shared.pdispVal->QueryInterface(ITSL_Matrix::iid, same.ReceiveVoid());
    EXPECT_EQ(same.Get(), matrix.Get());
    // Brings both sets back to A and B, with A at 1 again, so the next check starts from known
    // contents.
    source->Remove(CComBSTR("M").Get());
    target->Remove(CComBSTR("M").Get());
    source->SetValue(CComBSTR("A").Get(), CComVariant(LONG{1}));
    target->CopyFrom(source.Get());

    // Clearing the target before reading the source would lose everything when both are the same
    // set, so the names are checked after the call.
    EXPECT_EQ(target->CopyFrom(target.Get()), S_OK);
    EXPECT_EQ(Names(target.Get()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(target->CopyFrom(nullptr), E_POINTER);
}

// Covers three ways to close a loop: a set put into itself, a set put into one it already holds,
// and a loop that arises from a copy. Each attempt is refused with E_INVALIDARG.
TEST_F(Values, ParameterSetsNeverHoldThemselves) {
    auto outer = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    auto inner = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    EXPECT_EQ(outer->SetValue(CComBSTR("Self").Get(), CComVariant(static_cast<IDispatch*>(outer.Get()))),
              E_INVALIDARG);
    ASSERT_EQ(outer->SetValue(CComBSTR("Inner").Get(), CComVariant(static_cast<IDispatch*>(inner.Get()))), S_OK);
    EXPECT_EQ(inner->SetValue(CComBSTR("Outer").Get(), CComVariant(static_cast<IDispatch*>(outer.Get()))),
              E_INVALIDARG);
    // Copying a set that holds the target into the target is refused and
    // leaves the target as it was.
    auto holder = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    // Allowed, since outer does not hold holder. Copying holder into outer would however make
    // outer a member of itself.
    holder->SetValue(CComBSTR("Outer").Get(), CComVariant(static_cast<IDispatch*>(outer.Get())));
    EXPECT_EQ(outer->CopyFrom(holder.Get()), E_INVALIDARG);
    // Inner is still there, so the refusal left nothing half done: neither cleared nor partly
    // copied.
    EXPECT_EQ(Names(outer.Get()), (std::vector<std::string>{"Inner"}));
}

// The six terms by row and column.
TEST_F(Values, MatrixElementsByRowAndColumn) {
    auto m = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    double a, b, c, d, tx, ty;
    // A new matrix is the identity, with a and d at 1 and the other terms at 0.
    ASSERT_EQ(m->GetElements(&a, &b, &c, &d, &tx, &ty), S_OK);
    EXPECT_EQ(std::vector<double>({a, b, c, d, tx, ty}), std::vector<double>({1, 0, 0, 1, 0, 0}));

    // The index follows (row - 1) * 2 + (column - 1). Row 3, column 1 gives 2 * 2 + 0 = 4, which
    // is tx.
    struct Case {
        LONG row, column;
        int term;  // index into a, b, c, d, tx, ty
    } cases[] = {{1, 1, 0}, {1, 2, 1}, {2, 1, 2}, {2, 2, 3}, {3, 1, 4}, {3, 2, 5}};
    for (const Case& k : cases) {
        // Back to the identity for each case, so that a 7.5 left by the previous case cannot pass
        // for this one.
        ASSERT_EQ(m->SetElements(1, 0, 0, 1, 0, 0), S_OK);
        ASSERT_EQ(m->SetElement(k.row, k.column, 7.5), S_OK);
        double terms[6];
        m->GetElements(&terms[0], &terms[1], &terms[2], &terms[3], &terms[4], &terms[5]);
        EXPECT_EQ(terms[k.term], 7.5) << k.row << "," << k.column;
        double value = 0;
        EXPECT_EQ(m->GetElement(k.row, k.column, &value), S_OK);
        EXPECT_EQ(value, 7.5);
    }
    // One step outside on each side: rows 0 and 4, columns 3 and 0. The first entry spells out
    // std::pair so that the list's type can be deduced.
    for (auto [row, column] : {std::pair{0, 1}, {4, 1}, {1, 3}, {1, 0}}) {
        double value;
        EXPECT_EQ(m->GetElement(row, column, &value), E_INVALIDARG);
        EXPECT_EQ(m->SetElement(row, column, 1), E_INVALIDARG);
    }
    // Translation pointers may be null.
    EXPECT_EQ(m->GetElements(&a, &b, &c, &d, nullptr, nullptr), S_OK);
}

TEST_F(Values, MatrixTransformCloneAndAssign) {
    auto m = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    m->SetElements(2, 0.5, -1, 3, 100, -40);
    double x = 10, y = 20;
    ASSERT_EQ(m->TransformPoint(&x, &y), S_OK);
    // x becomes a * x + c * y + tx = 20 - 20 + 100 = 100, and y becomes b * x + d * y + ty = 5 +
    // 60 - 40 = 25. Swapping b and c would change both results.
    EXPECT_DOUBLE_EQ(x, 2 * 10 + -1 * 20 + 100);
    EXPECT_DOUBLE_EQ(y, 0.5 * 10 + 3 * 20 - 40);

    ComPtr<ITSL_Matrix> clone;
    ASSERT_EQ(m->Clone(clone.Receive()), S_OK);
    EXPECT_NE(clone.Get(), m.Get());
    // Clears tx in the clone; the original must keep its 100.
    clone->SetElement(3, 1, 0);
    double tx = 0;
    m->GetElement(3, 1, &tx);
    EXPECT_EQ(tx, 100);

    auto target = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    // Copies the six terms into an existing object, where Clone makes a new one.
    ASSERT_EQ(target->Assign(m.Get()), S_OK);
    double t[6];
    target->GetElements(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    EXPECT_EQ(std::vector<double>(t, t + 6), std::vector<double>({2, 0.5, -1, 3, 100, -40}));
    EXPECT_EQ(target->Assign(nullptr), E_POINTER);
}

// Multiply is this transform followed by the other, as CMatrix::Concat.
TEST_F(Values, MultiplyAgreesWithTheDocumentMatrixConcat) {
    // A fixed seed repeats the same cases from run to run, so a failure can be reproduced.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> term(-3.0f, 3.0f);
    std::uniform_int_distribution<int> shift(-20000, 20000);
    for (int i = 0; i < 200; ++i) {
        CMatrix p, q;
        p.scaleX = term(random), p.rotateSkew0 = term(random), p.rotateSkew1 = term(random), p.scaleY = term(random);
        q.scaleX = term(random), q.rotateSkew0 = term(random), q.rotateSkew1 = term(random), q.scaleY = term(random);
        p.translateX = shift(random), p.translateY = shift(random);
        q.translateX = shift(random), q.translateY = shift(random);
        CMatrix expected;
        p.Concat(expected, q);

        auto a = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
        auto b = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
        // The order matters: rotateSkew0 goes in as b and rotateSkew1 as c. Exchanging them would
        // transpose the linear part.
        a->SetElements(p.scaleX, p.rotateSkew0, p.rotateSkew1, p.scaleY, p.translateX, p.translateY);
        b->SetElements(q.scaleX, q.rotateSkew0, q.rotateSkew1, q.scaleY, q.translateX, q.translateY);
        ComPtr<ITSL_Matrix> product;
        ASSERT_EQ(a->Multiply(b.Get(), product.Receive()), S_OK);
        ASSERT_TRUE(product);
        EXPECT_NE(product.Get(), a.Get());
        double r[6];
        product->GetElements(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
        // Terms of up to 3 in size give sums of up to 3 * 3 + 3 * 3 = 18, so the comparison leaves
        // a little room for rounding.
        EXPECT_NEAR(r[0], expected.scaleX, 1e-5);
        EXPECT_NEAR(r[1], expected.rotateSkew0, 1e-5);
        EXPECT_NEAR(r[2], expected.rotateSkew1, 1e-5);
        EXPECT_NEAR(r[3], expected.scaleY, 1e-5);
        // The document keeps whole twips, truncated.
        EXPECT_EQ(static_cast<std::int32_t>(std::trunc(r[4])), expected.translateX);
        // Truncation goes towards zero: -12.7 becomes -12, where rounding down would give -13.
        EXPECT_EQ(static_cast<std::int32_t>(std::trunc(r[5])), expected.translateY);

        // Mapping through the product maps through a, then b.
        double x = shift(random), y = shift(random), x2 = x, y2 = y;
        product->TransformPoint(&x, &y);
        // The order is a, then b. Matrix products do not commute in general, so a reversed
        // Multiply would fail here.
        a->TransformPoint(&x2, &y2);
        b->TransformPoint(&x2, &y2);
        // The tolerance grows with the result, since coordinates can reach hundreds of thousands;
        // the added 1 keeps some allowance near zero.
        EXPECT_NEAR(x, x2, 1e-6 * (1 + std::abs(x)));
        EXPECT_NEAR(y, y2, 1e-6 * (1 + std::abs(y)));
    }
    auto a = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    ComPtr<ITSL_Matrix> none;
    EXPECT_EQ(a->Multiply(nullptr, none.Receive()), E_POINTER);
    EXPECT_EQ(a->Multiply(a.Get(), nullptr), E_POINTER);
}

TEST_F(Values, ColorTransformRowsAndColumns) {
    auto cx = Create<ITSL_ColorTransform>(CLSID_TSL_ColorTransform);
    double e[8];
    ASSERT_EQ(cx->GetElements(&e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]), S_OK);
    // The values run row by row as multiplier and offset, so a new transform with 1 and 0 in each
    // row leaves colours unchanged.
    EXPECT_EQ(std::vector<double>(e, e + 8), std::vector<double>({1, 0, 1, 0, 1, 0, 1, 0}));
    // Row 4, column 1: the alpha multiplier, seventh of the eight values.
    ASSERT_EQ(cx->SetElement(4, 1, 0.25), S_OK);
    // Row 1, column 2 is the first row's offset: (1 - 1) * 2 + (2 - 1) = 1, hence e[1] below.
    ASSERT_EQ(cx->SetElement(1, 2, -30), S_OK);
    cx->GetElements(&e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]);
    EXPECT_EQ(e[6], 0.25);
    EXPECT_EQ(e[1], -30);
    ASSERT_EQ(cx->SetElements(0.5, 10, 0.6, 20, 0.7, 30, 0.8, 40), S_OK);
    double value = 0;
    // Row 3, column 2 is element (3 - 1) * 2 + 1 = 5, counted from zero, which was set to 30.
    EXPECT_EQ(cx->GetElement(3, 2, &value), S_OK);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(cx->SetElement(5, 1, 1), E_INVALIDARG);
    EXPECT_EQ(cx->SetElement(1, 3, 1), E_INVALIDARG);
    // Null outputs are skipped, so a caller can ask for the alpha multiplier alone.
    EXPECT_EQ(cx->GetElements(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value, nullptr), S_OK);
    EXPECT_EQ(value, 0.8);
}

TEST_F(Values, RectSidesWidthAndHeight) {
    auto rect = Create<ITSL_Rect>(CLSID_TSL_Rect);
    ASSERT_EQ(rect->SetRect(-20, 40, 180, 100), S_OK);
    double w = 0, h = 0, l, t, r, b;
    rect->GetWidth(&w);
    rect->GetHeight(&h);
    // Width is right minus left, 180 - (-20) = 200, and height is bottom minus top, 100 - 40 = 60.
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 60);
    // Moves one side and leaves the other three, so the rectangle gets wider and does not shift.
    rect->SetRight(300);
    ASSERT_EQ(rect->GetRect(&l, &t, &r, &b), S_OK);
    EXPECT_EQ(std::vector<double>({l, t, r, b}), std::vector<double>({-20, 40, 300, 100}));
    // Unlike the GetElements methods, a rectangle insists on having its four pointers.
    EXPECT_EQ(rect->GetRect(&l, nullptr, &r, &b), E_POINTER);
}

TEST_F(Values, TemplateParametersKindAndDataBlockCopy) {
    auto templateParameters = Create<ITSL_TemplateParameters>(CLSID_TSL_TemplateParameters);
    LONG kind = -1;
    EXPECT_EQ(templateParameters->GetKind(&kind), S_OK);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(templateParameters->SetKind(1), S_OK);
    EXPECT_EQ(templateParameters->SetKind(2), E_INVALIDARG);
    // Reads the kind after the refused 2, so the 1 set before must have survived.
    templateParameters->GetKind(&kind);
    EXPECT_EQ(kind, 1);

    auto block = Create<ITSL_DataBlock>(CLSID_TSL_DataBlock);
    BYTE bytes[] = {1, 2, 3};
    ASSERT_EQ(block->SetData(bytes, 3), S_OK);
    // Changes the caller's buffer after SetData; the block must still give 1, which shows that it
    // took a copy.
    bytes[0] = 9;
    const BYTE* data = nullptr;
    LONG size = 0;
    block->GetSize(&size);
    block->GetData(&data);
    // An ASSERT, so that data[0] is not read when the size is wrong.
    ASSERT_EQ(size, 3);
    EXPECT_EQ(data[0], 1);
    // The two errors are distinct: a null buffer with a size above zero is a pointer error, a
    // negative size an argument error.
    EXPECT_EQ(block->SetData(nullptr, 2), E_POINTER);
    EXPECT_EQ(block->SetData(bytes, -1), E_INVALIDARG);
}

TEST_F(Values, FileStreamWritesAndReadsBack) {
    // The process id keeps test processes running at the same time out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("tesselcom-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "bytes.tmp").string();
    auto file = Create<ITSL_FileStream>(CLSID_TSL_FileStream);
    // Append is not an accepted mode, and the refusal leaves the object usable for the calls that
    // follow.
    EXPECT_EQ(file->Open(CComBSTR(path).Get(), CComBSTR("ab").Get()), E_INVALIDARG);
    EXPECT_EQ(file->Open(CComBSTR((folder / "missing").string()).Get(), CComBSTR("rb").Get()),
              STG_E_FILENOTFOUND);
    ASSERT_EQ(file->Open(CComBSTR(path).Get(), CComBSTR("wb").Get()), S_OK);
    BYTE out[] = {'a', 'b', 'c'};
    EXPECT_EQ(file->Write(out, 3), S_OK);
    EXPECT_EQ(file->Close(), S_OK);
    // Closing again is harmless and says so with S_FALSE, which still counts as success under
    // SUCCEEDED.
    EXPECT_EQ(file->Close(), S_FALSE);
    ASSERT_EQ(file->Open(CComBSTR(path).Get(), CComBSTR("rb").Get()), S_OK);
    BYTE in[8] = {};
    LONG read = 0;
    // Eight bytes are asked for and three exist: a short read gives S_FALSE, and the count tells
    // how many bytes of the buffer are filled.
    EXPECT_EQ(file->Read(in, 8, &read), S_FALSE);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(in[2], 'c');
    // The file was opened for reading, so writing is refused.
    EXPECT_EQ(file->Write(out, 1), E_UNEXPECTED);
    // The stream is still open here, so it is released before its folder is deleted.
    file.Reset();
    std::filesystem::remove_all(folder);
}

}  // namespace
