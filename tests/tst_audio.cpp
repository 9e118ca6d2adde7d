// The film's sound: decoding, the peak pyramid against the samples themselves, the cache beside
// the user's other caches, and speech found in a talk made by espeak-ng.
#include "host/audio/analysis.h"
#include "host/audio/analyzer.h"
#include "host/audio/audiodecode.h"
#include "host/audio/peaks.h"
#include "host/audio/speech.h"
#include "tests/isolatedhome.h"
#include "tests/testmedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <cmath>

// Registers the region vector with Qt's meta-type system so captionTimesKeepTheLimits_data can use
// it as a column type.
Q_DECLARE_METATYPE(std::vector<audio::Region>)

namespace {

// One IsolatedHome for the whole process, built at namespace scope before QtTest runs any slot;
// cacheIsUsedUntilTheFileChanges expects the cache path it sees to lie under XDG_CACHE_HOME.
const IsolatedHome home;

// Writes an AAC file of the given length through ffmpeg's lavfi sources: a 220 Hz sine merged with
// noise from a fixed seed, both at 48 kHz, so every run gets the same sound. Returns the file's
// path, or an empty string if ffmpeg failed, which each caller checks with isEmpty.
QString makeTone(const QString &folder, const QString &name, double seconds)
{
    const QString path = QDir(folder).filePath(name);
    // Stereo: a tone left, noise right, so the downmix and both signs of the peaks matter.
    const bool ok = testmedia::ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=f=220:r=48000:d=%1").arg(seconds), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("anoisesrc=a=0.4:r=48000:d=%1:seed=3").arg(seconds),
         QStringLiteral("-filter_complex"), QStringLiteral("[0][1]amerge=inputs=2"),
         QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    // An empty path is the only sign of failure the callers get.
    return ok ? path : QString();
}

} // namespace

// QtTest runs initTestCase first, which decodes and analyses one 20 s tone and makes the talk
// once; the peak and speech slots only read those shared members.
class TestAudio : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void peaksMatchTheSamples_data();
    void peaksMatchTheSamples();
    void cacheIsUsedUntilTheFileChanges();
    void corruptCacheIsRebuilt();
    void analyzerRunsAndCancels();
    void speechRegionsFindEachSentence();
    void captionTimesSplitAtThePause();
    void captionTimesKeepTheLimits_data();
    void captionTimesKeepTheLimits();

private:
    // Holds every file the slots make; it is removed with the test object.
    QTemporaryDir m_dir;
    // Path of the 20 s tone shared by initTestCase and the peak tests.
    QString m_tone;
    // The tone as audio::decode hands it over, chunk after chunk; initTestCase holds its length
    // equal to the pyramid's sample count, so peaksMatchTheSamples can index it by the pyramid's
    // sample positions.
    std::vector<float> m_samples;
    // The analysis of m_tone, made once and read by peaksMatchTheSamples.
    audio::Analysis m_analysis;
    // The talk: its video plus the sentence regions and pause times it was built with, which the
    // speech tests compare against.
    talk::Made m_talk;
};

void TestAudio::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tone = makeTone(m_dir.path(), QStringLiteral("tone.m4a"), 20);
    QVERIFY(!m_tone.isEmpty());
    int rate = 0;
    QString error;
    // The callback may run many times; each call appends its n floats, so m_samples ends up as the
    // whole sound in order. On failure the error text is shown by QVERIFY2.
    QVERIFY2(audio::decode(
                 m_tone, &rate,
                 [this](const float *s, int n) { m_samples.insert(m_samples.end(), s, s + n); },
                 nullptr, &error),
             qPrintable(error));
    QCOMPARE(rate, 48000);
    // Twenty seconds were asked for; at least nineteen must come back, leaving a second of slack.
    QVERIFY(m_samples.size() > size_t(19 * rate));
    QVERIFY2(audio::analyze(m_tone, &m_analysis, nullptr, &error), qPrintable(error));
    // Decode and analysis must agree sample for sample, or peaksMatchTheSamples would compare
    // against the wrong positions.
    QCOMPARE(m_analysis.peaks.sampleCount(), qint64(m_samples.size()));
    QVERIFY(talk::make(m_dir.path(), &m_talk));
}

void TestAudio::peaksMatchTheSamples_data()
{
    // start is a sample position and may be fractional, perColumn is the number of samples a
    // column covers, and columns how many are drawn.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("perColumn");
    QTest::addColumn<int>("columns");
    QTest::newRow("one bucket a column") << 0.0 << 256.0 << 400;
    // 1920 samples a column is one frame at 25 fps and 48 kHz, and the start of 1234.5 falls
    // between buckets.
    QTest::newRow("a frame at 25 fps, off the buckets") << 1234.5 << 1920.0 << 300;
    QTest::newRow("zoomed far out") << 0.0 << 48000.0 * 3 << 7;
    QTest::newRow("the whole sound in a column") << 0.0 << 48000.0 * 30 << 1;
    QTest::newRow("odd width across levels") << 77777.0 << 12345.67 << 60;
    // Starts at 936000 samples, and 40 columns of 4096 reach 1099840, well past the end of the 20
    // s tone, so the last columns cover nothing.
    QTest::newRow("past the end") << 48000.0 * 19.5 << 4096.0 << 40;
}

// Recomputes each column straight from the decoded samples and demands an exact match with what
// the pyramid drew, at every zoom the data rows give.
void TestAudio::peaksMatchTheSamples()
{
    QFETCH(double, start);
    QFETCH(double, perColumn);
    QFETCH(int, columns);
    std::vector<audio::Peak> drawn(static_cast<size_t>(columns));
    m_analysis.peaks.columns(start, perColumn, columns, drawn.data());
    const qint64 total = qint64(m_samples.size());
    const int bucket = audio::PeakPyramid::BaseBucket;
    for (int c = 0; c < columns; ++c) {
        // A column shows every bucket it touches.
        const qint64 a = qint64(std::floor(start + c * perColumn));
        // The qMax keeps at least one sample in a column when floor puts both of its ends on the
        // same position.
        const qint64 b = qMax(a + 1, qint64(std::floor(start + (c + 1) * perColumn)));
        // a is rounded down and b up to whole buckets, then both are clipped to the sound's end;
        // were BaseBucket 256, a column over 1234..3154 would cover 1024..3328.
        const qint64 from = qMin(total, a / bucket * bucket);
        const qint64 to = qMin(total, (b + bucket - 1) / bucket * bucket);
        audio::Peak direct;
        // A column wholly past the end has from == to and keeps a default Peak, which the drawn
        // one must then equal.
        if (from < to) {
            // Seeded at the opposite extremes so the first sample sets both min and max.
            direct = {SHRT_MAX, SHRT_MIN};
            for (qint64 i = from; i < to; ++i) {
                // Compared after audio::quantize, at the same qint16 precision the Peak fields
                // hold.
                const qint16 q = audio::quantize(m_samples[size_t(i)]);
                direct.min = std::min(direct.min, q);
                direct.max = std::max(direct.max, q);
            }
        }
        QVERIFY2(drawn[size_t(c)] == direct,
                 qPrintable(QStringLiteral("column %1: %2..%3, expected %4..%5")
                                .arg(c)
                                .arg(drawn[size_t(c)].min)
                                .arg(drawn[size_t(c)].max)
                                .arg(direct.min)
                                .arg(direct.max)));
    }
}

// Loads a 3 s tone twice, expecting the second load to come from the cache and to match the first
// in every field compared, then replaces the file and expects a rebuild.
void TestAudio::cacheIsUsedUntilTheFileChanges()
{
    const QString path = makeTone(m_dir.path(), QStringLiteral("cached.m4a"), 3);
    QVERIFY(!path.isEmpty());
    // cachePath is computed from the media path alone, before anything has been written.
    QVERIFY(audio::cachePath(path).startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
    audio::Analysis first, second, third;
    QString error;
    QVERIFY2(audio::load(path, &first, nullptr, &error), qPrintable(error));
    QVERIFY(!first.fromCache);
    // The first load is what writes the cache file.
    QVERIFY(QFileInfo::exists(audio::cachePath(path)));
    QVERIFY2(audio::load(path, &second, nullptr, &error), qPrintable(error));
    QVERIFY(second.fromCache);
    QCOMPARE(second.peaks.sampleCount(), first.peaks.sampleCount());
    QCOMPARE(second.peaks.levelCount(), first.peaks.levelCount());
    QVERIFY(second.peaks.level(0) == first.peaks.level(0));
    QVERIFY(second.energy == first.energy);
    QCOMPARE(second.sampleRate, first.sampleRate);

    // Another sound under the same name: longer, and written later.
    QVERIFY(QFile::remove(path));
    // The new file is 5 s long, so reusing the old entry would fail the sample-count check that
    // follows.
    QVERIFY(!makeTone(m_dir.path(), QStringLiteral("cached.m4a"), 5).isEmpty());
    QVERIFY2(audio::load(path, &third, nullptr, &error), qPrintable(error));
    QVERIFY(!third.fromCache);
    QVERIFY(third.peaks.sampleCount() > first.peaks.sampleCount());
}

// Breaks the cache two ways, a changed byte and a shortened file, and expects readCache to refuse
// each.
void TestAudio::corruptCacheIsRebuilt()
{
    const QString path = makeTone(m_dir.path(), QStringLiteral("corrupt.m4a"), 2);
    QVERIFY(!path.isEmpty());
    audio::Analysis made;
    QString error;
    QVERIFY2(audio::load(path, &made, nullptr, &error), qPrintable(error));
    QFile cache(audio::cachePath(path));
    QVERIFY(cache.open(QIODevice::ReadWrite));
    const qint64 size = cache.size();
    // A flipped byte in the peaks, then a cut-off file.
    cache.seek(size / 2);
    char byte = 0;
    cache.getChar(&byte);
    cache.seek(size / 2);
    // Writing the bitwise complement guarantees the byte really changes.
    cache.putChar(char(~byte));
    cache.close();
    audio::Analysis again;
    // readCache alone must reject the damaged file, before load gets a chance to rebuild it.
    QVERIFY(!audio::readCache(path, &again));
    QVERIFY2(audio::load(path, &again, nullptr, &error), qPrintable(error));
    // The rebuilt analysis is made from the media again, matches the first, and leaves a cache
    // that reads back.
    QVERIFY(!again.fromCache);
    QVERIFY(again.peaks.level(0) == made.peaks.level(0));
    QVERIFY(audio::readCache(path, &again));

    QVERIFY(cache.open(QIODevice::ReadWrite));
    // Drops the last 40 bytes of the rewritten cache.
    QVERIFY(cache.resize(size - 40));
    cache.close();
    QVERIFY(!audio::readCache(path, &again));
}

// Drives AudioAnalyzer through a full run, a cancel, a cleared job, a replaced job and a missing
// file.
void TestAudio::analyzerRunsAndCancels()
{
    const QString path = makeTone(m_dir.path(), QStringLiteral("worker.m4a"), 4);
    QVERIFY(!path.isEmpty());
    AudioAnalyzer analyzer;
    QSignalSpy finished(&analyzer, &AudioAnalyzer::finished);
    analyzer.start(path);
    // start returns at once with the work still running.
    QVERIFY(analyzer.isRunning());
    QVERIFY(finished.wait(60000));
    QVERIFY(analyzer.analysis());
    QVERIFY(analyzer.analysis()->peaks.sampleCount() > 3 * 48000);

    // A cancelled decode says so and leaves no analysis.
    QVERIFY(QFile::remove(audio::cachePath(path)));
    QSignalSpy cancelled(&analyzer, &AudioAnalyzer::cancelled);
    analyzer.start(path);
    analyzer.cancel();
    // cancelled is counted without any wait, so cancel emits it before returning.
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!analyzer.isRunning());
    QVERIFY(!analyzer.analysis());

    // A job that has finished but not yet said so, then forgotten: its word is not taken.
    finished.clear();
    analyzer.start(path);
    // msleep blocks this thread's event loop for 1.5 s, so nothing the job reports in that time
    // can be delivered before clear.
    QThread::msleep(1500);
    analyzer.clear();
    // The qWait lets any pending report through; none may count.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!analyzer.analysis());
    // The same, then a new start: only the new job finishes.
    analyzer.start(path);
    QThread::msleep(1500);
    // The second start replaces the first job while its report is still undelivered.
    analyzer.start(path);
    QVERIFY(finished.wait(60000));
    // An extra 200 ms to catch a late report from the replaced job, which would make the count 2.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);

    QSignalSpy failed(&analyzer, &AudioAnalyzer::failed);
    // A path that does not exist must end in failed, not finished, and leave no analysis.
    analyzer.start(m_dir.filePath(QStringLiteral("missing.mp4")));
    QVERIFY(failed.wait(60000));
    QVERIFY(!analyzer.analysis());
}

// Analyses the talk's video afresh and expects one speech region per sentence, each edge within
// two frames of where the sentence was placed.
void TestAudio::speechRegionsFindEachSentence()
{
    audio::Analysis a;
    QString error;
    QVERIFY2(audio::analyze(m_talk.video, &a, nullptr, &error), qPrintable(error));
    const std::vector<audio::Region> found = audio::speechRegions(a);
    // The found regions, three decimals each, for the failure message.
    QString list;
    for (const audio::Region &r : found)
        list += QStringLiteral(" %1-%2").arg(r.start, 0, 'f', 3).arg(r.end, 0, 'f', 3);
    QCOMPARE(found.size(), m_talk.speech.size());
    // Two frames in seconds at the talk's frame rate.
    const double twoFrames = 2.0 / talk::FrameRate;
    for (size_t i = 0; i < found.size(); ++i) {
        const audio::Region &want = m_talk.speech[i];
        QVERIFY2(std::fabs(found[i].start - want.start) <= twoFrames &&
                     std::fabs(found[i].end - want.end) <= twoFrames,
                 qPrintable(QStringLiteral("sentence %1 at %2-%3; found%4")
                                .arg(i)
                                .arg(want.start, 0, 'f', 3)
                                .arg(want.end, 0, 'f', 3)
                                .arg(list)));
    }
}

void TestAudio::captionTimesSplitAtThePause()
{
    audio::Analysis a;
    QString error;
    QVERIFY2(audio::analyze(m_talk.video, &a, nullptr, &error), qPrintable(error));
    const std::vector<audio::Region> regions = audio::speechRegions(a);
    const std::vector<audio::Region> times = audio::captionTimes(a, regions);
    // One caption per sentence, the long one in two at its pause.
    QCOMPARE(times.size(), m_talk.speech.size() + m_talk.pauses.size());
    // The talk has exactly one pause, and the test takes its long sentence to be the last, so the
    // final two times are its halves.
    QCOMPARE(m_talk.pauses.size(), size_t(1));
    const audio::Region &first = times[times.size() - 2];
    const audio::Region &second = times.back();
    // The split may fall anywhere within the pause, so the first half's end is allowed half the
    // pause's length plus 20 ms from the pause time.
    QVERIFY2(std::fabs(first.end - m_talk.pauses[0]) <= talk::Pause / 2 + 0.02,
             qPrintable(QString::number(first.end)));
    // The halves meet with no gap.
    QCOMPARE(second.start, first.end);
    for (const audio::Region &t : times)
        QVERIFY(t.length() >= 1.0 && t.length() <= 7.0);
}

void TestAudio::captionTimesKeepTheLimits_data()
{
    // Regions and expected times are in seconds; an empty expected list selects the general checks
    // in captionTimesKeepTheLimits instead.
    QTest::addColumn<std::vector<audio::Region>>("regions");
    QTest::addColumn<std::vector<audio::Region>>("expected");
    // A 0.4 s region grows forward to the 1 s minimum: 2.0..2.4 becomes 2.0..3.0.
    QTest::newRow("short grows into the silence after")
        << std::vector<audio::Region>{{2.0, 2.4}} << std::vector<audio::Region>{{2.0, 3.0}};
    // The next region starts at 2.6, so the end can only reach 2.6, and the start moves back to
    // 1.6 to make up the full second.
    QTest::newRow("short held by the next grows backward")
        << std::vector<audio::Region>{{2.0, 2.4}, {2.6, 5.0}}
        << std::vector<audio::Region>{{1.6, 2.6}, {2.6, 5.0}};
    // A 20 s region has no single answer on flat sound, so it is checked against the rules only.
    QTest::newRow("long splits into parts of at most the longest")
        << std::vector<audio::Region>{{0.5, 20.5}} << std::vector<audio::Region>{};
}

void TestAudio::captionTimesKeepTheLimits()
{
    QFETCH(std::vector<audio::Region>, regions);
    QFETCH(std::vector<audio::Region>, expected);
    // Steady loudness for 30 s: no pause deeper than another.
    audio::Analysis a;
    // Thirty seconds at 0.1 in the pyramid and the same energy in every window, so no place is
    // quieter than another.
    a.sampleRate = 48000;
    std::vector<float> flat(size_t(30 * a.sampleRate), 0.1f);
    a.peaks.append(flat.data(), int(flat.size()));
    // finish follows the last append.
    a.peaks.finish();
    a.energy.assign(30 * audio::Analysis::WindowsPerSecond, 0.01f);
    const std::vector<audio::Region> times = audio::captionTimes(a, regions);
    if (!expected.empty()) {
        QCOMPARE(times.size(), expected.size());
        for (size_t i = 0; i < times.size(); ++i) {
            QVERIFY(std::fabs(times[i].start - expected[i].start) < 1e-9);
            QVERIFY(std::fabs(times[i].end - expected[i].end) < 1e-9);
        }
        return;
    }
    // Twenty seconds in parts of at most 7 s needs at least three.
    QVERIFY(times.size() >= 3);
    // The parts cover the region from its start to its end, and each begins where the one before
    // ends.
    QCOMPARE(times.front().start, regions.front().start);
    QCOMPARE(times.back().end, regions.back().end);
    for (size_t i = 0; i < times.size(); ++i) {
        // Lengths get 1e-9 of slack for floating-point sums.
        QVERIFY(times[i].length() >= 1.0 - 1e-9 && times[i].length() <= 7.0 + 1e-9);
        if (i > 0)
            QCOMPARE(times[i].start, times[i - 1].end);
    }
}

QTEST_GUILESS_MAIN(TestAudio)
#include "tst_audio.moc"
