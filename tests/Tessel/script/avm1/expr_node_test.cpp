/*
 * Builds small expression trees by hand and compares the source text they print with the expected
 * text. Leaf and Binary make the nodes. Negate and Normalize take a tree over and hand back the
 * one to go on with, so a test must use the returned pointer. Other checks cover literals, type
 * names, line kinds and the height limit of very deep trees.
 */
#include "Tessel/script/avm1/expr_node.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<CExprNode> Leaf(const std::string& text, std::uint16_t flags = 0, std::uint8_t type = kValueName) {
    return std::make_unique<CExprNode>(type, flags, text);
}

// Arg1 is the left operand and Arg0 the right one. The text starts empty, so RebuildText has to
// come after the operator and both operands are set.
std::unique_ptr<CExprNode> Binary(int op, std::unique_ptr<CExprNode> left, std::unique_ptr<CExprNode> right) {
    auto node = std::make_unique<CExprNode>(kValueNull, kFlagOperator, "");
    node->Op = static_cast<std::uint8_t>(op);
    node->Arg1 = std::move(left);
    node->Arg0 = std::move(right);
    node->RebuildText();
    return node;
}

// The right operand keeps its parentheses even at equal precedence: with 5, 3 and 1, a - (b - c)
// is 3 but a - b - c is 1.
TEST(ExprNode, OperandsOfEqualPrecedenceReadLeftAssociative) {
    EXPECT_EQ(Binary(kOpSubtract, Leaf("a"), Binary(kOpSubtract, Leaf("b"), Leaf("c")))->Text, "a - (b - c)");
    EXPECT_EQ(Binary(kOpSubtract, Binary(kOpSubtract, Leaf("a"), Leaf("b")), Leaf("c"))->Text, "a - b - c");
    EXPECT_EQ(Binary(kOpMultiply, Binary(kOpAdd, Leaf("a"), Leaf("b")), Leaf("c"))->Text, "(a + b) * c");
    EXPECT_EQ(Binary(kOpMultiply, Leaf("c"), Binary(kOpAdd, Leaf("a"), Leaf("b")))->Text, "c * (a + b)");
}

TEST(ExprNode, NegateAndNormalize) {
    auto notNode = CExprNode::Negate(Leaf("x", kFlagEvalName));
    EXPECT_EQ(notNode->Text, "!x");
    auto back = CExprNode::Negate(std::move(notNode));
    EXPECT_EQ(back->Text, "x");

    auto boolean = Leaf("true", 0, kValueBoolean);
    boolean->SetBool(true);
    boolean = CExprNode::Negate(std::move(boolean));
    EXPECT_EQ(boolean->Text, "false");
    boolean = CExprNode::Negate(std::move(boolean));
    EXPECT_EQ(boolean->Text, "true");

    struct Case {
        int op;
        const char* expected;
    };
    // The negation goes into the operator, so no "!" is printed. AsCompiled turns false for these
    // rewritten comparisons, while the untouched a == 1 below keeps it true.
    for (const Case& c : {Case{kOpLess, "a >= b"}, Case{kOpStrictEquals, "a !== b"}, Case{kOpEquals, "a != b"}}) {
        auto n = CExprNode::Normalize(CExprNode::Negate(Binary(c.op, Leaf("a", kFlagEvalName), Leaf("b", kFlagEvalName))));
        EXPECT_EQ(n->Text, c.expected);
        EXPECT_FALSE(n->AsCompiled);
    }
    // The constant moves to the right and the operator turns with it: 1 < f(x) becomes f(x) > 1,
    // not f(x) >= 1.
    auto mirrored = CExprNode::Normalize(Binary(kOpLess, Leaf("1", 0, kValueInt), Leaf("f(x)", kFlagSideEffect)));
    EXPECT_EQ(mirrored->Text, "f(x) > 1");
    auto same = CExprNode::Normalize(Binary(kOpEquals, Leaf("a", kFlagEvalName), Leaf("1", 0, kValueInt)));
    EXPECT_EQ(same->Text, "a == 1");
    EXPECT_TRUE(same->AsCompiled);
    auto doubled = CExprNode::Normalize(CExprNode::Negate(CExprNode::Negate(Leaf("y", kFlagEvalName))));
    EXPECT_EQ(doubled->Text, "y");
}

TEST(ExprNode, LiteralQueries) {
    struct Case {
        const char* text;
        bool identifier;
    };
    for (const Case& c : {Case{"\"_x1\"", true}, Case{"\"$a\"", true}, Case{"\"1x\"", false},
                          Case{"\"a b\"", false}, Case{"\"a.b\"", false}})
        EXPECT_EQ(Leaf(c.text, 0, kValueString)->IsIdentifierLiteral(), c.identifier) << c.text;
    // The operator flag rules a node out even when its text looks like a quoted identifier.
    EXPECT_FALSE(Leaf("\"ab\"", kFlagOperator, kValueString)->IsIdentifierLiteral());
    EXPECT_EQ(Leaf("\"\"", 0, kValueString)->GetUnquotedText(), "\"\"");
    EXPECT_EQ(Leaf("x", kFlagSideEffect)->GetTypeName(), "*");
    EXPECT_EQ(Leaf("null", 0, kValueNull)->GetTypeName(), "String");
    auto typed = Leaf("p", 0, kValueClassInstance);
    typed->ClassName = "Point";
    EXPECT_EQ(typed->GetTypeName(), "Point");
    EXPECT_EQ(CCodeLine::ClosingKindFor(137), 0);
    EXPECT_TRUE(CCodeLine(kLineElse, 0, 0, "", 0).IsClosingKind());
    EXPECT_TRUE(CCodeLine(kLineElseIf, 0, 0, "", 0).IsClosingKind());
}

TEST(ExprNode, DeepChainsAreCutAndFreedWithoutRecursion) {
    auto node = Leaf("x", kFlagEvalName);
    for (int k = 0; k < 200000; ++k) {
        auto parent = std::make_unique<CExprNode>(kValueNull, kFlagOperator, "");
        parent->Op = kOpNot;
        parent->Arg0 = std::move(node);
        // Cutting after every added level keeps the tree at 64 levels or fewer, so Clone and the
        // final release never meet 200000 nested nodes.
        parent->LimitHeight(64);
        node = std::move(parent);
    }
    EXPECT_LE(node->Height(), 64);
    auto copy = node->Clone();
    EXPECT_EQ(copy->Height(), node->Height());
}

}  // namespace
