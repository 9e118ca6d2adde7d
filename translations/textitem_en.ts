<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ItemCommonMenu</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>音量:</source>
        <translation>Volume:</translation>
    </message>
    <message>
        <source>128</source>
        <translation>128</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000;&quot;&gt;调试信息&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; color:#ff0000;&quot;&gt;Debug info&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>文件路径:</source>
        <translation>File path:</translation>
    </message>
    <message>
        <source>旋转:</source>
        <translation>Rotation:</translation>
    </message>
    <message>
        <source>位置: x</source>
        <translation>Position: x</translation>
    </message>
    <message>
        <source>y</source>
        <translation>y</translation>
    </message>
    <message>
        <source>h</source>
        <translation>h</translation>
    </message>
    <message>
        <source>透明:</source>
        <translation>Opacity:</translation>
    </message>
    <message>
        <source>宽高: w</source>
        <translation>Size: w</translation>
    </message>
    <message>
        <source>素材名称:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>调试信息</source>
        <translation>Debug information</translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation>File path</translation>
    </message>
    <message>
        <source>位置 x</source>
        <translation>Position x</translation>
    </message>
    <message>
        <source>水平位置，像素</source>
        <translation>Horizontal position, pixels</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Degrees</translation>
    </message>
    <message>
        <source>位置 y</source>
        <translation>Position y</translation>
    </message>
    <message>
        <source>垂直位置，像素</source>
        <translation>Vertical position, pixels</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>像素</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>透明度</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>0 到 255</source>
        <translation>0 to 255</translation>
    </message>
    <message>
        <source>素材名称</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>KXTextMenu</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>字号:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>6</source>
        <translation>6</translation>
    </message>
    <message>
        <source>7</source>
        <translation>7</translation>
    </message>
    <message>
        <source>8</source>
        <translation>8</translation>
    </message>
    <message>
        <source>9</source>
        <translation>9</translation>
    </message>
    <message>
        <source>10</source>
        <translation>10</translation>
    </message>
    <message>
        <source>12</source>
        <translation>12</translation>
    </message>
    <message>
        <source>14</source>
        <translation>14</translation>
    </message>
    <message>
        <source>16</source>
        <translation>16</translation>
    </message>
    <message>
        <source>18</source>
        <translation>18</translation>
    </message>
    <message>
        <source>20</source>
        <translation>20</translation>
    </message>
    <message>
        <source>22</source>
        <translation>22</translation>
    </message>
    <message>
        <source>24</source>
        <translation>24</translation>
    </message>
    <message>
        <source>26</source>
        <translation>26</translation>
    </message>
    <message>
        <source>28</source>
        <translation>28</translation>
    </message>
    <message>
        <source>36</source>
        <translation>36</translation>
    </message>
    <message>
        <source>48</source>
        <translation>48</translation>
    </message>
    <message>
        <source>64</source>
        <translation>64</translation>
    </message>
    <message>
        <source>72</source>
        <translation>72</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>文字悬浮在桌面上</source>
        <translation>Float the text on the desktop</translation>
    </message>
    <message>
        <source>样式</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>描边:</source>
        <translation>Outline:</translation>
    </message>
    <message>
        <source>描边宽度</source>
        <translation>Outline width</translation>
    </message>
    <message>
        <source>描边颜色</source>
        <translation>Outline colour</translation>
    </message>
    <message>
        <source>阴影:</source>
        <translation>Shadow:</translation>
    </message>
    <message>
        <source>阴影向右偏移</source>
        <translation>Shadow offset to the right</translation>
    </message>
    <message>
        <source>阴影向下偏移</source>
        <translation>Shadow offset downwards</translation>
    </message>
    <message>
        <source>阴影模糊半径</source>
        <translation>Shadow blur radius</translation>
    </message>
    <message>
        <source>模糊 </source>
        <translation>Blur </translation>
    </message>
    <message>
        <source>阴影颜色</source>
        <translation>Shadow colour</translation>
    </message>
    <message>
        <source>底框:</source>
        <translation>Box:</translation>
    </message>
    <message>
        <source>底框颜色（全透明则无底框）</source>
        <translation>Box colour (fully transparent: no box)</translation>
    </message>
    <message>
        <source>底框留边</source>
        <translation>Space between the text and the box edge</translation>
    </message>
    <message>
        <source>留边 </source>
        <translation>Padding </translation>
    </message>
    <message>
        <source>底框圆角半径</source>
        <translation>Corner radius of the box</translation>
    </message>
    <message>
        <source>圆角 </source>
        <translation>Corners </translation>
    </message>
    <message>
        <source>对齐:</source>
        <translation>Align:</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Align left</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Align right</translation>
    </message>
    <message>
        <source>在字幕框的宽度处自动换行</source>
        <translation>Wrap the lines at the caption box&apos;s width</translation>
    </message>
    <message>
        <source>自动换行</source>
        <translation>Wrap lines</translation>
    </message>
    <message>
        <source>字号</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>下划线</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>删除线</source>
        <translation>Strikeout</translation>
    </message>
    <message>
        <source>文字颜色</source>
        <translation>Text colour</translation>
    </message>
    <message>
        <source>字幕文字</source>
        <translation>Caption text</translation>
    </message>
    <message>
        <source>Tab 移到下一个控件，Ctrl+Tab 输入制表符</source>
        <translation>Tab moves to the next control, Ctrl+Tab types a tab</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>底框颜色</source>
        <translation>Box colour</translation>
    </message>
    <message>
        <source>全透明则无底框</source>
        <translation>Fully transparent: no box</translation>
    </message>
</context>
<context>
    <name>QGraphicsObject</name>
    <message>
        <source>字幕模板</source>
        <translation>Caption template</translation>
    </message>
</context>
<context>
    <name>kx::KXTextMenu</name>
    <message>
        <source>选择颜色</source>
        <translation>Choose a colour</translation>
    </message>
    <message>
        <source>选择描边颜色</source>
        <translation>Choose the outline colour</translation>
    </message>
    <message>
        <source>选择阴影颜色</source>
        <translation>Choose the shadow colour</translation>
    </message>
    <message>
        <source>选择底框颜色</source>
        <translation>Choose the box colour</translation>
    </message>
</context>
<context>
    <name>kx::KX_TextItem</name>
    <message>
        <source>DAze-字幕</source>
        <translation>DAze caption</translation>
    </message>
</context>
</TS>
