#include "host/project/timecode.h"

#include <QStringList>
#include <QVector>
#include <climits>

namespace timecode {

namespace {

// The magnitude of the smallest 64-bit number does not fit; no caption gets near it.
quint64 magnitude(qint64 v)
{
    return v < 0 ? quint64(-(v + 1)) + 1 : quint64(v);
}

QString fields(bool negative, quint64 seconds, quint64 part, QChar separator, int partDigits)
{
    const QLatin1Char zero('0');
    return QStringLiteral("%1%2:%3:%4%5%6")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(seconds / 3600, 2, 10, zero)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero)
        .arg(separator)
        .arg(part, partDigits, 10, zero);
}

// The label a drop-frame count gives frame n: the frames skipped so far added back.
quint64 dropFrameLabel(quint64 n, quint64 drop, quint64 nominal)
{
    const quint64 perTenMinutes = nominal * 600 - drop * 9;
    const quint64 perMinute = nominal * 60 - drop;
    const quint64 tens = n / perTenMinutes;
    const quint64 rest = n % perTenMinutes;
    n += drop * 9 * tens;
    if (rest > drop)
        n += drop * ((rest - drop) / perMinute);
    return n;
}

bool digitsOnly(const QString &field, int maxDigits)
{
    if (field.isEmpty() || field.size() > maxDigits)
        return false;
    for (const QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// With frame times that vary, a timecode's seconds are the clock's and its frames count from the
// first frame that second: the frame that begins at or after its start.
qint64 firstFrameOfSecond(qint64 seconds, const FrameRate &r)
{
    return r.frameShownAtUs(seconds * 1000000 - 1) + 1;
}

std::optional<qint32> fitting(qint64 frames)
{
    if (frames < 0 || frames > INT_MAX)
        return std::nullopt;
    return qint32(frames);
}

} // namespace

QString format(qint64 frames, const FrameRate &rate, Style style)
{
    const FrameRate r = rate.isValid() ? rate : FrameRate();
    const bool negative = frames < 0;
    if (style == Style::Milliseconds) {
        const quint64 ms = magnitude(r.msAt(frames));
        return fields(negative, ms / 1000, ms % 1000, QLatin1Char('.'), 3);
    }
    const quint64 fps = quint64(r.nominal());
    if (r.isVariable() && !negative) {
        const qint64 us = r.usAt(frames);
        const qint64 seconds = us / 1000000;
        return fields(false, quint64(seconds), quint64(frames - firstFrameOfSecond(seconds, r)),
                      QLatin1Char(':'), fps > 100 ? 3 : 2);
    }
    const int drop = style == Style::Standard ? r.dropFrames() : 0;
    quint64 n = magnitude(frames);
    if (drop > 0)
        n = dropFrameLabel(n, quint64(drop), fps);
    return fields(negative, n / fps, n % fps, QLatin1Char(drop > 0 ? ';' : ':'), fps > 100 ? 3 : 2);
}

std::optional<qint32> parse(const QString &text, const FrameRate &rate)
{
    if (!rate.isValid())
        return std::nullopt;
    const QString t = text.trimmed();
    const qint64 fps = rate.nominal();

    // hh:mm:ss.mmm: the milliseconds after the last point or comma.
    const int point = qMax(t.lastIndexOf(QLatin1Char('.')), t.lastIndexOf(QLatin1Char(',')));
    const int semicolon = t.lastIndexOf(QLatin1Char(';'));
    QString head = t;
    QString tail;
    enum { Frames, DropFrame, Millis } form = Frames;
    if (point >= 0 && semicolon < 0) {
        form = Millis;
        head = t.left(point);
        tail = t.mid(point + 1);
        if (!digitsOnly(tail, 3))
            return std::nullopt;
    } else if (semicolon >= 0 && point < 0) {
        if (rate.dropFrames() == 0)
            return std::nullopt;
        form = DropFrame;
        head = t.left(semicolon);
        tail = t.mid(semicolon + 1);
        if (!digitsOnly(tail, 12))
            return std::nullopt;
    } else if (point >= 0 || semicolon >= 0) {
        return std::nullopt;
    }

    QStringList parts = head.split(QLatin1Char(':'));
    if (form != Frames)
        parts.append(tail);
    if (parts.size() > 4)
        return std::nullopt;
    QVector<qint64> values;
    for (const QString &field : parts) {
        // Digits only: no signs, spaces or exponents inside a field.
        if (!digitsOnly(field, 12))
            return std::nullopt;
        values.append(field.toLongLong());
    }
    const int n = values.size();
    // "1.5" could be frames or seconds: the milliseconds form needs its minutes.
    if ((form == Millis && n < 3) || (form == DropFrame && n < 2))
        return std::nullopt;
    // Right to left: the part (frames or milliseconds), seconds, minutes, hours.
    static constexpr qint64 secondsPerUnit[] = {0, 1, 60, 3600};
    qint64 seconds = 0;
    for (int k = 1; k < n; ++k) {
        const qint64 v = values[n - 1 - k];
        if (k < 3 && v >= 60)
            return std::nullopt;
        // Hours far beyond any caption: the sum below stays well inside 64 bits.
        if (v > INT_MAX)
            return std::nullopt;
        seconds += v * secondsPerUnit[k];
    }
    const qint64 part = values[n - 1];
    switch (form) {
    case Millis: {
        // ".5" is half a second.
        qint64 ms = part;
        for (int i = tail.size(); i < 3; ++i)
            ms *= 10;
        return fitting(rate.frameAtMs(seconds * 1000 + ms));
    }
    case DropFrame: {
        const qint64 drop = rate.dropFrames();
        if (part >= fps)
            return std::nullopt;
        const qint64 minutes = seconds / 60;
        // The count skips the first labels of each minute but every tenth.
        if (seconds % 60 == 0 && part < drop && minutes % 10 != 0)
            return std::nullopt;
        return fitting(seconds * fps + part - drop * (minutes - minutes / 10));
    }
    case Frames:
        break;
    }
    if (n == 1)
        return fitting(part);
    if (rate.isVariable()) {
        const qint64 first = firstFrameOfSecond(seconds, rate);
        if (part >= firstFrameOfSecond(seconds + 1, rate) - first)
            return std::nullopt;
        return fitting(first + part);
    }
    if (part >= fps)
        return std::nullopt;
    return fitting(seconds * fps + part);
}

qint64 frameOfSecond(qint64 seconds, const FrameRate &rate, Style style)
{
    const FrameRate r = rate.isValid() ? rate : FrameRate();
    if (style == Style::Milliseconds)
        return r.frameAtMs(seconds * 1000);
    if (r.isVariable())
        return firstFrameOfSecond(seconds, r);
    const qint64 drop = style == Style::Standard ? r.dropFrames() : 0;
    const qint64 minutes = seconds / 60;
    const qint64 skipped = seconds % 60 == 0 && minutes % 10 != 0 ? drop : 0;
    return seconds * r.nominal() + skipped - drop * (minutes - minutes / 10);
}

} // namespace timecode
