#pragma once

#include "host/subtitles/inlinetags.h"

#include <QString>
#include <vector>

// The text of an ASS event, as FFmpeg's subtitle decoders hand every text format over and its
// encoders take it back.
namespace asstext {

struct Plain
{
    QString text; // lines joined by '\n', override blocks removed
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // The text in runs of one look: bold, italic, underline, strike-out, the colour set by \c or
    // \1c (invalid where the event's style colours it) and the face and size set by \fn and \fs
    // (empty and 0 where the style's own). A size is \fs's number: points as FFmpeg's decoders
    // hand SubRip's <font size> over, the script's own units (of its PlayResY) asPlayers.
    std::vector<kxa::markup::Run> runs;
};

// Removes override blocks ("{\..."), turns \N and \n into line breaks, \h into a no-break
// space and \{ \} into braces, and tells which styles cover every visible character. asPlayers
// reads an ASS script's own text as players show it: every brace pair is a block (one without
// tags a comment) and vector drawings (\p1) are no text.
Plain toPlain(const QString &assText, bool asPlayers = false);

// The event's text field: everything after the eighth comma of "ReadOrder,Layer,Style,Name,
// MarginL,MarginR,MarginV,Effect,Text".
QString eventText(const QString &assEvent);

// Plain text as ASS event text. Braces are escaped when the text goes into an ASS file, where a
// renderer would take them for a block; the SubRip and WebVTT encoders take them literally.
// Neither format can hold a backslash followed by N, n or h as text.
QString fromPlain(const QString &plain, bool escapeForAss);

} // namespace asstext
