#pragma once

#include "host/project/timebase.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Burns pictures into a video: every frame is decoded, the picture for it drawn over it, and the
// result encoded as H.264 with libx264; audio streams are copied unchanged where the target's
// format holds them and encoded anew where not (AAC where it can), and frame rate, duration and
// timestamps stay those of the source. The file appears only when it is complete.
class VideoExporter final
{
public:
    struct Settings
    {
        QString source;
        QString target;
        // libx264's constant rate factor (0 to 51) and speed preset.
        int crf = 18;
        QString preset = QStringLiteral("medium");
        // The frame rate the overlay counts frames in.
        FrameRate frameRate = 25;
    };
    struct Progress
    {
        qint64 frames = 0;
        qint64 totalFrames = 0;
        double framesPerSecond = 0;
        double secondsLeft = 0;
    };
    // A picture to draw over a frame, premultiplied ARGB, and where its top left corner goes.
    struct Picture
    {
        QImage image;
        QPoint at;
    };
    // The pictures over frame n (at the overlay's frame rate); none leave the frame as it is.
    using Overlay = std::function<QVector<Picture>(qint64 frame)>;
    // Called after each frame; returning false cancels the export.
    using ProgressHandler = std::function<bool(const Progress &)>;

    static QStringList presets();

    // On failure or cancel no target file is left (an existing one stays as it was) and error
    // says why.
    static bool run(const Settings &settings, const Overlay &overlay,
                    const ProgressHandler &progress, QString *error);
    // The same with the video's work on a worker thread, while the calling thread goes on with
    // its events: overlay and progress are called on the calling thread, frame by frame in
    // order, and nothing is called after progress returned false.
    static bool runOnWorker(const Settings &settings, const Overlay &overlay,
                            const ProgressHandler &progress, QString *error);
};
