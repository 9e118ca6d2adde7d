#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// How a styled subtitle file shows its cues: ASS/SSA styles and override tags, SubRip's {\anN}
// and WebVTT's cue settings, in shares of the picture so that any canvas can take them.
namespace subtitles {

struct CueLook
{
    // Set from an ASS style or tags: family, size, colours, outline, shadow and box.
    bool styled = false;
    bool hasColour = false; // the primary colour alone, as SubRip's <font color> gives it
    QString family;
    double size = 0; // the font's height as a share of the picture's height
    QColor primary = Qt::white;
    QColor outlineColour = Qt::black;
    QColor backColour = Qt::black;
    double outline = 0; // shares of the picture's height
    double shadow = 0;
    bool box = false; // BorderStyle 3: a box in the outline colour, outline its padding
    bool bold = false, italic = false, underline = false, strikeOut = false;
    // Where: a numpad alignment (0: as the template places it), an anchor point when the cue
    // says one (\pos), and the margins (left and right in shares of the width, vertical of the
    // height).
    int alignment = 0;
    bool hasPosition = false;
    QPointF position;
    double marginLeft = 0, marginRight = 0, marginVertical = 0;
    // The font sizes in the cue's markup are an ASS script's, each unit this share of the
    // picture's height; 0: they are points.
    double runSizeUnit = 0;
};

// An ASS script's picture size and styles.
struct AssScript
{
    QSizeF playRes{384, 288};
    QHash<QString, CueLook> styles; // by name, lower case
};

AssScript parseAssScript(const QByteArray &text);

// The look of one event as FFmpeg's decoders hand it over ("ReadOrder,Layer,Style,Name,MarginL,
// MarginR,MarginV,Effect,Text"): its style, its own margins and the tags of its first override
// block. What a caption cannot show (\move, \fad, \t, karaoke, clips, ...) is named in
// unsupported. With fontsAsRuns (SubRip's <font face size>, as FFmpeg hands them over) \fn and \fs
// are left to the text's runs.
CueLook lookOfEvent(const AssScript &script, const QString &event, QStringList *unsupported,
                    bool fontsAsRuns = false);

// The placement a WebVTT cue's settings ("line:10% position:30% align:start") give.
CueLook lookOfWebVttSettings(const QByteArray &settings);

} // namespace subtitles
