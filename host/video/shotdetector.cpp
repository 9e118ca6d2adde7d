#include "host/video/shotdetector.h"

#include "host/video/shotchanges.h"

#include <QThread>

struct ShotDetector::Job
{
    QString path;
    double threshold = 0;
    audio::Progress progress;
    std::vector<double> cuts;
    bool ok = false;
    bool fromCache = false;
    QString error;
};

ShotDetector::ShotDetector(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (m_job)
            emit progress(m_job->progress.permille / 10);
    });
}

ShotDetector::~ShotDetector()
{
    stopJob();
}

void ShotDetector::stopJob()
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

void ShotDetector::start(const QString &path, double threshold)
{
    stopJob();
    m_path = path;
    m_threshold = threshold;
    m_cuts.clear();
    m_done = false;
    auto job = std::make_shared<Job>();
    job->path = path;
    job->threshold = threshold;
    m_job = job;
    m_thread = QThread::create([job] {
        job->ok = shots::load(job->path, job->threshold, &job->cuts, &job->progress, &job->error,
                              &job->fromCache);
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

void ShotDetector::cancel()
{
    if (!m_job)
        return;
    stopJob();
    emit cancelled();
}

void ShotDetector::clear()
{
    stopJob();
    m_path.clear();
    m_cuts.clear();
    m_done = false;
}

void ShotDetector::jobDone()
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
    m_cuts = std::move(job->cuts);
    m_fromCache = job->fromCache;
    m_done = true;
    emit finished();
}
