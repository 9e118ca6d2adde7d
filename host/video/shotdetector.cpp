/*
 * Runs shots::load on the FileJob worker and hands its result to this object once done. start()
 * resets the visible state first, and the finish callback moves the cuts and cache flag in before
 * emitting finished().
 */
#include "host/video/shotdetector.h"

#include "host/video/shotchanges.h"

ShotDetector::ShotDetector(QObject *parent) : FileJob(parent) {}

ShotDetector::~ShotDetector() = default;

void ShotDetector::start(const QString &path, double threshold)
{
    struct Job
    {
        audio::Progress progress;
        std::vector<double> cuts;
        bool fromCache = false;
    };
    m_threshold = threshold;
    m_cuts.clear();
    m_done = false;
    // Shared by the worker and finish lambdas, so the progress fields passed by address live as
    // long as either lambda.
    auto job = std::make_shared<Job>();
    run(
        path,
        [job, path, threshold](QString *error) {
            return shots::load(path, threshold, &job->cuts, &job->progress, error, &job->fromCache);
        },
        &job->progress.permille, &job->progress.cancel,
        [this, job] {
            m_cuts = std::move(job->cuts);
            m_fromCache = job->fromCache;
            m_done = true;
            emit finished();
        });
}

void ShotDetector::clear()
{
    discard();
    m_cuts.clear();
    m_done = false;
}
