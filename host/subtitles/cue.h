#pragma once

#include "host/subtitles/asslook.h"
#include "host/subtitles/assstyle.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

namespace subtitles {

// A part of a cue that most cues lack, held apart and made on first write: a film's million
// plain cues would otherwise carry it a million times. Reads of a missing part see its defaults.
template <class T> class Rare
{
public:
    Rare() = default;
    Rare(const Rare &o) : m_part(o.m_part ? std::make_unique<T>(*o.m_part) : nullptr) {}
    Rare(Rare &&) noexcept = default;
    Rare &operator=(const Rare &o)
    {
        if (this != &o)
            m_part = o.m_part ? std::make_unique<T>(*o.m_part) : nullptr;
        return *this;
    }
    Rare &operator=(Rare &&) noexcept = default;
    Rare &operator=(T part)
    {
        m_part = std::make_unique<T>(std::move(part));
        return *this;
    }

    const T &operator*() const { return m_part ? *m_part : defaults(); }
    const T *operator->() const { return &**this; }
    T &edit()
    {
        if (!m_part)
            m_part = std::make_unique<T>();
        return *m_part;
    }
    bool isSet() const { return bool(m_part); }

private:
    static const T &defaults()
    {
        static const T none;
        return none;
    }
    std::unique_ptr<T> m_part;
};

// How a caption looks on the canvas, as only an ASS file carries it.
struct CanvasLook
{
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
};

// One cue as a subtitle file holds it: times in milliseconds, text as plain lines joined by
// '\n', and the font styles that cover the whole text.
struct Cue
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    // The text with inline tags (<b>, <i>, <u>, <s>, <font color>) where only parts of it are
    // formatted; empty when the font styles below say it all.
    QString markup;
    // Where the cue starts in the file it was read from (1-based); 0 when not read from a file.
    int line = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // Only written to ASS: how the caption looks on the canvas.
    Rare<CanvasLook> canvas;
    // How a styled file shows it, when it says.
    Rare<CueLook> look;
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
