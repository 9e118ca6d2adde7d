#pragma once

#include "host/audio/analysis.h"
#include "host/project/jobrunner.h"

#include <QObject>
#include <memory>

// Runs the analysis of a film's sound on a worker thread, one at a time: starting another
// cancels the one running. The editor stays usable meanwhile.
class AudioAnalyzer final : public QObject
{
    Q_OBJECT
public:
    explicit AudioAnalyzer(QObject *parent = nullptr);
    ~AudioAnalyzer() override;

    // withSpectrogram: the analysis also holds the sound's spectrogram.
    void start(const QString &path, bool withSpectrogram = false);
    void cancel();
    // Forgets the last analysis (no sound to show).
    void clear();
    bool isRunning() const { return m_runner.isRunning(); }
    QString path() const { return m_path; }
    // The last finished analysis, or null.
    std::shared_ptr<const audio::Analysis> analysis() const { return m_analysis; }

signals:
    void progress(int percent);
    void finished();
    void failed(const QString &reason);
    void cancelled();

private:
    struct Job;

    JobRunner m_runner;
    std::shared_ptr<Job> m_job;
    QString m_path;
    std::shared_ptr<const audio::Analysis> m_analysis;
};
