/*
 * Runs audio::load through FileJob::run. start drops the last result and gives run the load, the
 * job's progress and cancel fields, and a completion that publishes the analysis and emits
 * finished. clear calls discard and drops the result.
 */
#include "host/audio/analyzer.h"

AudioAnalyzer::AudioAnalyzer(QObject *parent) : FileJob(parent) {}

AudioAnalyzer::~AudioAnalyzer() = default;

void AudioAnalyzer::start(const QString &path, bool withSpectrogram)
{
    struct Job
    {
        audio::Progress progress;
        audio::Analysis result;
    };
    m_analysis.reset();
    auto job = std::make_shared<Job>();
    run(
        path,
        [job, path, withSpectrogram](QString *error) {
            return audio::load(path, &job->result, &job->progress, error, withSpectrogram);
        },
        &job->progress.permille, &job->progress.cancel,
        [this, job] {
            m_analysis = std::make_shared<const audio::Analysis>(std::move(job->result));
            emit finished();
        });
}

void AudioAnalyzer::clear()
{
    discard();
    m_analysis.reset();
}
