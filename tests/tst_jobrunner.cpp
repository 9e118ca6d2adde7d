// The one job runner: work on a worker thread, its progress, cancel and error on the GUI thread.
#include "host/project/jobrunner.h"

#include <QSignalSpy>
#include <QtTest>

class TestJobRunner : public QObject
{
    Q_OBJECT
private slots:
    void reportsHowItEnds_data();
    void reportsHowItEnds();
    void newerJobReplacesRunningOne();
};

namespace {

// A job that counts up to its end, then waits for leave (or a cancel) before it returns.
struct Counter
{
    std::atomic<int> permille{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> leave{false};
    std::atomic<bool> ran{false};

    JobRunner::Work work(bool succeed, const QString &reason)
    {
        return [this, succeed, reason](QString *error) {
            ran = true;
            for (int i = 0; i <= 1000 && !cancel; i += 250)
                permille = i;
            while (!leave && !cancel)
                QThread::msleep(1);
            if (cancel) {
                *error = QStringLiteral("cancelled");
                return false;
            }
            if (!succeed)
                *error = reason;
            return succeed;
        };
    }
};

} // namespace

void TestJobRunner::reportsHowItEnds_data()
{
    QTest::addColumn<QString>("end"); // finished, failed or cancelled
    QTest::newRow("finished") << QStringLiteral("finished");
    QTest::newRow("failed with a reason") << QStringLiteral("failed");
    QTest::newRow("cancelled") << QStringLiteral("cancelled");
}

void TestJobRunner::reportsHowItEnds()
{
    QFETCH(QString, end);
    JobRunner runner;
    runner.setPollInterval(5);
    QSignalSpy progress(&runner, &JobRunner::progress);
    QSignalSpy finished(&runner, &JobRunner::finished);
    QSignalSpy failed(&runner, &JobRunner::failed);
    QSignalSpy cancelled(&runner, &JobRunner::cancelled);
    Counter counter;
    runner.start(counter.work(end != QLatin1String("failed"), QStringLiteral("disk full")),
                 &counter.permille, &counter.cancel);
    QVERIFY(runner.isRunning());
    // The work has counted to its end and waits: the GUI thread sees how far it got.
    QTRY_VERIFY(!progress.isEmpty() && progress.last().at(0).toInt() == 1000);
    QVERIFY(finished.isEmpty() && failed.isEmpty());

    if (end == QLatin1String("cancelled")) {
        runner.cancel();
        QVERIFY(counter.cancel);
        QCOMPARE(cancelled.size(), 1);
    } else {
        counter.leave = true;
        QTRY_VERIFY(!runner.isRunning());
    }
    QCOMPARE(finished.size(), end == QLatin1String("finished") ? 1 : 0);
    QCOMPARE(failed.size(), end == QLatin1String("failed") ? 1 : 0);
    if (!failed.isEmpty())
        QCOMPARE(failed.first().at(0).toString(), QStringLiteral("disk full"));
    QVERIFY(!runner.isRunning());
    // Nothing more comes from a job that ended; cancelling then says nothing.
    runner.cancel();
    QTest::qWait(20);
    QCOMPARE(finished.size() + failed.size() + cancelled.size(), 1);
}

void TestJobRunner::newerJobReplacesRunningOne()
{
    JobRunner runner;
    QSignalSpy finished(&runner, &JobRunner::finished);
    QSignalSpy failed(&runner, &JobRunner::failed);
    QSignalSpy cancelled(&runner, &JobRunner::cancelled);
    Counter first, second;
    runner.start(first.work(true, {}), &first.permille, &first.cancel);
    QTRY_VERIFY(first.ran);
    runner.start(second.work(false, QStringLiteral("second")), &second.permille, &second.cancel);
    // The first was stopped and waited for; it reports nothing, not even its "cancelled".
    QVERIFY(first.cancel);
    QVERIFY(!second.cancel);
    second.leave = true;
    QTRY_VERIFY(!runner.isRunning());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("second"));
    QVERIFY(finished.isEmpty());
    QVERIFY(cancelled.isEmpty());

    // A runner that goes while its job runs stops it and waits.
    Counter third;
    {
        JobRunner shortLived;
        shortLived.start(third.work(true, {}), &third.permille, &third.cancel);
        QTRY_VERIFY(third.ran);
    }
    QVERIFY(third.cancel);
}

QTEST_GUILESS_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
