#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

// Runs long work on a worker thread, one job at a time, and tells the GUI thread about it
// through signals: how far it got, and whether it finished, failed or was cancelled. The work
// reports its progress into an atomic counter and checks an atomic flag to stop early; both
// belong to the caller and must live as long as the work does (capture them in it).
// Progress is polled, never pushed across threads, so nothing outlives the runner.
class JobRunner final : public QObject
{
    Q_OBJECT
public:
    // Runs on the worker. Returns false with the reason in error.
    using Work = std::function<bool(QString *error)>;

    explicit JobRunner(QObject *parent = nullptr);
    // Stops a running job and waits for it.
    ~JobRunner() override;

    // Starts work; a job still running is stopped first and reports nothing more.
    // permille (0 to 1000) is read while the work runs; cancel is set to ask it to stop.
    void start(Work work, const std::atomic<int> *permille, std::atomic<bool> *cancel,
               QThread::Priority priority = QThread::InheritPriority);
    // Asks the running job to stop and waits for it; emits cancelled() when one was running.
    void cancel();
    // The same without a word: the job is no longer wanted.
    void discard();
    bool isRunning() const { return bool(m_job); }

    // How often progress is looked at while a job runs.
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

signals:
    void progress(int permille);
    void finished();
    void failed(const QString &error);
    void cancelled();

private:
    struct Job;
    void stop();
    void jobDone();

    std::shared_ptr<Job> m_job;
    QThread *m_thread = nullptr;
    // Which job a finished thread belongs to: one stopped may still say so after a new start.
    quint64 m_generation = 0;
    QTimer m_poll;
    int m_lastPermille = -1;
};

// Long work on one file at a time, as the film's sound, frame times and shot changes are read:
// starting another stops the one running without a word. Says how far it got in percent, and
// why it failed or that it was cancelled; each kind of work says in its own words that it
// finished.
class FileJob : public QObject
{
    Q_OBJECT
public:
    explicit FileJob(QObject *parent = nullptr);
    ~FileJob() override;

    void cancel();
    bool isRunning() const { return m_runner.isRunning(); }
    QString path() const { return m_path; }

signals:
    void progress(int percent);
    void failed(const QString &reason);
    void cancelled();

protected:
    // Runs work on path as JobRunner::start does, at low priority; done runs on this object's
    // thread once the work has finished well.
    void run(const QString &path, JobRunner::Work work, const std::atomic<int> *permille,
             std::atomic<bool> *cancel, std::function<void()> done);
    // Stops the work without a word and forgets the file.
    void discard();

private:
    JobRunner m_runner;
    QString m_path;
    std::function<void()> m_done;
};
