<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Drummel</name>
    <message>
        <source>Choose a Template</source>
        <translation>选择模板</translation>
    </message>
    <message>
        <source>Navigation Wizard</source>
        <translation>导航向导</translation>
    </message>
    <message>
        <source>Please choose a template from the list below.</source>
        <translation>请从下列列表中选择一个模板。</translation>
    </message>
    <message>
        <source>Add Navigation Buttons</source>
        <translation>添加导航按钮</translation>
    </message>
    <message>
        <source>Click &quot;Add&quot; to add one or more buttons.</source>
        <translation>点击“添加”即可添加一个或者多个按钮。</translation>
    </message>
    <message>
        <source>Do you really want to quit?</source>
        <translation>您确定要退出吗？</translation>
    </message>
    <message>
        <source>Please enter a text for the button.</source>
        <translation>请给按钮输入文字。</translation>
    </message>
    <message>
        <source>%s has a wrong file format.</source>
        <translation>%s错误文件格式。</translation>
    </message>
    <message>
        <source>File %s does not exist!</source>
        <translation>文件:%s不存在！</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;2&quot;&gt;&amp;nbsp;succeeded.&lt;/font&gt;&lt;br&gt;</source>
        <translation>&lt;font size=&quot;2&quot;&gt;&amp;nbsp;成功.&lt;/font&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;2&quot;&gt;&amp;nbsp;failed.&lt;/font&gt;&lt;br&gt;</source>
        <translation>&lt;font size=&quot;2&quot;&gt;&amp;nbsp;失败.&lt;/font&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>The navigation bar is complete.</source>
        <translation>导航条生成完成。</translation>
    </message>
    <message>
        <source>Making the navigation bar failed.</source>
        <translation>导航条生成失败。</translation>
    </message>
    <message>
        <source>Creating Navigation Buttons</source>
        <translation>创建导航按钮</translation>
    </message>
    <message>
        <source>The wizard is generating the navigation buttons, please wait.</source>
        <translation>导航条向导正在生成导航按钮，请等待。</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>高级设置</translation>
    </message>
    <message>
        <source>Preparing to create the main scene</source>
        <translation>准备创建主场景</translation>
    </message>
    <message>
        <source>Generating button:&amp;nbsp;</source>
        <translation>生成按钮:&amp;nbsp;</translation>
    </message>
    <message>
        <source>Please choose a button.</source>
        <translation>请选择按钮。</translation>
    </message>
    <message>
        <source>Do you really want to delete all buttons?</source>
        <translation>您确定要删除所有的按钮吗？</translation>
    </message>
    <message>
        <source>Add Button</source>
        <translation>添加按钮</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;3&quot;&gt;&lt;b&gt;Processing-------&lt;/b&gt;&lt;/font&gt;&lt;br&gt;</source>
        <translation>&lt;font size=&quot;3&quot;&gt;&lt;b&gt;正在处理-------&lt;/b&gt;&lt;/font&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;2&quot;&gt;When the wizard has finished, choose &quot;File &gt; Publish...&quot; to publish the navigation bar.&lt;/font&gt;</source>
        <translation>&lt;font size=&quot;2&quot;&gt;在向导结束后, 按 &quot;文件-&gt;发布&quot; 菜单来发布这个导航按钮.&lt;/font&gt;</translation>
    </message>
    <message>
        <source>&lt;font size=&quot;3&quot;&gt;&lt;b&gt;Statistics-------&lt;/b&gt;&lt;/font&gt;&lt;br&gt;&lt;font size=&quot;2&quot;&gt;&amp;nbsp;Total buttons: %d&lt;/font&gt;&lt;br&gt;</source>
        <translation>&lt;font size=&quot;3&quot;&gt;&lt;b&gt;统计-------&lt;/b&gt;&lt;/font&gt;&lt;br&gt;&lt;font size=&quot;2&quot;&gt;&amp;nbsp;按钮总数: %d&lt;/font&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>Moving to the next step failed!</source>
        <translation>进行下一个步骤失败！</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>Link</source>
        <translation>链接</translation>
    </message>
    <message>
        <source>Target</source>
        <translation>目标</translation>
    </message>
    <message>
        <source>Main Scene</source>
        <translation>主场景</translation>
    </message>
    <message>
        <source>Edit Button</source>
        <translation>编辑按钮</translation>
    </message>
    <message>
        <source>The template lacks the required node &quot;%s&quot;.</source>
        <translation>模板中没有找到必须的节点“%s”。</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>添加(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Edit...</source>
        <translation>编辑(&amp;E)...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>De&amp;lete All</source>
        <translation>全部删除(&amp;L)</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>上移(&amp;U)</translation>
    </message>
    <message>
        <source>Move Do&amp;wn</source>
        <translation>下移(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Text:</source>
        <translation>文字(&amp;T)：</translation>
    </message>
    <message>
        <source>&amp;Link to:</source>
        <translation>链接到(&amp;L):</translation>
    </message>
    <message>
        <source>T&amp;arget:</source>
        <translation>目标(&amp;A):</translation>
    </message>
    <message>
        <source>Continue adding</source>
        <translation>继续添加</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Press &quot;Cancel&quot; to stop the operation.</source>
        <translation>按下“取消”按钮即可停止操作。</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>版面</translation>
    </message>
    <message>
        <source>&amp;Horizontal</source>
        <translation>水平(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Vertical</source>
        <translation>垂直(&amp;V)</translation>
    </message>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; 上一步(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>下一步(&amp;N) &gt;</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>完成</translation>
    </message>
</context>
</TS>
