/*
 * Runs one Work at a time on a QThread made for it, while a timer on the runner's thread reads the
 * caller's progress counter and passes on changes. Each start bumps a generation that its finished
 * connection captures, and stop() bumps it again and disconnects the thread, so a stopped job
 * never reaches jobDone. FileJob wraps a runner, scales permille to percent and calls its done
 * callback only on success.
 */
#include "host/project/jobrunner.h"

// Shared by the worker's lambda and the runner: the worker writes ok and error, and jobDone reads
// them only after waiting for the thread.
struct JobRunner::Job
{
    Work work;
    const std::atomic<int> *permille = nullptr;
    std::atomic<bool> *cancel = nullptr;
    bool ok = false;
    QString error;
};

JobRunner::JobRunner(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (!m_job || !m_job->permille)
            return;
        const int permille = m_job->permille->load(std::memory_order_relaxed);
        // Only changes are emitted; start resets m_lastPermille to -1, so the first reading, even
        // 0, always goes out.
        if (permille == m_lastPermille)
            return;
        m_lastPermille = permille;
        emit progress(permille);
    });
}

JobRunner::~JobRunner()
{
    stop();
}

void JobRunner::stop()
{
    ++m_generation;
    if (!m_thread)
        return;
    if (m_job->cancel)
        m_job->cancel->store(true);
    // Disconnected first, so this thread's finished signal cannot reach the runner; wait() then
    // returns only once the work does, so the cancel flag is what keeps this short.
    m_thread->disconnect(this);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_job.reset();
    m_poll.stop();
}

void JobRunner::start(Work work, const std::atomic<int> *permille, std::atomic<bool> *cancel,
                      QThread::Priority priority)
{
    stop();
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->permille = permille;
    job->cancel = cancel;
    m_job = job;
    m_lastPermille = -1;
    m_thread = QThread::create([job] { job->ok = job->work(&job->error); });
    const quint64 generation = ++m_generation;
    connect(m_thread, &QThread::finished, this, [this, generation] {
        if (generation == m_generation && m_thread)
            jobDone();
    });
    m_thread->start(priority);
    m_poll.start();
}

void JobRunner::cancel()
{
    if (!m_job)
        return;
    stop();
    emit cancelled();
}

void JobRunner::discard()
{
    stop();
}

void JobRunner::jobDone()
{
    std::shared_ptr<Job> job = std::move(m_job);
    // QThread::finished is emitted from the thread before it has ended; waiting first makes
    // deleting it safe.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_poll.stop();
    // The work and what it captured go here, on the thread that made them.
    job->work = nullptr;
    if (job->ok)
        emit finished();
    else
        emit failed(job->error);
}

FileJob::FileJob(QObject *parent) : QObject(parent)
{
    // Integer division truncates: 999 permille is shown as 99 percent.
    connect(&m_runner, &JobRunner::progress, this,
            [this](int permille) { emit progress(permille / 10); });
    connect(&m_runner, &JobRunner::failed, this, [this](const QString &reason) {
        m_done = nullptr;
        emit failed(reason);
    });
    connect(&m_runner, &JobRunner::cancelled, this, [this] {
        m_done = nullptr;
        emit cancelled();
    });
    connect(&m_runner, &JobRunner::finished, this, [this] {
        // Moved out before the call, so done may start another run and set a fresh m_done without
        // this one clearing it.
        const std::function<void()> done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done();
    });
}

FileJob::~FileJob() = default;

void FileJob::run(const QString &path, JobRunner::Work work, const std::atomic<int> *permille,
                  std::atomic<bool> *cancel, std::function<void()> done)
{
    m_runner.discard();
    m_path = path;
    m_done = std::move(done);
    m_runner.start(std::move(work), permille, cancel, QThread::LowPriority);
    // The runner's poll speaks only after its first interval, so the progress is reset at once.
    emit progress(0);
}

void FileJob::cancel()
{
    m_runner.cancel();
}

void FileJob::discard()
{
    m_runner.discard();
    m_done = nullptr;
    m_path.clear();
}
