#pragma once

#include "host/audio/audiodecode.h"
#include "host/project/jobrunner.h"

#include <QObject>
#include <memory>
#include <vector>

// Finds a film's shot changes on a worker thread, one film at a time: starting another cancels
// the one running.
class ShotDetector final : public FileJob
{
    Q_OBJECT
public:
    explicit ShotDetector(QObject *parent = nullptr);
    ~ShotDetector() override;

    void start(const QString &path, double threshold);
    void clear();
    double threshold() const { return m_threshold; }
    // The cuts of the last finished detection (seconds), and whether they came from the cache.
    const std::vector<double> &cuts() const { return m_cuts; }
    bool hasCuts() const { return m_done; }
    bool fromCache() const { return m_fromCache; }

signals:
    void finished();

private:
    double m_threshold = 0;
    std::vector<double> m_cuts;
    bool m_done = false;
    bool m_fromCache = false;
};
