/*
 * Converts between frame counts and hh:mm:ss:ff text. format splits a count into hours, minutes,
 * seconds and leftover frames at the given rate. parse reads one to four colon-separated digit
 * fields, checks each against its unit's range, and sums them in 64 bits before checking that the
 * total fits in 32 bits.
 */
#include "host/timeline/timecode.h"

#include <QStringList>
#include <QVector>
#include <climits>

namespace timecode {

QString format(qint64 frames, int framesPerSecond)
{
    const qint64 fps = qMax(1, framesPerSecond);
    const bool negative = frames < 0;
    // The magnitude of the smallest 64-bit number does not fit; no caption gets near it.
    const quint64 n = negative ? quint64(-(frames + 1)) + 1 : quint64(frames);
    const quint64 seconds = n / quint64(fps);
    const QLatin1Char zero('0');
    // At 25 fps, 93779 frames is 3751 seconds and 4 frames, giving 01:02:31:04; above 100 fps the
    // frames field gets three digits.
    return QStringLiteral("%1%2:%3:%4:%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(seconds / 3600, 2, 10, zero)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero)
        .arg(n % quint64(fps), fps > 100 ? 3 : 2, 10, zero);
}

std::optional<qint32> parse(const QString &text, int framesPerSecond)
{
    if (framesPerSecond < 1)
        return std::nullopt;
    const QStringList fields = text.trimmed().split(QLatin1Char(':'));
    if (fields.size() > 4)
        return std::nullopt;
    QVector<qint64> values;
    for (const QString &field : fields) {
        // Digits only: no signs, spaces or exponents inside a field.
        if (field.isEmpty() || field.size() > 12)
            return std::nullopt;
        for (const QChar c : field)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        values.append(field.toLongLong());
    }
    // Right to left: frames, seconds, minutes, hours.
    const int n = values.size();
    qint64 frames = values[n - 1];
    // A lone field is a raw frame count with no limit, as in "150"; with more fields, the last
    // must be below the rate.
    if (n > 1 && frames >= framesPerSecond)
        return std::nullopt;
    static constexpr qint64 secondsPerUnit[] = {0, 1, 60, 3600};
    for (int k = 1; k < n; ++k) {
        const qint64 v = values[n - 1 - k];
        if (k < 3 && v >= 60)
            return std::nullopt;
        const qint64 scale = secondsPerUnit[k] * framesPerSecond;
        // The check runs before multiplying, so the sum cannot overflow. Hours have no 60 limit,
        // but at 25 fps any value above 23860 is refused.
        if (v > INT_MAX / scale)
            return std::nullopt;
        frames += v * scale;
    }
    if (frames > INT_MAX)
        return std::nullopt;
    return qint32(frames);
}

} // namespace timecode
