#include "host/video/shotdetector.h"

#include "host/video/shotchanges.h"

struct ShotDetector::Job
{
    audio::Progress progress;
    std::vector<double> cuts;
    bool fromCache = false;
};

ShotDetector::ShotDetector(QObject *parent) : QObject(parent)
{
    connect(&m_runner, &JobRunner::progress, this,
            [this](int permille) { emit progress(permille / 10); });
    connect(&m_runner, &JobRunner::failed, this, &ShotDetector::failed);
    connect(&m_runner, &JobRunner::cancelled, this, &ShotDetector::cancelled);
    connect(&m_runner, &JobRunner::finished, this, [this] {
        m_cuts = std::move(m_job->cuts);
        m_fromCache = m_job->fromCache;
        m_job.reset();
        m_done = true;
        emit finished();
    });
}

ShotDetector::~ShotDetector() = default;

void ShotDetector::start(const QString &path, double threshold)
{
    m_runner.discard();
    m_path = path;
    m_threshold = threshold;
    m_cuts.clear();
    m_done = false;
    auto job = std::make_shared<Job>();
    m_job = job;
    m_runner.start(
        [job, path, threshold](QString *error) {
            return shots::load(path, threshold, &job->cuts, &job->progress, error, &job->fromCache);
        },
        &job->progress.permille, &job->progress.cancel, QThread::LowPriority);
    emit progress(0);
}

void ShotDetector::cancel()
{
    m_runner.cancel();
}

void ShotDetector::clear()
{
    m_runner.discard();
    m_path.clear();
    m_cuts.clear();
    m_done = false;
}
