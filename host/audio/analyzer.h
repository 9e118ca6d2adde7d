#pragma once

#include "host/audio/analysis.h"
#include "host/project/jobrunner.h"

#include <QObject>
#include <memory>

// Runs the analysis of a film's sound on a worker thread, one at a time: starting another
// cancels the one running. The editor stays usable meanwhile.
class AudioAnalyzer final : public FileJob
{
    Q_OBJECT
public:
    explicit AudioAnalyzer(QObject *parent = nullptr);
    ~AudioAnalyzer() override;

    // withSpectrogram: the analysis also holds the sound's spectrogram.
    void start(const QString &path, bool withSpectrogram = false);
    // Forgets the last analysis (no sound to show).
    void clear();
    // The last finished analysis, or null.
    std::shared_ptr<const audio::Analysis> analysis() const { return m_analysis; }

signals:
    void finished();

private:
    std::shared_ptr<const audio::Analysis> m_analysis;
};
