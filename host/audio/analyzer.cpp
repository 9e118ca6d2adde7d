#include "host/audio/analyzer.h"

struct AudioAnalyzer::Job
{
    audio::Progress progress;
    audio::Analysis result;
};

AudioAnalyzer::AudioAnalyzer(QObject *parent) : QObject(parent)
{
    connect(&m_runner, &JobRunner::progress, this,
            [this](int permille) { emit progress(permille / 10); });
    connect(&m_runner, &JobRunner::failed, this, &AudioAnalyzer::failed);
    connect(&m_runner, &JobRunner::cancelled, this, &AudioAnalyzer::cancelled);
    connect(&m_runner, &JobRunner::finished, this, [this] {
        m_analysis = std::make_shared<const audio::Analysis>(std::move(m_job->result));
        m_job.reset();
        emit finished();
    });
}

AudioAnalyzer::~AudioAnalyzer() = default;

void AudioAnalyzer::start(const QString &path, bool withSpectrogram)
{
    m_runner.discard();
    m_path = path;
    m_analysis.reset();
    auto job = std::make_shared<Job>();
    m_job = job;
    m_runner.start(
        [job, path, withSpectrogram](QString *error) {
            return audio::load(path, &job->result, &job->progress, error, withSpectrogram);
        },
        &job->progress.permille, &job->progress.cancel, QThread::LowPriority);
    emit progress(0);
}

void AudioAnalyzer::cancel()
{
    m_runner.cancel();
}

void AudioAnalyzer::clear()
{
    m_runner.discard();
    m_path.clear();
    m_analysis.reset();
}
