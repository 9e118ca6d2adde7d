#pragma once

#include <QString>
#include <optional>

// Times in the editor count frames. A timecode writes a frame count as hours, minutes, seconds
// and frames (hh:mm:ss:ff) at a whole number of frames per second.
namespace timecode {

// "01:02:03:04"; hours grow past two digits when they must; negative times get a leading '-'.
QString format(qint64 frames, int framesPerSecond);

// Reads "hh:mm:ss:ff", the shorter "mm:ss:ff" and "ss:ff", or a frame count alone ("150").
// Minutes and seconds must be below 60 and frames below the frame rate when written as fields.
// Nothing, when the text is not a time or the time does not fit a caption's 32-bit span.
std::optional<qint32> parse(const QString &text, int framesPerSecond);

} // namespace timecode
