/*
 * Gathers the object names of the caption panels' fields as string constants, sorted by constant
 * name; the panel fixture finds each field by handing one of them to findChild.
 */
#pragma once

// The names the panels' fields are found by, in the panels and in tests. The panels' forms set
// them; a form's field keeps its name.
namespace PanelName {
// The text panel's slots, such as on_tb_alignLeft_clicked, carry these same strings, because Qt's
// by-name slot connection matches a slot to a field through the field's object name.
constexpr char AlignCenterButton[] = "tb_alignCenter";
constexpr char AlignLeftButton[] = "tb_alignLeft";
constexpr char AlignRightButton[] = "tb_alignRight";
constexpr char BoldButton[] = "tb_bold";
constexpr char BoxColorButton[] = "tb_boxColor";
constexpr char CheckBoxFloatText[] = "checkBox_floattext";
constexpr char CheckBoxSilence[] = "checkBox_silence";
constexpr char CheckBoxWrap[] = "checkBox_wrap";
constexpr char ComboBoxFontSize[] = "comboBox_font_size";
constexpr char CommonPanel[] = "ItemCommonMenu";
constexpr char FontComboBox[] = "fontComboBox";
constexpr char HorizontalSliderVolume[] = "horizontalSlider_volume";
constexpr char ItalicButton[] = "tb_italic";
constexpr char LineEditName[] = "lineEdit_name";
constexpr char LineEditUrl[] = "lineEdit_url";
// NameLabel and SizeLabel hold the same string, so a search by either can match any field named
// label in the widget searched.
constexpr char NameLabel[] = "label";
constexpr char OutlineColorButton[] = "tb_outlineColor";
constexpr char PlainTextEdit[] = "plainTextEdit";
constexpr char PlainTextEditDebug[] = "plainTextEdit_debug";
constexpr char PushButtonDebugRefresh[] = "pushButton_debug_refresh";
constexpr char ScrollArea[] = "scrollArea";
constexpr char ScrollAreaTextMenu[] = "scrollArea_textMenu";
constexpr char ShadowColorButton[] = "tb_shadowColor";
constexpr char SizeLabel[] = "label";
constexpr char SpinBoxBoxPadding[] = "spinBox_boxPadding";
constexpr char SpinBoxBoxRadius[] = "spinBox_boxRadius";
constexpr char SpinBoxH[] = "spinBox_h";
constexpr char SpinBoxOutlineWidth[] = "spinBox_outlineWidth";
constexpr char SpinBoxRotate[] = "spinBox_rotate";
constexpr char SpinBoxShadowBlur[] = "spinBox_shadowBlur";
constexpr char SpinBoxShadowX[] = "spinBox_shadowX";
constexpr char SpinBoxShadowY[] = "spinBox_shadowY";
constexpr char SpinBoxTransparent[] = "spinBox_transparent";
constexpr char SpinBoxW[] = "spinBox_w";
constexpr char SpinBoxX[] = "spinBox_x";
constexpr char SpinBoxY[] = "spinBox_y";
constexpr char StrikeOutButton[] = "tb_strikeOut";
constexpr char TextColorButton[] = "tb_colorEdit";
constexpr char UnderlineButton[] = "tb_underLine";
constexpr char VolumeLabel[] = "label_9";
constexpr char VolumeValue[] = "label_8";
constexpr char WidgetDebug[] = "widget_debug";
constexpr char WidgetGeometry[] = "widget_geometry";
constexpr char WidgetUrl[] = "widget_url";
// Each constant is a constexpr array in a header, so every file that includes it gets its own
// copy; compare names by their text, not by pointer.
constexpr char WidgetVolume[] = "widget_volume";
} // namespace PanelName
