#include "host/audio/analyzer.h"

#include <QThread>

struct AudioAnalyzer::Job
{
    QString path;
    bool withSpectrogram = false;
    audio::Progress progress;
    audio::Analysis result;
    bool ok = false;
    QString error;
};

AudioAnalyzer::AudioAnalyzer(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_job)
            emit progress(m_job->progress.permille / 10);
    });
}

AudioAnalyzer::~AudioAnalyzer()
{
    stopJob();
}

void AudioAnalyzer::stopJob()
{
    ++m_generation;
    if (!m_thread)
        return;
    m_job->progress.cancel = true;
    m_thread->disconnect(this);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_job.reset();
    m_poll.stop();
}

void AudioAnalyzer::start(const QString &path, bool withSpectrogram)
{
    stopJob();
    m_path = path;
    m_analysis.reset();
    auto job = std::make_shared<Job>();
    job->path = path;
    job->withSpectrogram = withSpectrogram;
    m_job = job;
    m_thread = QThread::create([job] {
        job->ok =
            audio::load(job->path, &job->result, &job->progress, &job->error, job->withSpectrogram);
    });
    const quint64 generation = ++m_generation;
    connect(m_thread, &QThread::finished, this, [this, generation] {
        if (generation == m_generation && m_thread)
            jobDone();
    });
    m_thread->start(QThread::LowPriority);
    m_poll.start();
    emit progress(0);
}

void AudioAnalyzer::cancel()
{
    if (!m_job)
        return;
    stopJob();
    emit cancelled();
}

void AudioAnalyzer::clear()
{
    stopJob();
    m_path.clear();
    m_analysis.reset();
}

void AudioAnalyzer::jobDone()
{
    std::shared_ptr<Job> job = m_job;
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_job.reset();
    m_poll.stop();
    if (!job)
        return;
    if (!job->ok) {
        emit failed(job->error);
        return;
    }
    m_analysis = std::make_shared<const audio::Analysis>(std::move(job->result));
    emit finished();
}
