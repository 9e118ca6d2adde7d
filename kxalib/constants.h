#pragma once

#include <QRgb>
#include <QtGlobal>

// The codes and keys that pass between the editor and its item modules. Projects store them
// and modules hand them across, so none of them ever changes its value.
namespace kxa {

// DObject::kind: the place an object is made for.
enum ObjectKind : quint32 { TimelineKind = 1, CanvasKind = 2, LibraryKind = 3 };

// DObject::type and ObjectItem::type(). Captions are the one type this module makes; the
// editor's other types only matter to the common panel's choice of groups.
enum ObjectType : quint32 { CaptionType = 3 };
constexpr quint32 TypesWithoutGeometry[] = {1, 4};
constexpr quint32 TypesWithoutSound[] = {2, CaptionType, 5};
constexpr quint32 TypesWithoutFile[] = {CaptionType};

// ObjectItem::snapshot(action, code): what an edit is about to change.
enum Undo_UpdateAction { Undo_Geometry = 1, Undo_Property = 2 };
enum Undo_Code : int {
    Undo_NoCode = 0, // with Undo_Geometry: geometry, colour and mute
    Undo_FontFamily = 1,
    Undo_FontSize = 2,
    Undo_Bold = 3,
    Undo_Italic = 4,
    Undo_Underline = 5,
    Undo_StrikeOut = 6,
    Undo_Text = 11,
    Undo_Floating = 12,
    Undo_Rotation = 101,
    Undo_Transparency = 102,
    Undo_Volume = 103,
    Undo_Name = 104,
    // The caption's style, each key its own code.
    Undo_OutlineWidth = 200,
    Undo_OutlineColor = 201,
    Undo_ShadowOffsetX = 202,
    Undo_ShadowOffsetY = 203,
    Undo_ShadowBlur = 204,
    Undo_ShadowColor = 205,
    Undo_BoxColor = 206,
    Undo_BoxPadding = 207,
    Undo_BoxRadius = 208,
    Undo_TextAlign = 209,
    Undo_TextWrap = 210,
};

// ObjectItem::setAttributes(): the flag sets of the library tile and timeline clip bases.
constexpr quint64 ResourceItemAttributes = 0x12;
constexpr quint64 TimeLineItemAttributes = 0x08;

// Keys of an object's property store, with their value types: the text (UTF-8), the font
// (QFont::toString() in UTF-8), the colour (QColor::rgba()), whether the caption floats on the
// desktop during its span, the volume (0 to MaxVolume) and whether the object is muted.
namespace Key {
constexpr char Content[] = "content";         // Value::Text
constexpr char Font[] = "font";               // Value::Font
constexpr char Color[] = "color";             // Value::Color
constexpr char DesktopText[] = "desktoptext"; // Value::Boolean
constexpr char Volume[] = "volume";           // Value::Integer
constexpr char Silence[] = "silence";         // Value::Boolean
// A caption's style, each absent until set; a caption storing none of them is drawn and stored
// as before they existed. Sizes are pixels: the outline's width, the shadow's offset right and
// down and its blur, the box's padding around each line and its corner radius. Alignment is 0
// left, 1 centre, 2 right; wrapping breaks lines at the caption's width. A caption on its box's
// bottom edge has its last line there, and more lines grow upward.
constexpr char OutlineWidth[] = "outlinewidth";   // Value::Integer
constexpr char OutlineColor[] = "outlinecolor";   // Value::Color
constexpr char ShadowOffsetX[] = "shadowoffsetx"; // Value::Integer
constexpr char ShadowOffsetY[] = "shadowoffsety"; // Value::Integer
constexpr char ShadowBlur[] = "shadowblur";       // Value::Integer
constexpr char ShadowColor[] = "shadowcolor";     // Value::Color
constexpr char BoxColor[] = "boxcolor";           // Value::Color; absent: no box
constexpr char BoxPadding[] = "boxpadding";       // Value::Integer
constexpr char BoxRadius[] = "boxradius";         // Value::Integer
constexpr char TextAlign[] = "textalign";         // Value::Integer
constexpr char TextWrap[] = "textwrap";           // Value::Boolean
constexpr char TextBottom[] = "textbottom";       // Value::Boolean
constexpr char Markup[] = "markup"; // Value::Boolean
} // namespace Key
// What an absent key stands for.
constexpr QRgb DefaultTextColor = 0xFFFF0000u; // opaque red
constexpr int DefaultFontPointSize = 22;
constexpr int MaxVolume = 128;                    // also the volume of an object that stores none
constexpr QRgb DefaultOutlineColor = 0xFF000000u; // opaque black
constexpr QRgb DefaultShadowColor = 0xA0000000u;  // black, a little transparent

// Dynamic properties of the application object: the configuration object (a void * to the
// share::ConfigListener) and the display scale. Then the keys of the configuration's map: the
// item whose coordinates are the canvas's, and the canvas rectangle in those coordinates.
namespace AppProperty {
constexpr char Config[] = "Config";
constexpr char Dpi[] = "dpi";
} // namespace AppProperty
namespace ConfigKey {
constexpr char CanvasItem[] = "CanvasItem"; // Value::Pointer
constexpr char CanvasRect[] = "CanvasRect"; // Value::Rectangle
} // namespace ConfigKey

} // namespace kxa
