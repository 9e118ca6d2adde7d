#pragma once

#include "host/project/timebase.h"

#include <QSize>
#include <QString>
#include <memory>
#include <utility>

// The video under the captions: its file, picture size and length in frames. Without a file (or
// while it is missing) the canvas keeps its size and the timeline its length.
struct ProjectVideo
{
    // The canvas when there is no video to take the size of; templates give their font sizes
    // for a canvas this high.
    static constexpr QSize DefaultSize{1280, 720};

    QString path;
    QSize size = DefaultSize;
    int frames = 0;

    // The same file with the picture size and length read from it; a file that gives no size
    // leaves the canvas at the default.
    ProjectVideo withFormat(QSize size, int frames) const
    {
        return ProjectVideo{path, size.isEmpty() ? DefaultSize : size, qMax(0, frames)};
    }
    bool operator==(const ProjectVideo &o) const
    {
        return path == o.path && size == o.size && frames == o.frames;
    }
    bool operator!=(const ProjectVideo &o) const { return !(*this == o); }
};

// The frame times found in a video, counted at its rate (null when its frames keep to it).
// While that video is the project's and the project counts at that rate, its frames stand at
// those times.
class VideoFrameTimes final
{
public:
    void set(const QString &videoPath, const FrameRate &rate,
             std::shared_ptr<const FrameTimes> times)
    {
        m_path = videoPath;
        m_rate = rate.fraction();
        m_times = std::move(times);
    }
    // The project's rate standing at the video's frame times when they are its, else its own.
    FrameRate applyTo(const FrameRate &rate, const ProjectVideo &video) const
    {
        const bool ours =
            m_times && !video.path.isEmpty() && video.path == m_path && rate.fraction() == m_rate;
        return rate.withTimes(ours ? m_times : nullptr);
    }

private:
    QString m_path;
    FrameRate m_rate = FrameRate(0);
    std::shared_ptr<const FrameTimes> m_times;
};
