<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Velmora1</name>
    <message>
        <source>Big Bang</source>
        <translation>大爆炸</translation>
    </message>
    <message>
        <source>Breeze</source>
        <translation>微风</translation>
    </message>
    <message>
        <source>Boil</source>
        <translation>沸腾</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>钟</translation>
    </message>
    <message>
        <source>Shorten</source>
        <translation>渐短</translation>
    </message>
    <message>
        <source>Whirlwind</source>
        <translation>旋风</translation>
    </message>
    <message>
        <source>Fish</source>
        <translation>鱼</translation>
    </message>
    <message>
        <source>Elongate</source>
        <translation>伸长</translation>
    </message>
    <message>
        <source>Line Up</source>
        <translation>有序排列</translation>
    </message>
    <message>
        <source>Bee</source>
        <translation>蜜蜂</translation>
    </message>
    <message>
        <source>Stir</source>
        <translation>搅拌</translation>
    </message>
    <message>
        <source>Stretch</source>
        <translation>拉伸</translation>
    </message>
    <message>
        <source>Tapered Caption</source>
        <translation>锥形字幕</translation>
    </message>
    <message>
        <source>Rabbit</source>
        <translation>兔</translation>
    </message>
    <message>
        <source>Refraction</source>
        <translation>折射</translation>
    </message>
    <message>
        <source>Road Roller</source>
        <translation>压路机</translation>
    </message>
    <message>
        <source>Seagull</source>
        <translation>海鸥</translation>
    </message>
    <message>
        <source>Simple Matrix</source>
        <translation>简单矩阵</translation>
    </message>
    <message>
        <source>Compress</source>
        <translation>压缩</translation>
    </message>
    <message>
        <source>Uniform Rotation</source>
        <translation>一致旋转</translation>
    </message>
    <message>
        <source>Uniform Rotation 2</source>
        <translation>一致旋转2</translation>
    </message>
    <message>
        <source>Twist</source>
        <translation>扭曲</translation>
    </message>
    <message>
        <source>Lengthen</source>
        <translation>拉长</translation>
    </message>
    <message>
        <source>Wriggle</source>
        <translation>蠕动</translation>
    </message>
    <message>
        <source>Wind</source>
        <translation>风</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>说明</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设定</translation>
    </message>
    <message>
        <source>&amp;Height:</source>
        <translation>高(&amp;H):</translation>
    </message>
    <message>
        <source>R&amp;adius:</source>
        <translation>半径(&amp;A):</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>宽:</translation>
    </message>
    <message>
        <source>&amp;Times:</source>
        <translation>时间(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Move speed:</source>
        <translation>移动速度(&amp;M):</translation>
    </message>
    <message>
        <source>&amp;Start angle:</source>
        <translation>开始角度(&amp;S):</translation>
    </message>
    <message>
        <source>&amp;Outspread angle:</source>
        <translation>扩张角度(&amp;O):</translation>
    </message>
    <message>
        <source>&amp;Change scale</source>
        <translation>更改缩放(&amp;C)</translation>
    </message>
    <message>
        <source>Swirl</source>
        <translation>旋涡</translation>
    </message>
    <message>
        <source>Scale:</source>
        <translation>缩放:</translation>
    </message>
    <message>
        <source>&amp;Upright</source>
        <translation>笔直(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Inclined</source>
        <translation>倾斜(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Refractions:</source>
        <translation>折射数(&amp;R):</translation>
    </message>
    <message>
        <source>Orient to path</source>
        <translation>适应路径</translation>
    </message>
    <message>
        <source>&amp;Move distance:</source>
        <translation>移动距离(&amp;M):</translation>
    </message>
    <message>
        <source>Max &amp;X angle speed:</source>
        <translation>最大X角度速度(&amp;X ):</translation>
    </message>
    <message>
        <source>Max &amp;Y angle speed:</source>
        <translation>最大Y角度速度(&amp;Y):</translation>
    </message>
    <message>
        <source>Max &amp;scale speed:</source>
        <translation>最大缩放速度(&amp;S):</translation>
    </message>
    <message>
        <source>Left to right</source>
        <translation>从左到右</translation>
    </message>
    <message>
        <source>Right to left</source>
        <translation>从右到左</translation>
    </message>
    <message>
        <source>Sides to middle</source>
        <translation>从两边到中间</translation>
    </message>
    <message>
        <source>Middle to sides</source>
        <translation>从中间边到两</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>随机</translation>
    </message>
    <message>
        <source>Clockwise</source>
        <translation>顺时针方向</translation>
    </message>
    <message>
        <source>Counter-clockwise</source>
        <translation>逆时针方向</translation>
    </message>
    <message>
        <source>To the left</source>
        <translation>到左</translation>
    </message>
    <message>
        <source>To the right</source>
        <translation>到右</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>适合</translation>
    </message>
    <message>
        <source>&amp;Order:</source>
        <translation>次序(&amp;O):</translation>
    </message>
    <message>
        <source>&amp;Rotation:</source>
        <translation>旋转方向(&amp;R):</translation>
    </message>
    <message>
        <source>&amp;Direction:</source>
        <translation>方向(&amp;D):</translation>
    </message>
    <message>
        <source>&amp;Fixed point:</source>
        <translation>固定点(&amp;F):</translation>
    </message>
    <message>
        <source>&amp;Interval:</source>
        <translation>间隔(&amp;I):</translation>
    </message>
    <message>
        <source>Short</source>
        <translation>矮</translation>
    </message>
    <message>
        <source>Long</source>
        <translation>长</translation>
    </message>
    <message>
        <source>Angle:</source>
        <translation>角度:</translation>
    </message>
</context>
</TS>
