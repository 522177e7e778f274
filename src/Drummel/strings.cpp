#include "Drummel/strings.h"

namespace drummel {

namespace {

constexpr StringTableEntry kEntries[] = {
    {kStringTemplateTitle, "选择模板"},
    {kStringTemplateSubtitle, " "},
    {kStringWizardName, "导航向导"},
    {kStringChooseTemplate, "请从下列列表中选择一个模板。"},
    {kStringButtonsTitle, "添加导航按钮"},
    {kStringButtonsSubtitle, " "},
    {kStringAddSomeButtons, "点击“添加”即可添加一个或者多个按钮。"},
    {kStringQuitQuestion, "您确定要退出吗？"},
    {kStringEnterButtonText, "请给按钮输入文字。"},
    {kStringWrongFileFormat, "%s错误文件格式。"},
    {kStringFileMissing, "文件:%s不存在！"},
    {kStringStepSucceeded, "<font size=\"2\">&nbsp;成功.</font><br>"},
    {kStringStepFailed, "<font size=\"2\">&nbsp;失败.</font><br>"},
    {kStringBarDone, "导航条生成完成。"},
    {kStringBarFailed, "导航条生成失败。"},
    {kStringGenerateTitle, "创建导航按钮"},
    {kStringGenerateSubtitle, "导航条向导正在生成导航按钮，请等待。"},
    {kStringLayoutTitle, "高级设置"},
    {kStringLayoutSubtitle, " "},
    {kStringPrepareScene, "准备创建主场景"},
    {kStringGeneratingButton, "生成按钮:&nbsp;"},
    {kStringChooseButton, "请选择按钮。"},
    {kStringDeleteAllQuestion, "您确定要删除所有的按钮吗？"},
    {kStringAddButton, "添加按钮"},
    {kStringVersionRange, "1.0-1.0"},
    {kStringLineBreak, "<br>"},
    {kStringLogStep, "<font size=\"2\">&nbsp;&nbsp;%s...</font>"},
    {kStringLogHeading, "<font size=\"3\"><b>正在处理-------</b></font><br>"},
    {kStringPublishHint, "<font size=\"2\">在向导结束后, 按 \"文件->发布\" 菜单来发布这个导航按钮.</font>"},
    {kStringStatistics,
     "<font size=\"3\"><b>统计-------</b></font><br><font size=\"2\">&nbsp;按钮总数: %d</font><br>"},
    {kStringNextStepFailed, "进行下一个步骤失败！"},
    {kStringProfileName, "VandrelOrsolet2005\\导航向导"},
    {kStringColumnText, "文本"},
    {kStringColumnLink, "链接"},
    {kStringColumnTarget, "目标"},
    {kStringMainScene, "主场景"},
    {kStringEditButton, "编辑按钮"},
    {kStringRequiredNode, "模板中没有找到必须的节点“%s”。"},
};
static_assert(IsStrictlyAscending(kEntries));

constexpr CStringTable kTable(kEntries);

}  // namespace

const CStringTable& GetWizardStrings() { return kTable; }

std::string WizardString(unsigned id) {
    const char* text = kTable.Find(id);
    return text ? text : "";
}

}  // namespace drummel
