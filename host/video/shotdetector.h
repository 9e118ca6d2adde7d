#pragma once

#include "host/audio/audiodecode.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QThread;

// Finds a film's shot changes on a worker thread, one film at a time: starting another cancels
// the one running. Progress is polled, never pushed across threads.
class ShotDetector final : public QObject
{
    Q_OBJECT
public:
    explicit ShotDetector(QObject *parent = nullptr);
    ~ShotDetector() override;

    void start(const QString &path, double threshold);
    void cancel();
    void clear();
    bool isRunning() const { return bool(m_job); }
    QString path() const { return m_path; }
    double threshold() const { return m_threshold; }
    // The cuts of the last finished detection (seconds), and whether they came from the cache.
    const std::vector<double> &cuts() const { return m_cuts; }
    bool hasCuts() const { return m_done; }
    bool fromCache() const { return m_fromCache; }

signals:
    void progress(int percent);
    void finished();
    void failed(const QString &reason);
    void cancelled();

private:
    struct Job;
    void stopJob();
    void jobDone();

    std::shared_ptr<Job> m_job;
    QThread *m_thread = nullptr;
    // Which job a finished thread belongs to: one stopped may still say so after a new start.
    quint64 m_generation = 0;
    QTimer m_poll;
    QString m_path;
    double m_threshold = 0;
    std::vector<double> m_cuts;
    bool m_done = false;
    bool m_fromCache = false;
};
