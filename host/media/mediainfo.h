#pragma once

#include "host/project/timebase.h"

#include <QSize>
#include <QString>

// What the editor needs to know about a video file before it shows or exports it.
struct MediaInfo
{
    QSize size;
    // The video stream's frame rate as the file gives it, and as the editor counts frames: a
    // fraction a hair off a common rate is that rate.
    int rateNumerator = 0;
    int rateDenominator = 1;
    FrameRate frameRate = FrameRate(0);
    // Frames of the video stream, and how long it plays in microseconds.
    qint64 frames = 0;
    qint64 durationUs = 0;
    int audioStreams = 0;
    // How the picture's Y'CbCr turns into RGB, as the file marks it: an FFmpeg AVColorSpace
    // (unspecified when unmarked) and whether it uses the full range of values.
    int colorSpace = 2;
    bool fullRange = false;
};

namespace media {

// Opens the file with FFmpeg's demuxers and reads its video stream's format. A file that is
// missing, not a video FFmpeg can decode, or without a picture fails with a reason.
bool probe(const QString &path, MediaInfo *out, QString *error);

} // namespace media
