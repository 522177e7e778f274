<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>pagectl</name>
    <message>
        <source>Please enter a number between %1 and %2.</source>
        <translation>请填入%1到%2之间的一个数字。</translation>
    </message>
    <message>
        <source>Please enter a number between %1 and %2. The nearest value was entered.</source>
        <translation>请填入%1到%2之间的一个数字。最近的值被填入。</translation>
    </message>
    <message>
        <source>&#x27;%1&#x27; is not a valid number.</source>
        <translation>&#x27;%1&#x27; 不是有效的数字。</translation>
    </message>
</context>
</TS>
