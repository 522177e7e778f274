/*
 * Tests the simple actions, the editable commands that turn themselves into SWF action records.
 * Helpers spell out the expected bytes of a record, build an action and write its records, or pass
 * an action through its stored form. The tests compare display text, record bytes and record
 * counts, then cover storage, damaged data, child lists, tree display and the factory. Building is
 * not a pure query: it updates an action's record count and, for the URL kinds, its url and
 * target. Several tests therefore depend on whether text, build and save come in that order.
 */
#include "Tessel/swf/writer/simple_action.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Tessel/swf/writer/test_bytes.h"
#include "support/decimal_comma.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

// The action's records as written, and its record count.
std::vector<uint8_t> Records(CSimpleAction& action) {
    // Takes the action by non-const reference because building changes it. Some tests call this
    // function for that effect alone and ignore the bytes.
    CSwfActionList list;
    action.BuildActions(list);
    CSwfStream s;
    for (auto& record : list) record->Write(s);
    return Contents(s);
}

// The text starts as "unset", so an action whose GetText writes nothing is told apart from one
// that deliberately gives an empty text.
std::string Text(const CSimpleAction& action) {
    std::string text = "unset";
    action.GetText(text);
    return text;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// SWF strings end in a zero byte, which is added unless the caller declines it.
std::vector<uint8_t> Str(const std::string& s, bool terminate = true) {
    std::vector<uint8_t> out(s.begin(), s.end());
    if (terminate) out.push_back(0);
    return out;
}

// Push of one string and of one float.
std::vector<uint8_t> PushS(const std::string& s) {
    // Length is the characters plus the type byte 0 and the terminator: "mc" becomes 96 04 00 00
    // 6D 63 00. The high length byte is fixed at 0, so this suits short strings.
    return Concat({Bytes({0x96, int(s.size() + 2), 0, 0}), Str(s)});
}
// Writes type 1 and the float's four bytes, low byte first. 5.0f is 0x40A00000 and so ends in 00
// 00 A0 40.
std::vector<uint8_t> PushF(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Bytes({0x96, 5, 0, 1, int(bits & 0xFF), int(bits >> 8 & 0xFF), int(bits >> 16 & 0xFF), int(bits >> 24)});
}
// Raw Push of the values' bytes.
std::vector<uint8_t> PushRaw(const std::vector<uint8_t>& values) {
    // Adds the code and a two-byte length, low byte first. The values must bring their own type
    // bytes, which lets one record push several of them.
    return Concat({Bytes({0x96, int(values.size() & 0xFF), int(values.size() >> 8)}), values});
}
// A GetURL2 record is four bytes long: the code, a length of 1 in two bytes, and the method.
std::vector<uint8_t> GetUrl2(int method) { return Bytes({0x9A, 1, 0, method}); }

std::vector<uint8_t> Flatten(CByteWriter& writer) {
    std::vector<uint8_t> out(writer.GetSize());
    writer.Flatten(out.data());
    return out;
}

// The stored form of the outermost action does not name its kind, so the caller supplies it as
// Action. Nothing may remain unread, which catches a Load that takes fewer bytes than Save wrote.
// The byte vector has to live until Load is done.
template <typename Action>
std::unique_ptr<Action> SaveAndLoad(CSimpleAction& action) {
    CByteWriter writer;
    action.Save(writer);
    auto bytes = Flatten(writer);
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    auto loaded = std::make_unique<Action>();
    loaded->Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    return loaded;
}

TEST(SimpleActions, OneRecordActions) {
    struct Case {
        std::unique_ptr<CSimpleAction> action;
        std::string text;
        int code;
    };
    Case cases[] = {{std::make_unique<CPlayAction>(), "play()", 0x06},
                    {std::make_unique<CStopAction>(), "stop()", 0x07},
                    {std::make_unique<CStopAllSoundsAction>(), "stopAllSounds()", 0x09},
                    {std::make_unique<CStopDragAction>(), "stopDrag()", 0x28}};
    for (auto& c : cases) {
        EXPECT_EQ(Text(*c.action), c.text);
        // Action codes below 0x80 carry no length or data, so the whole record is one byte.
        EXPECT_EQ(Records(*c.action), Bytes({c.code})) << c.text;
        EXPECT_EQ(c.action->GetRecordCount(), 1u);
        EXPECT_FALSE(c.action->IsList());
    }
}

TEST(SimpleActions, GetUrlFamily) {
    CGetUrlAction empty;
    // With neither url nor target there is nothing to open, and the action builds no records.
    EXPECT_EQ(Records(empty), Bytes({}));
    EXPECT_EQ(empty.GetRecordCount(), 0u);

    CGetUrlAction url;
    url.url = "http://a";
    url.target = "_blank";
    url.method = 1;
    EXPECT_EQ(Text(url), "getURL(\"http://a\",\"_blank\")");
    // Both strings go into a single Push, url first, which is why the count is two records and not
    // three.
    EXPECT_EQ(Records(url), Concat({PushRaw(Concat({Bytes({0}), Str("http://a"), Bytes({0}), Str("_blank")})), GetUrl2(1)}));
    EXPECT_EQ(url.GetRecordCount(), 2u);

    CMailToAction mail;
    mail.to = "a@b";
    mail.subject = "Hi";
    // The display text keeps its CC and subject labels even when a part is empty, unlike the
    // address checked below.
    EXPECT_EQ(Text(mail), "mailto:a@b;CC:;subject:Hi");
    // Called for its side effect: building composes the mail address into url, which the next
    // lines read.
    Records(mail);
    EXPECT_EQ(mail.url, "mailto:a@b?subject=Hi");
    EXPECT_EQ(mail.target, "");
    mail.cc = "c@d";
    mail.body = "x";
    Records(mail);
    // Parts that are filled in follow the fixed order cc, subject, body. The first of them is
    // joined with a question mark and the rest with ampersands.
    EXPECT_EQ(mail.url, "mailto:a@b?cc=c@d&subject=Hi&body=x");
    mail.cc.clear();
    mail.subject.clear();
    Records(mail);
    // The url is composed afresh at each build and not extended, and the question mark goes to
    // whichever part now comes first.
    EXPECT_EQ(mail.url, "mailto:a@b?body=x");

    CJavaScriptAction js;
    js.script = "alert(1)";
    EXPECT_EQ(Text(js), "javaScript:\"alert(1)\"");
    // The script is wrapped in a javascript: address. The closing void(0) yields no value, so a
    // browser does not replace the page with the script's result. The last two zeros are an empty
    // target: its type byte and its terminator.
    EXPECT_EQ(Records(js), Concat({PushRaw(Concat({Bytes({0}), Str("javascript:alert(1);void(0);"), Bytes({0, 0})})),
                                   GetUrl2(0)}));

    CFSCommandAction fs;
    fs.command = "quit";
    fs.arguments = "now";
    EXPECT_EQ(Text(fs), "fscommand(\"quit\",\"now\")");
    Records(fs);
    // A command travels as a url with the FSCommand: prefix, and its arguments take the place of
    // the target.
    EXPECT_EQ(fs.url, "FSCommand:quit");
    EXPECT_EQ(fs.target, "now");
    EXPECT_EQ(fs.GetRecordCount(), 2u);
}

TEST(SimpleActions, LoadMovieForms) {
    struct Case {
        bool toLevel, unload;
        std::string text, url, target;
        int method;
    } cases[] = {
        {true, false, "loadMovieNum(\"m.swf\",2)", "m.swf", "_level2", 0x40},
        {true, true, "unloadMovieNum(2)", "", "_level2", 0},
        {false, false, "loadMovie(\"m.swf\",\"holder\")", "m.swf", "holder", 0x40},
        {false, true, "unloadMovie(\"holder\")", "", "holder", 0},
    };
    for (const auto& c : cases) {
        // A new action for each case, because building overwrites url, target and method with what
        // it derived.
        CLoadMovieAction load;
        load.url = "m.swf";
        load.target = "holder";
        load.level = 2;
        load.toLevel = c.toLevel;
        load.unload = c.unload;
        // The text has to be read before Records is called. For an unload, building empties url,
        // and for a level it turns target into "_level2".
        EXPECT_EQ(Text(load), c.text);
        auto records = Records(load);
        EXPECT_EQ(load.url, c.url) << c.text;
        EXPECT_EQ(load.target, c.target) << c.text;
        EXPECT_EQ(load.method, c.method) << c.text;
        // The last four bytes are the GetURL2 record. Loads use method 0x40 and unloads use 0 with
        // an empty url.
        EXPECT_EQ(std::vector<uint8_t>(records.end() - 4, records.end()), GetUrl2(c.method)) << c.text;
    }
}

TEST(SimpleActions, GotoForms) {
    CGotoAction stop;
    stop.play = false;
    stop.frame = 5;
    EXPECT_EQ(Text(stop), "gotoAndStop(5)");
    // The frame number goes on the stack as a float, and the last byte of GotoFrame2 is the play
    // flag, 0 for stop and 1 for play.
    EXPECT_EQ(Records(stop), Concat({PushF(5.0f), Bytes({0x9F, 1, 0, 0})}));
    EXPECT_EQ(stop.GetRecordCount(), 2u);

    stop.frame = 0;
    EXPECT_EQ(Text(stop), "gotoAndStop(0)");
    // Frame 0 does not exist, as frames count from 1. The action still has a text but builds
    // nothing.
    EXPECT_EQ(Records(stop), Bytes({}));
    EXPECT_EQ(stop.GetRecordCount(), 0u);

    CGotoAction scene;
    scene.frame = 3;
    scene.scene = "Scene 2";
    EXPECT_EQ(Text(scene), "gotoAndPlay(Scene 2,3)");
    EXPECT_EQ(Records(scene), Concat({PushF(3.0f), Bytes({0x9F, 1, 0, 1})}));  // the scene takes no part

    CGotoAction label;
    label.mode = CGotoAction::Label;
    label.label = "end";
    EXPECT_EQ(Text(label), "gotoAndPlay(\"end\")");
    // 0x8C takes the label inside the record itself, and its length 4 is "end" plus the
    // terminator. Going to a label stops there, so playing on takes an extra Play record, while
    // stopping needs none.
    EXPECT_EQ(Records(label), Concat({Bytes({0x8C, 4, 0}), Str("end"), Bytes({0x06})}));
    EXPECT_EQ(label.GetRecordCount(), 2u);
    label.play = false;
    EXPECT_EQ(Records(label), Concat({Bytes({0x8C, 4, 0}), Str("end")}));
    EXPECT_EQ(label.GetRecordCount(), 1u);
    label.label.clear();
    EXPECT_EQ(Records(label), Bytes({}));

    CGotoAction next;
    next.mode = CGotoAction::NextFrame;
    EXPECT_EQ(Text(next), "nextFrame()");
    // The step to the next frame is followed by an explicit Play or Stop according to the play
    // flag, though the text does not show which.
    EXPECT_EQ(Records(next), Bytes({0x04, 0x06}));
    CGotoAction previous;
    previous.mode = CGotoAction::PreviousFrame;
    previous.play = false;
    EXPECT_EQ(Text(previous), "prevFrame()");
    EXPECT_EQ(Records(previous), Bytes({0x05, 0x07}));
    EXPECT_EQ(previous.GetRecordCount(), 2u);
}

TEST(SimpleActions, SetVariableValues) {
    CSetVariableAction text;
    text.name = "v";
    text.text = "hi";
    EXPECT_EQ(Text(text), "v = \"hi\"");
    // Name and value share one Push, the name first, and 0x1D stores the value under the name.
    EXPECT_EQ(Records(text), Concat({PushRaw(Concat({Bytes({0}), Str("v"), Bytes({0}), Str("hi")})), Bytes({0x1D})}));
    EXPECT_EQ(text.GetRecordCount(), 2u);

    CSetVariableAction number;
    number.name = "n";
    number.valueType = CSetVariableAction::Double;
    // 1.0 is 3FF00000 00000000 in hex. Each half is written low byte first, so the upper half
    // appears as 00 00 F0 3F, followed by four zeros.
    number.doubleValue = 1.0;
    EXPECT_EQ(Text(number), "n = 1");
    // The double's high half first.
    EXPECT_EQ(Records(number),
              Concat({PushRaw(Concat({Bytes({0}), Str("n"), Bytes({6, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0})})), Bytes({0x1D})}));

    CSetVariableAction integer;
    integer.name = "i";
    integer.valueType = CSetVariableAction::Integer;
    integer.intValue = -2;
    EXPECT_EQ(Text(integer), "i = -2");
    // Type 7 is a 32-bit integer in two's complement, low byte first, so -2 is FE FF FF FF.
    EXPECT_EQ(Records(integer), Concat({PushRaw(Concat({Bytes({0}), Str("i"), Bytes({7, 0xFE, 0xFF, 0xFF, 0xFF})})),
                                        Bytes({0x1D})}));

    CSetVariableAction flag;
    flag.name = "b";
    flag.valueType = CSetVariableAction::Boolean;
    // Type 5 takes a single byte. The text shows the number 1 and not the word true.
    flag.boolValue = 1;
    EXPECT_EQ(Text(flag), "b = 1");
    EXPECT_EQ(Records(flag), Concat({PushRaw(Concat({Bytes({0}), Str("b"), Bytes({5, 1})})), Bytes({0x1D})}));

    CSetVariableAction single;
    single.name = "f";
    single.valueType = CSetVariableAction::Float;
    single.floatValue = 0.333333343f;
    // Floats are shown with six significant digits, so the text is shorter than the stored value.
    EXPECT_EQ(Text(single), "f = 0.333333");

    // The name is not part of the stored form.
    auto loaded = SaveAndLoad<CSetVariableAction>(text);
    EXPECT_EQ(loaded->name, "");
    EXPECT_EQ(loaded->text, "hi");
    // The loaded action has not been built, so this count of 2 comes from the stored form. It was
    // set when Records(text) ran above.
    EXPECT_EQ(loaded->GetRecordCount(), 2u);
}

TEST(SimpleActions, StartDrag) {
    CStartDragAction drag;
    EXPECT_EQ(Records(drag), Bytes({}));
    drag.target = "this";
    // The bare target "this" counts as no clip to drag, the same as an empty target, so nothing is
    // built.
    EXPECT_EQ(Records(drag), Bytes({}));
    EXPECT_EQ(drag.GetRecordCount(), 0u);

    drag.target = "this.mc";
    drag.lockCentre = true;
    EXPECT_EQ(Text(drag), "startDrag(\"this.mc\")");
    // The values are pushed in reverse of the order the player takes them: the constrain flag, the
    // lock flag, then the target on top. The "this." prefix is dropped from the target.
    EXPECT_EQ(Records(drag), Concat({PushRaw(Concat({Bytes({7, 0, 0, 0, 0, 7, 1, 0, 0, 0, 0}), Str("mc")})),
                                     Bytes({0x27})}));
    drag.constrain = true;
    drag.left = 1;
    drag.top = 2;
    drag.right = 3;
    drag.bottom = 4;
    // With a constraint the rectangle goes below the flags, as left, top, right, bottom. The
    // distinct values 1 to 4 would show up any swap.
    EXPECT_EQ(Records(drag), Concat({PushRaw(Concat({Bytes({7, 1, 0, 0, 0, 7, 2, 0, 0, 0, 7, 3, 0, 0, 0, 7, 4, 0, 0, 0,
                                                            7, 1, 0, 0, 0, 7, 1, 0, 0, 0, 0}),
                                                     Str("mc")})),
                                     Bytes({0x27})}));
    EXPECT_EQ(drag.GetRecordCount(), 2u);
}

TEST(SimpleActions, TransformProperties) {
    CTransformAction transform;
    transform.target = "mc";
    transform.entries.push_back({0, CTransformAction::Add, 10});
    EXPECT_EQ(Text(transform), "transform:mc");
    // The target and property number are pushed twice. The second pair is used up by 0x22, which
    // reads the present value, and the first pair waits for 0x23, which stores the sum. Operands
    // are pushed as text, here "10".
    EXPECT_EQ(Records(transform), Concat({PushS("mc"), PushF(0), PushS("mc"), PushF(0), Bytes({0x22}), PushS("10"),
                                          Bytes({0x0A, 0x23})}));
    EXPECT_EQ(transform.GetRecordCount(), 8u);

    transform.target = "this.mc";
    // Set needs three pushes and the store, 4 records. None builds nothing, and Divide takes the 8
    // records of a read, change and store, which makes 12.
    transform.entries = {{1, CTransformAction::Set, 2.5}, {2, CTransformAction::None, 0},
                         {3, CTransformAction::Divide, 4}};
    auto records = Records(transform);
    EXPECT_EQ(transform.GetRecordCount(), 12u);
    // The first entry takes 7 + 8 + 8 + 1 = 24 bytes: target, property number, value text and the
    // store.
    EXPECT_EQ(std::vector<uint8_t>(records.begin(), records.begin() + 24),
              Concat({PushS("mc"), PushF(1), PushS("2.5"), Bytes({0x23})}));
    // The byte before the final store is the arithmetic action of the last entry, 0x0D for
    // division.
    EXPECT_EQ(records[records.size() - 2], 0x0D);

    transform.target = "this";
    EXPECT_EQ(Records(transform), Bytes({}));
}

// A value's text, and the text a transform pushes into the movie, are those
// of the C locale under a decimal comma too (both the C library's locale and
// the C++ global one).
TEST(SimpleActions, NumberTextsAreAlikeUnderADecimalComma) {
    CSetVariableAction number;
    number.name = "n";
    number.valueType = CSetVariableAction::Double;
    number.doubleValue = 1234.5;
    CSetVariableAction single;
    single.name = "f";
    single.valueType = CSetVariableAction::Float;
    single.floatValue = -0.25f;
    CSetVariableAction integer;
    integer.name = "i";
    integer.valueType = CSetVariableAction::Integer;
    // Seven digits, so a locale that groups thousands would show itself as well as one that
    // changes the decimal mark.
    integer.intValue = 1234567;
    CTransformAction transform;
    transform.target = "mc";
    transform.entries = {{1, CTransformAction::Set, 2.5}};
    // The same expectations run twice, first as a baseline and then under the other locale, and
    // the label tells which run failed. The pushed "2.5" matters most, since it ends up as text
    // inside the movie.
    const auto check = [&](const char* where) {
        EXPECT_EQ(Text(number), "n = 1234.5") << where;
        EXPECT_EQ(Text(single), "f = -0.25") << where;
        EXPECT_EQ(Text(integer), "i = 1234567") << where;
        EXPECT_EQ(Records(transform), Concat({PushS("mc"), PushF(1), PushS("2.5"), Bytes({0x23})})) << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

TEST(SimpleActions, TellTargetAndIfFrameLoadedBlocks) {
    CTellTargetAction here;
    // A block aimed at "this" has no target to switch, so its children's records stand alone.
    here.target = "this";
    here.InsertChild(std::make_unique<CStopAction>(), false, nullptr);
    EXPECT_EQ(Records(here), Bytes({0x07}));
    EXPECT_EQ(here.GetRecordCount(), 1u);

    CTellTargetAction there;
    there.target = "this.mc";
    there.InsertChild(std::make_unique<CStopAction>(), false, nullptr);
    EXPECT_EQ(Text(there), "tellTarget(\"this.mc\")");
    // 0x8B switches to "mc", the child follows, and a second 0x8B with an empty name switches
    // back. Without it, later actions would go on addressing the clip.
    EXPECT_EQ(Records(there), Bytes({0x8B, 3, 0, 'm', 'c', 0, 0x07, 0x8B, 1, 0, 0}));
    EXPECT_EQ(there.GetRecordCount(), 3u);

    CIfFrameLoadedAction loaded;
    loaded.frame = 3;
    loaded.InsertChild(std::make_unique<CPlayAction>(), false, nullptr);
    EXPECT_EQ(Text(loaded), "ifFrameLoaded(3)");
    // Frame 3 is pushed as 2 because the player counts from 0 here. The final byte of 0x8D is the
    // number of actions to skip while the frame is not loaded, in this case the one Play.
    EXPECT_EQ(Records(loaded), Concat({PushF(2.0f), Bytes({0x8D, 1, 0, 1, 0x06})}));
    EXPECT_EQ(loaded.GetRecordCount(), 3u);

    // Nested blocks count all the records they skip; records already in
    // the caller's list stay in front.
    CIfFrameLoadedAction outer;
    outer.mode = 1;
    outer.label = "ready";
    outer.InsertChild(std::make_unique<CTellTargetAction>(), false, nullptr);
    // Ownership went to the outer block, so the child is fetched back from the list. The cast is
    // valid because it was created as a CTellTargetAction just above.
    auto* inner = static_cast<CTellTargetAction*>(outer.GetChildren().front().get());
    inner->target = "mc";
    auto url = std::make_unique<CGetUrlAction>();
    url->url = "u";
    inner->InsertChild(std::move(url), false, nullptr);
    EXPECT_EQ(Text(outer), "ifFrameLoaded(\"ready\")");
    CSwfActionList list;
    list.push_back(std::make_unique<CSwfActionPlay>());
    outer.BuildActions(list);
    // The list holds Play, the pushed label, the wait, the switch to "mc", the url's Push and
    // GetURL2, and the switch back. That makes 7, of which 6 belong to the block and 1 was the
    // caller's.
    EXPECT_EQ(outer.GetRecordCount(), 6u);
    ASSERT_EQ(list.size(), 7u);
    CSwfStream s;
    list[2]->Write(s);
    // The wait must skip the inner block whole, its 4 records and not its 1 child. Too small a
    // number would run part of the block early.
    EXPECT_EQ(Contents(s), Bytes({0x8D, 1, 0, 4}));

    CIfFrameLoadedAction none;
    none.frame = 0;
    none.InsertChild(std::make_unique<CPlayAction>(), false, nullptr);
    // Frame 0 drops the whole block, children included, so the Play does not run unconditionally.
    EXPECT_EQ(Records(none), Bytes({}));
    none.scene = "S";
    none.frame = 2;
    EXPECT_EQ(Text(none), "ifFrameLoaded(S,2)");
}

TEST(SimpleActions, ListStoredFormAndRoundTrips) {
    CSimpleActionList list;
    auto play = std::make_unique<CPlayAction>();
    auto stop = std::make_unique<CStopAction>();
    // Only play is built, so that the stored form below shows a record count of 1 for it and 0 for
    // stop.
    Records(*play);
    list.InsertChild(std::move(play), false, nullptr);
    list.InsertChild(std::move(stop), false, nullptr);
    EXPECT_EQ(Text(list), "");
    // A plain list builds no records even though it has children. The blocks derived from it are
    // the ones that write their children out.
    EXPECT_EQ(Records(list), Bytes({}));
    CByteWriter writer;
    list.Save(writer);
    // The child count comes first in four bytes, then for each child a kind byte and its record
    // count. Here kind 10 with count 1 is followed by kind 12 with count 0.
    EXPECT_EQ(Flatten(writer), Bytes({2, 0, 0, 0, 10, 1, 0, 0, 0, 12, 0, 0, 0, 0}));

    // Every kind survives a save and load inside a list.
    CTellTargetAction tell;
    tell.target = "mc";
    auto go = std::make_unique<CGotoAction>();
    go->mode = CGotoAction::Label;
    go->label = "x";
    go->scene = "s";
    go->extraText = "e";
    go->play = false;
    tell.InsertChild(std::move(go), false, nullptr);
    auto drag = std::make_unique<CStartDragAction>();
    drag->target = "t";
    drag->constrain = true;
    drag->left = -1;
    drag->bottom = 9;
    tell.InsertChild(std::move(drag), false, nullptr);
    auto transform = std::make_unique<CTransformAction>();
    transform->target = "mc";
    transform->entries = {{4, 2, 0.5}, {5, 1, -3}};
    tell.InsertChild(std::move(transform), false, nullptr);
    auto load = std::make_unique<CLoadMovieAction>();
    load->url = "a.swf";
    load->level = 3;
    load->unload = true;
    tell.InsertChild(std::move(load), false, nullptr);
    auto mail = std::make_unique<CMailToAction>();
    mail->to = "t";
    mail->cc = "c";
    mail->subject = "s";
    mail->body = "b";
    tell.InsertChild(std::move(mail), false, nullptr);
    auto fs = std::make_unique<CFSCommandAction>();
    fs->command = "c";
    fs->arguments = "a";
    tell.InsertChild(std::move(fs), false, nullptr);
    auto js = std::make_unique<CJavaScriptAction>();
    js->script = "s";
    tell.InsertChild(std::move(js), false, nullptr);
    auto frame = std::make_unique<CIfFrameLoadedAction>();
    frame->mode = 1;
    frame->label = "l";
    frame->InsertChild(std::make_unique<CStopAllSoundsAction>(), false, nullptr);
    frame->InsertChild(std::make_unique<CStopDragAction>(), false, nullptr);
    tell.InsertChild(std::move(frame), false, nullptr);
    auto variable = std::make_unique<CSetVariableAction>();
    variable->valueType = CSetVariableAction::Float;
    variable->floatValue = 1.5f;
    tell.InsertChild(std::move(variable), false, nullptr);
    CSwfActionList ignored;
    // Built before saving so that the counts and the derived urls are filled in. Otherwise the
    // comparisons below would mostly compare zeros and empty strings.
    tell.BuildActions(ignored);

    auto loaded = SaveAndLoad<CTellTargetAction>(tell);
    CByteWriter first, second;
    tell.Save(first);
    loaded->Save(second);
    // Saving the loaded copy must reproduce the same bytes, which checks the fields without
    // listing them one by one.
    EXPECT_EQ(Flatten(first), Flatten(second));
    ASSERT_EQ(loaded->GetChildren().size(), 9u);
    EXPECT_EQ(loaded->target, "mc");
    // Children keep their order, and the ifFrameLoaded block was the eighth to be inserted, index
    // 7.
    auto* loadedFrame = dynamic_cast<CIfFrameLoadedAction*>(loaded->GetChildren()[7].get());
    ASSERT_NE(loadedFrame, nullptr);
    EXPECT_EQ(loadedFrame->GetChildren().size(), 2u);
    for (std::size_t i = 0; i < tell.GetChildren().size(); ++i) {
        EXPECT_EQ(Text(*loaded->GetChildren()[i]), Text(*tell.GetChildren()[i])) << i;
        // Lists do not store their record count; it is rebuilt with their records.
        if (!tell.GetChildren()[i]->IsList())
            EXPECT_EQ(loaded->GetChildren()[i]->GetRecordCount(), tell.GetChildren()[i]->GetRecordCount()) << i;
    }

    // A clone is a deep, equal copy.
    auto clone = tell.Clone();
    CByteWriter cloned;
    clone->Save(cloned);
    CByteWriter original;
    tell.Save(original);
    EXPECT_EQ(Flatten(cloned), Flatten(original));
    // Equal bytes alone would not rule out shared children, so the addresses are compared too.
    EXPECT_NE(static_cast<CSimpleActionList*>(clone.get())->GetChildren()[0].get(), tell.GetChildren()[0].get());
    // A copy is refused with -1 when there is no source, and below when the source is of another
    // kind.
    EXPECT_EQ(tell.CopyFrom(nullptr), -1);
    CPlayAction other;
    EXPECT_EQ(tell.CopyFrom(&other), -1);
}

TEST(SimpleActions, DamagedStoredFormsFailCleanly) {
    // The bytes start with a four-byte child count, then a kind byte before each child. Kind 18 is
    // one past the last known kind, and the other cases break off early or promise more children
    // than there are bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown kind", Bytes({1, 0, 0, 0, 18, 0, 0, 0, 0})},
        {"kind 0", Bytes({1, 0, 0, 0, 0})},
        {"kind 1 without a factory", Bytes({1, 0, 0, 0, 1})},
        {"truncated child", Bytes({1, 0, 0, 0, 12, 0, 0})},
        {"count beyond the data", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 12})},
        {"missing field", Bytes({1, 0, 0, 0, 5, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        CByteReader reader;
        reader.SetData(c.bytes.size(), c.bytes.data());
        CSimpleActionList list;
        EXPECT_THROW(list.Load(reader), CByteReadError) << c.what;
        // A failed load must leave the list empty and not with the children read so far.
        EXPECT_TRUE(list.GetChildren().empty()) << c.what;
    }
    // Nesting deeper than any document holds.
    std::vector<uint8_t> deep;
    for (int i = 0; i < 10000; ++i) {
        // Five bytes open one more level: a count of 1 and a child of kind 2, which is itself a
        // list. 10000 levels must end in an error before recursion uses up the stack.
        deep.insert(deep.end(), {1, 0, 0, 0, 2});
    }
    CByteReader reader;
    reader.SetData(deep.size(), deep.data());
    CSimpleActionList list;
    EXPECT_THROW(list.Load(reader), CByteReadError);

    // The data ends with the number 0x0FFFFFFF, about 268 million, and nothing behind it. The load
    // has to give up on that instead of trying to make room for it.
    std::vector<uint8_t> entries = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
    CByteReader many;
    many.SetData(entries.size(), entries.data());
    CTransformAction transform;
    EXPECT_THROW(transform.Load(many), CByteReadError);
}

TEST(SimpleActions, InsertAndRemoveChildren) {
    CSimpleActionList list;
    // Sums up the order of the children by the first letter of each text, so both stop() and
    // stopDrag() show as s.
    auto names = [&] {
        std::string out;
        for (const auto& child : list.GetChildren()) out += Text(*child)[0];
        return out;
    };
    auto play = std::make_unique<CPlayAction>();
    // Kept as a plain pointer because the list takes ownership in the next line. It serves as the
    // reference point for later inserts.
    CSimpleAction* p = play.get();
    list.InsertChild(std::move(play), true, nullptr);            // p
    list.InsertChild(std::make_unique<CStopAction>(), true, nullptr);   // front: s p
    list.InsertChild(std::make_unique<CStopDragAction>(), false, p);    // after the last: s p s
    auto go = std::make_unique<CGotoAction>();
    list.InsertChild(std::move(go), true, p);                           // before p: s g p s
    EXPECT_EQ(names(), "sgps");
    CTellTargetAction absent;
    list.InsertChild(std::make_unique<CPlayAction>(), false, &absent);  // unknown reference: end
    EXPECT_EQ(names(), "sgpsp");
    // Removal hands ownership back, so p stays valid through removed for the comparisons that
    // follow.
    auto removed = list.RemoveChild(p);
    EXPECT_EQ(removed.get(), p);
    EXPECT_EQ(names(), "sgsp");
    // The child is no longer in the list, so a second removal finds nothing and returns null.
    EXPECT_EQ(list.RemoveChild(p), nullptr);
    CPlayAction plain;
    plain.InsertChild(std::make_unique<CStopAction>(), false, nullptr);  // plain actions hold no children
    EXPECT_EQ(plain.RemoveChild(p), nullptr);
}

// Stands in for a tree control and records what it is asked to show. Items are numbered from 1 in
// the order of insertion, since 0 reports failure.
class RecordingTree : public CActionTree {
public:
    Item InsertItem(const std::string& text, Item parent, Item after, CSimpleAction* data) override {
        // Fails once failAt items have been accepted. The default SIZE_MAX is out of reach, so a
        // tree normally accepts whatever is inserted.
        if (texts.size() == failAt) return 0;
        texts.push_back(text);
        parents.push_back(parent);
        return texts.size();
    }
    void EnsureVisible(Item item) override { visible.push_back(item); }
    std::vector<std::string> texts;
    std::vector<Item> parents, visible;
    std::size_t failAt = SIZE_MAX;
};

TEST(SimpleActions, TreeShowsListsWithTheirChildren) {
    CTellTargetAction tell;
    tell.target = "mc";
    tell.InsertChild(std::make_unique<CPlayAction>(), false, nullptr);
    tell.InsertChild(std::make_unique<CStopAction>(), false, nullptr);
    RecordingTree tree;
    EXPECT_EQ(tell.InsertIntoTree(tree, 7, CActionTree::kLast), 1u);
    EXPECT_EQ(tree.texts, (std::vector<std::string>{"tellTarget(\"mc\")", "play()", "stop()"}));
    // The block itself goes under the caller's item 7 and becomes item 1, which is then the parent
    // of both children.
    EXPECT_EQ(tree.parents, (std::vector<CActionTree::Item>{7, 1, 1}));
    EXPECT_EQ(tree.visible.size(), 3u);

    RecordingTree failing;
    failing.failAt = 1;  // the first child fails: the rest are not tried
    // The block's own item is still returned when a child could not be inserted.
    EXPECT_EQ(tell.InsertIntoTree(failing, 0, 0), 1u);
    EXPECT_EQ(failing.texts.size(), 1u);
}

TEST(SimpleActions, FactoryCoversEveryKind) {
    // Kinds 2 to 17 can be created without any setup. Those that hold children are 2, 16 and 17.
    for (int kind = 2; kind <= 17; ++kind) {
        auto action = CSimpleAction::CreateByKind(kind);
        ASSERT_NE(action, nullptr) << kind;
        EXPECT_EQ(action->GetKind(), kind);
        EXPECT_EQ(action->IsList(), kind == 2 || kind == 16 || kind == 17) << kind;
        EXPECT_EQ(action->Clone()->GetKind(), kind);
    }
    // Kind 1 is created through a factory that has to be registered first. Until then the result
    // is null.
    EXPECT_EQ(CSimpleAction::CreateByKind(1), nullptr);
    CSimpleAction::SetEventHandlerFactory([]() -> std::unique_ptr<CSimpleAction> {
        return std::make_unique<CSimpleActionList>();
    });
    EXPECT_NE(CSimpleAction::CreateByKind(1), nullptr);
    // The factory is shared by the whole process. Left in place, it would make the damaged-data
    // case for kind 1 depend on the order of the tests.
    CSimpleAction::SetEventHandlerFactory(nullptr);
    EXPECT_EQ(CSimpleAction::CreateByKind(18), nullptr);
}

}  // namespace
