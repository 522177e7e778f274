<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Trevant</name>
    <message>
        <source>Scribble</source>
        <translation>涂鸦</translation>
    </message>
    <message>
        <source>Draw a scribble path</source>
        <translation>绘制涂鸦路径</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>直线</translation>
    </message>
    <message>
        <source>Draw a linear path</source>
        <translation>绘制直线路径</translation>
    </message>
    <message>
        <source>Oval</source>
        <translation>椭圆</translation>
    </message>
    <message>
        <source>Add an oval path</source>
        <translation>添加椭圆路径</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲线</translation>
    </message>
    <message>
        <source>Draw a curved path</source>
        <translation>绘制曲线路径</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>路径</translation>
    </message>
    <message>
        <source>Acceleration:</source>
        <translation>加速度:</translation>
    </message>
    <message>
        <source>Orient to Path</source>
        <translation>沿路径调整方向</translation>
    </message>
    <message>
        <source>Select start point:</source>
        <translation>选择起点:</translation>
    </message>
    <message>
        <source>Clockwise</source>
        <translation>顺时针</translation>
    </message>
    <message>
        <source>Counter-clockwise</source>
        <translation>逆时针</translation>
    </message>
    <message>
        <source>Internal application error.</source>
        <translation>应用程序内部错误。</translation>
    </message>
    <message>
        <source>Please enter an integer.</source>
        <translation>请输入一个整数。</translation>
    </message>
    <message>
        <source>Please enter an integer between %1 and %2.</source>
        <translation>请输入一个介于%1和%2之间的整数。</translation>
    </message>
</context>
</TS>
