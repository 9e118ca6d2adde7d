#pragma once

#include "host/subtitles/asslook.h"
#include "host/subtitles/assstyle.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <vector>

namespace subtitles {

// One cue as a subtitle file holds it: times in milliseconds, text as plain lines joined by
// '\n', and the font styles that cover the whole text.
struct Cue
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // The text with inline tags (<b>, <i>, <u>, <s>, <font color>) where only parts of it are
    // formatted; empty when the styles above say it all.
    QString markup;
    // Only written to ASS: how the caption looks on the canvas.
    QFont font;
    QColor color = Qt::white;
    QPointF position;
    double rotation = 0;
    double fontHeight = 0; // ascent plus descent on the canvas, in pixels: ASS's font size
    // A styled caption's outline, shadow, box and wrapping as ASS says them; not styled: none,
    // as plain captions have. Alignment is 1 left, 2 centre, 3 right, its lines' block as wide
    // as blockWidth around the position.
    AssStyle style;
    // What the caption's look is called (its template's name): the name of its ASS style.
    QString lookName;
    int alignment = 2;
    double blockWidth = 0;
    // Where the cue starts in the file it was read from (1-based); 0 when not read from a file.
    int line = 0;
    // How a styled file shows it, when it says.
    CueLook look;
};

// A cue that was left out of an import, and why.
struct Skipped
{
    int line = 0;
    QString reason;
};

// Shared between long work on a worker thread and the window that shows it.
struct Progress
{
    std::atomic<bool> cancelled{false};
    std::atomic<int> permille{0};

    void set(qint64 done, qint64 total)
    {
        permille.store(total > 0 ? int(qBound<qint64>(0, done * 1000 / total, 1000)) : 0,
                       std::memory_order_relaxed);
    }
    bool isCancelled() const { return cancelled.load(std::memory_order_relaxed); }
};

} // namespace subtitles
