#pragma once

#include <QString>
#include <atomic>
#include <functional>

namespace audio {

// Shared between a decode on a worker thread and the window that shows it: how far it got, in
// thousandths, and whether the person asked it to stop.
struct Progress
{
    std::atomic<int> permille{0};
    std::atomic<bool> cancel{false};
};

// Decodes the first audio stream of the file and hands its samples, the channels averaged into
// one, to sink in order, as floats in [-1, 1]. sampleRate is set before the first call.
// Fails with a reason in error, also when cancelled (progress->cancel) or without an audio
// stream.
bool decode(const QString &path, int *sampleRate,
            const std::function<void(const float *samples, int count)> &sink, Progress *progress,
            QString *error);

} // namespace audio
