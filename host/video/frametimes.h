#pragma once

#include "host/audio/audiodecode.h"
#include "host/project/jobrunner.h"
#include "host/project/timebase.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace media {

// The start times of the video stream's frames in microseconds from the stream's start, in the
// order they are shown, read from the packets' timestamps without decoding a picture. Fails with
// a reason, also when cancelled or when the packets carry no times.
bool readFrameTimes(const QString &path, std::vector<qint64> *us, audio::Progress *progress,
                    QString *error);

// The frame times of a video whose frames do not keep to rate (null when they do), read from the
// cache when it matches the file, else from the file and then cached.
bool loadFrameTimes(const QString &path, const FrameRate &rate,
                    std::shared_ptr<const FrameTimes> *out, audio::Progress *progress,
                    QString *error);

} // namespace media

// Reads a video's frame times on a worker thread, one video at a time: starting another cancels
// the one running.
class FrameTimesReader final : public FileJob
{
    Q_OBJECT
public:
    explicit FrameTimesReader(QObject *parent = nullptr);
    ~FrameTimesReader() override;

    void start(const QString &path, const FrameRate &rate);
    // Stops without a word: the video is another one now.
    void clear() { discard(); }

signals:
    // times is null for a video whose frames keep to its rate.
    void finished(const QString &path, const FrameRate &rate,
                  std::shared_ptr<const FrameTimes> times);
};
