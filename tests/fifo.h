#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A FIFO in a folder of its own. Code that opens it to read waits for a writer; after a few
// seconds this one keeps opening it for writing and notes that someone was waiting, so such a
// test fails instead of hanging.
class Fifo
{
public:
    Fifo()
        : m_path(m_dir.filePath(QStringLiteral("fifo"))),
          m_made(::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0)
    {
        m_watchdog = std::thread([this] {
            using namespace std::chrono_literals;
            const auto patience = std::chrono::steady_clock::now() + 5s;
            while (!m_done) {
                std::this_thread::sleep_for(50ms);
                if (std::chrono::steady_clock::now() < patience)
                    continue;
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
            }
        });
    }
    ~Fifo()
    {
        m_done = true;
        m_watchdog.join();
    }
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    bool made() const { return m_made; }
    // Whether anything opened the FIFO to read and had to be let go.
    bool readerWaited() const { return m_readerWaited; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_readerWaited{false};
    std::thread m_watchdog;
};
