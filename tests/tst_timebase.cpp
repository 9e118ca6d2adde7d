// Frame rates as fractions, frames to times and back, and timecodes in every form.
#include "host/project/timebase.h"
#include "host/project/timecode.h"

#include <QtTest>
#include <climits>
#include <cmath>

// Registered so rows can carry these types through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(FrameRate)
Q_DECLARE_METATYPE(timecode::Style)

namespace {

// The three rates with denominator 1001, near 23.976, 29.97 and 59.94 frames a second, kept as
// exact fractions.
const FrameRate Film(24000, 1001);
const FrameRate Ntsc(30000, 1001);
const FrameRate Ntsc60(60000, 1001);

// Times at fps from frame from on, starting at startUs.
std::vector<qint64> grid(int frames, qint64 fps, qint64 startUs = 0, int skip = -1)
{
    // Each time is rescale(i, 1000000, fps), that is i/fps seconds rounded to the nearest
    // microsecond, so frame 1 at 24 fps sits at 41667. When skip is set, that frame is left out
    // entirely; -1 keeps every frame.
    std::vector<qint64> us;
    for (int i = 0; i < frames; ++i)
        if (i != skip)
            us.push_back(startUs + timebase::rescale(i, 1000000, fps));
    return us;
}

// Two seconds at 24 fps, then two at 60: 168 frames in four seconds, 42 a second on average.
FrameRate filmThenSixty()
{
    // Frames 0 to 47 run from 0 to 1958333 us. Frames 48 to 167 start at exactly 2 s and end at
    // 3983333 us.
    std::vector<qint64> us = grid(48, 24);
    const std::vector<qint64> sixty = grid(120, 60, 2000000);
    us.insert(us.end(), sixty.begin(), sixty.end());
    // The nominal 42 is 168 frames over four seconds. The attached list of times is shared and
    // constant, and the tests below expect it to decide each listed frame's time.
    return FrameRate(42).withTimes(std::make_shared<const FrameTimes>(std::move(us)));
}

} // namespace

class TestTimeBase : public QObject
{
    Q_OBJECT
private slots:
    void rescale_data();
    void rescale();
    void roundTrip_data();
    void roundTrip();
    void knownTimes_data();
    void knownTimes();
    void rateText_data();
    void rateText();
    void streamRates_data();
    void streamRates();
    void timecodes_data();
    void timecodes();
    void nextFrame_data();
    void nextFrame();
    void secondsOnTheRuler_data();
    void secondsOnTheRuler();
    void parseForms_data();
    void parseForms();
    void variableFrames_data();
    void variableFrames();
    void variableTimecodeErrors();
    void places_data();
    void places();
    void followRate_data();
    void followRate();
};

void TestTimeBase::rescale_data()
{
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("c");
    QTest::addColumn<qint64>("expected");
    // rescale(a, b, c) gives a*b/c rounded to the nearest whole: 6*5/3 is 10, 0.4 gives 0 and 0.5
    // gives 1.
    QTest::newRow("exact") << qint64(6) << qint64(5) << qint64(3) << qint64(10);
    QTest::newRow("below half") << qint64(1) << qint64(4) << qint64(10) << qint64(0);
    QTest::newRow("half rounds up") << qint64(1) << qint64(5) << qint64(10) << qint64(1);
    // For negative results a half goes towards plus infinity: -0.4 and -0.5 give 0, while -0.6
    // gives -1.
    QTest::newRow("negative below half") << qint64(-1) << qint64(4) << qint64(10) << qint64(0);
    QTest::newRow("negative half rounds up") << qint64(-1) << qint64(5) << qint64(10) << qint64(0);
    QTest::newRow("negative above half") << qint64(-1) << qint64(6) << qint64(10) << qint64(-1);
    // The product needs more than 64 bits.
    QTest::newRow("wide product") << qint64(LLONG_MAX / 2) << qint64(1001) << qint64(1001)
                                  << qint64(LLONG_MAX / 2);
    // LLONG_MAX*3 cannot be held, so the result is clamped at LLONG_MAX. A zero divisor gives 0.
    QTest::newRow("saturates") << qint64(LLONG_MAX) << qint64(3) << qint64(1) << qint64(LLONG_MAX);
    QTest::newRow("no divisor") << qint64(5) << qint64(3) << qint64(0) << qint64(0);
}

void TestTimeBase::rescale()
{
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, c);
    QFETCH(qint64, expected);
    QCOMPARE(timebase::rescale(a, b, c), expected);
}

void TestTimeBase::roundTrip_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<qint64>("frame");
    // Covers the rates with denominator 1001, whole rates, 12.5 fps as 25/2, and 240.
    const QList<FrameRate> rates{
        Film,   FrameRate(24), FrameRate(25),    Ntsc,          FrameRate(30), FrameRate(50),
        Ntsc60, FrameRate(60), FrameRate(25, 2), FrameRate(240)};
    for (const FrameRate &rate : rates) {
        // The frame ten hours in, found for each rate so the last rows test the far end of a long
        // project.
        const qint64 tenHours = rate.frameAtMs(10LL * 3600 * 1000);
        // 1799, 1800 and 17982 are, in drop-frame at 29.97, the last frame of the first minute,
        // the first of the second, and the ten-minute mark.
        for (qint64 frame : {qint64(0), qint64(1), qint64(2), qint64(1799), qint64(1800),
                             qint64(17982), rate.frameAtMs(3600 * 1000), tenHours - 1, tenHours})
            QTest::addRow("%s at frame %lld", qPrintable(rate.toString()), frame) << rate << frame;
    }
}

// Every frame of the second around the given one goes to a time and back to itself, in
// milliseconds and in microseconds, and the times rise with the frames.
void TestTimeBase::roundTrip()
{
    QFETCH(FrameRate, rate);
    QFETCH(qint64, frame);
    // Starts from the frame before, so the loop's first frame also has an earlier time to rise
    // above.
    qint64 lastMs = rate.msAt(frame - 1);
    // Covers one nominal second of frames, for example 30 from the given frame at 29.97.
    for (qint64 f = frame; f < frame + rate.nominal(); ++f) {
        const qint64 ms = rate.msAt(f);
        QCOMPARE(rate.frameAtMs(ms), f);
        QCOMPARE(rate.frameAtUs(rate.usAt(f)), f);
        QVERIFY(ms > lastMs);
        // The frame is on screen from its own time to the next one's.
        QCOMPARE(rate.frameShownAtMs(ms), f);
        lastMs = ms;
        // Within half a millisecond of the exact time.
        const double exact = double(f) * 1000 * rate.den() / rate.num();
        QVERIFY2(std::abs(ms - exact) <= 0.5, qPrintable(QString::number(f)));
    }
}

void TestTimeBase::knownTimes_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("29.97, second frame") << Ntsc << qint64(1) << qint64(33);
    QTest::newRow("29.97, a minute of frames") << Ntsc << qint64(1800) << qint64(60060);
    // 107892 frames at 30000/1001 are 107999892/30 = 3599996.4 ms, just under an hour.
    QTest::newRow("29.97, an hour of drop-frame") << Ntsc << qint64(107892) << qint64(3599996);
    QTest::newRow("23.976, second frame") << Film << qint64(1) << qint64(42);
    // 3*1001/24 = 125.125 ms, rounded to 125.
    QTest::newRow("23.976, fourth frame") << Film << qint64(3) << qint64(125);
    // Frames before zero map to negative times: frame -1 at 25 fps is -40 ms.
    QTest::newRow("25, before zero") << FrameRate(25) << qint64(-1) << qint64(-40);
}

void TestTimeBase::knownTimes()
{
    QFETCH(FrameRate, rate);
    QFETCH(qint64, frame);
    QFETCH(qint64, ms);
    QCOMPARE(rate.msAt(frame), ms);
    QCOMPARE(rate.frameAtMs(ms), frame);
}

void TestTimeBase::rateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<FrameRate>("rate"); // invalid: refused
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("label");
    QTest::newRow("whole, as older projects") << "25" << FrameRate(25) << "25"
                                              << "25 fps";
    QTest::newRow("fraction") << "30000/1001" << Ntsc << "30000/1001"
                              << "29.97 fps";
    QTest::newRow("film") << "24000/1001" << Film << "24000/1001"
                          << "23.976 fps";
    QTest::newRow("59.94") << "60000/1001" << Ntsc60 << "60000/1001"
                           << "59.94 fps";
    // A reducible fraction is stored in lowest terms, so 50/2 becomes 25.
    QTest::newRow("reduced") << "50/2" << FrameRate(25) << "25"
                             << "25 fps";
    QTest::newRow("a fraction of its own") << "25/2" << FrameRate(25, 2) << "25/2"
                                           << "12.5 fps";
    // Decimal text is refused; only whole numbers and num/den fractions are read.
    QTest::newRow("decimal") << "29.97" << FrameRate(0, 0) << ""
                             << "";
    // Surrounding spaces are ignored.
    QTest::newRow("spaces") << " 25 " << FrameRate(25) << "25"
                            << "25 fps";
    // Zero, a zero denominator, negatives, words and values too large are all refused.
    QTest::newRow("zero") << "0" << FrameRate(0, 0) << ""
                          << "";
    QTest::newRow("no denominator") << "30000/0" << FrameRate(0, 0) << ""
                                    << "";
    QTest::newRow("negative") << "-25" << FrameRate(0, 0) << ""
                              << "";
    QTest::newRow("words") << "fast" << FrameRate(0, 0) << ""
                           << "";
    QTest::newRow("huge") << "99999999999/1" << FrameRate(0, 0) << ""
                          << "";
}

void TestTimeBase::rateText()
{
    QFETCH(QString, text);
    QFETCH(FrameRate, rate);
    QFETCH(QString, stored);
    QFETCH(QString, label);
    const FrameRate read = FrameRate::fromString(text);
    QCOMPARE(read.isValid(), rate.isValid());
    // Refused text only has to come back invalid; the stored and label columns are empty for those
    // rows.
    if (!rate.isValid())
        return;
    QCOMPARE(read, rate);
    QCOMPARE(read.toString(), stored);
    // The stored form must read back as the same rate.
    QCOMPARE(FrameRate::fromString(stored), read);
    QCOMPARE(read.label(), label);
}

void TestTimeBase::streamRates_data()
{
    QTest::addColumn<qint64>("num");
    QTest::addColumn<qint64>("den");
    QTest::addColumn<FrameRate>("rate");
    QTest::newRow("exact NTSC") << qint64(30000) << qint64(1001) << Ntsc;
    // 2997/100, 1000000/33367 and 23976/1000 are a hair off the 1001 rates and snap to them; 100/2
    // reduces to 50.
    QTest::newRow("NTSC in hundredths") << qint64(2997) << qint64(100) << Ntsc;
    QTest::newRow("NTSC from a frame's length") << qint64(1000000) << qint64(33367) << Ntsc;
    QTest::newRow("film in thousandths") << qint64(23976) << qint64(1000) << Film;
    QTest::newRow("59.94") << qint64(5994) << qint64(100) << Ntsc60;
    QTest::newRow("30 stays 30") << qint64(30) << qint64(1) << FrameRate(30);
    QTest::newRow("PAL doubled") << qint64(100) << qint64(2) << FrameRate(50);
    // A rate near none of the common ones, such as 15, is kept as it is; zero gives an invalid
    // rate.
    QTest::newRow("a rate of its own") << qint64(15) << qint64(1) << FrameRate(15);
    QTest::newRow("none") << qint64(0) << qint64(1) << FrameRate(0, 0);
}

// A rate read from a video is the common rate it is a hair off.
void TestTimeBase::streamRates()
{
    QFETCH(qint64, num);
    QFETCH(qint64, den);
    QFETCH(FrameRate, rate);
    QCOMPARE(FrameRate::fromStream(num, den), rate);
}

void TestTimeBase::timecodes_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<timecode::Style>("style");
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<QString>("text");
    const auto standard = timecode::Style::Standard;
    const auto nonDrop = timecode::Style::NonDrop;
    const auto millis = timecode::Style::Milliseconds;
    // Frame 1526 at 25 fps is 61 s and one frame, so 00:01:01:01. In milliseconds it is 1526*40 =
    // 61040 ms, shown as 00:01:01.040.
    QTest::newRow("25: frames") << FrameRate(25) << standard << qint64(1526) << "00:01:01:01";
    QTest::newRow("25: no drop-frame to choose")
        << FrameRate(25) << nonDrop << qint64(1526) << "00:01:01:01";
    QTest::newRow("25: milliseconds") << FrameRate(25) << millis << qint64(1526) << "00:01:01.040";
    // Standard labels at 23.976 count 24 frames per labelled second. So 1440 frames read as one
    // minute, though their real time is 1440*1001/24 = 60060 ms, as the milliseconds row shows.
    QTest::newRow("23.976: counts 24 a second")
        << Film << standard << qint64(1440) << "00:01:00:00";
    QTest::newRow("23.976: milliseconds") << Film << millis << qint64(1440) << "00:01:00.060";
    // At 29.97 the standard style is drop-frame, marked by ';'. Each minute's labels ;00 and ;01
    // are skipped except at every tenth minute, so frame 1800 reads 00:01:00;02.
    QTest::newRow("29.97: drop-frame start") << Ntsc << standard << qint64(0) << "00:00:00;00";
    QTest::newRow("29.97: last of the first minute")
        << Ntsc << standard << qint64(1799) << "00:00:59;29";
    QTest::newRow("29.97: first of the second minute")
        << Ntsc << standard << qint64(1800) << "00:01:00;02";
    QTest::newRow("29.97: last before ten minutes")
        << Ntsc << standard << qint64(17981) << "00:09:59;29";
    // Ten minutes hold 18000 - 9*2 = 17982 frames, and six of those, 107892, make the hour.
    QTest::newRow("29.97: ten minutes") << Ntsc << standard << qint64(17982) << "00:10:00;00";
    QTest::newRow("29.97: eleven minutes")
        << Ntsc << standard << qint64(17982 + 1800) << "00:11:00;02";
    QTest::newRow("29.97: an hour") << Ntsc << standard << qint64(107892) << "01:00:00;00";
    QTest::newRow("29.97: ten hours") << Ntsc << standard << qint64(1078920) << "10:00:00;00";
    // Frames before zero get a leading minus sign.
    QTest::newRow("29.97: before zero") << Ntsc << standard << qint64(-1800) << "-00:01:00;02";
    QTest::newRow("29.97: non-drop") << Ntsc << nonDrop << qint64(1800) << "00:01:00:00";
    // Non-drop counts 30 labels a second, so 107892 frames read as 3596.4 s: 00:59:56 and 12
    // frames.
    QTest::newRow("29.97: non-drop hour") << Ntsc << nonDrop << qint64(107892) << "00:59:56:12";
    QTest::newRow("29.97: milliseconds") << Ntsc << millis << qint64(1800) << "00:01:00.060";
    QTest::newRow("59.94: last of the first minute")
        << Ntsc60 << standard << qint64(3599) << "00:00:59;59";
    // 59.94 skips four labels at each minute rather than two, so the ten-minute mark is 36000 -
    // 9*4 = 35964.
    QTest::newRow("59.94: first of the second minute")
        << Ntsc60 << standard << qint64(3600) << "00:01:00;04";
    QTest::newRow("59.94: ten minutes") << Ntsc60 << standard << qint64(35964) << "00:10:00;00";
    // With 240 labels a second, the frame field takes three digits.
    QTest::newRow("240: three digits of frames")
        << FrameRate(240) << standard << qint64(239) << "00:00:00:239";
}

// Each timecode is the frame's, and reads back as that frame.
void TestTimeBase::timecodes()
{
    QFETCH(FrameRate, rate);
    QFETCH(timecode::Style, style);
    QFETCH(qint64, frame);
    QFETCH(QString, text);
    QCOMPARE(timecode::format(frame, rate, style), text);
    // Negative frames are only formatted; just non-negative ones are parsed back.
    if (frame >= 0)
        QCOMPARE(timecode::parse(text, rate), std::optional<qint32>(qint32(frame)));
}

void TestTimeBase::nextFrame_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("next");
    QTest::newRow("29.97 minute") << Ntsc << "00:00:59;29"
                                  << "00:01:00;02";
    QTest::newRow("29.97 ten minutes") << Ntsc << "00:09:59;29"
                                       << "00:10:00;00";
    QTest::newRow("29.97 hour") << Ntsc << "00:59:59;29"
                                << "01:00:00;00";
    QTest::newRow("59.94 minute") << Ntsc60 << "00:00:59;59"
                                  << "00:01:00;04";
    QTest::newRow("59.94 ten minutes") << Ntsc60 << "00:29:59;59"
                                       << "00:30:00;00";
}

void TestTimeBase::nextFrame()
{
    QFETCH(FrameRate, rate);
    QFETCH(QString, from);
    QFETCH(QString, next);
    const std::optional<qint32> frame = timecode::parse(from, rate);
    QVERIFY(frame);
    // One frame after the last label of a minute must land on the first label after the skip, or
    // on ;00 at each tenth minute.
    QCOMPARE(timecode::format(*frame + 1, rate), next);
    // Every style reads back what it writes around the boundary.
    for (auto style :
         {timecode::Style::Standard, timecode::Style::NonDrop, timecode::Style::Milliseconds})
        for (qint64 f = *frame - 3; f <= *frame + 3; ++f)
            QCOMPARE(timecode::parse(timecode::format(f, rate, style), rate),
                     std::optional<qint32>(qint32(f)));
}

void TestTimeBase::secondsOnTheRuler_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<timecode::Style>("style");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<QString>("text");
    const auto standard = timecode::Style::Standard;
    // frameOfSecond gives the frame whose timecode shows that whole second: 61 s at 25 fps is
    // frame 1525.
    QTest::newRow("25") << FrameRate(25) << standard << qint64(61) << qint64(1525) << "00:01:01:00";
    // In the first minute at 29.97 labels run 30 a second, so 59 s is frame 59*30 = 1770.
    QTest::newRow("29.97 within a minute")
        << Ntsc << standard << qint64(59) << qint64(1770) << "00:00:59;00";
    QTest::newRow("29.97 minute") << Ntsc << standard << qint64(60) << qint64(1800)
                                  << "00:01:00;02";
    QTest::newRow("29.97 ten minutes")
        << Ntsc << standard << qint64(600) << qint64(17982) << "00:10:00;00";
    QTest::newRow("29.97 non-drop minute")
        << Ntsc << timecode::Style::NonDrop << qint64(60) << qint64(1800) << "00:01:00:00";
    // In milliseconds it is the frame on screen at that time. Frame 1798 begins at 59993 ms and
    // 1799 at 60027 ms, so 60 s gives 1798.
    QTest::newRow("29.97 milliseconds")
        << Ntsc << timecode::Style::Milliseconds << qint64(60) << qint64(1798) << "00:00:59.993";
}

// The ruler labels the frames where the timecode shows whole seconds.
void TestTimeBase::secondsOnTheRuler()
{
    QFETCH(FrameRate, rate);
    QFETCH(timecode::Style, style);
    QFETCH(qint64, seconds);
    QFETCH(qint64, frame);
    QFETCH(QString, text);
    QCOMPARE(timecode::frameOfSecond(seconds, rate, style), frame);
    QCOMPARE(timecode::format(frame, rate, style), text);
}

void TestTimeBase::parseForms_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frame"); // -1: refused
    // Labels a drop-frame count never uses are refused. So are ';' at a rate without drop-frame
    // and a frame field of 30 at 29.97.
    QTest::newRow("drop-frame label skipped") << Ntsc << "00:01:00;00" << -1;
    QTest::newRow("drop-frame label skipped, second") << Ntsc << "00:01:00;01" << -1;
    QTest::newRow("59.94 label skipped") << Ntsc60 << "00:01:00;03" << -1;
    QTest::newRow("drop-frame at a rate without it") << FrameRate(25) << "00:00:01;00" << -1;
    // Leading fields may be left out.
    QTest::newRow("drop-frame, short") << Ntsc << "01:00;02" << 1800;
    QTest::newRow("drop-frame field at the count") << Ntsc << "00:00:00;30" << -1;
    // At 29.97, colons read as non-drop labels and bare digits as a frame count; both give 1800
    // here.
    QTest::newRow("non-drop at 29.97") << Ntsc << "00:01:00:00" << 1800;
    QTest::newRow("frames alone at 29.97") << Ntsc << "1800" << 1800;
    // A comma works as the decimal point. 60.5 s at 25 fps is 1512.5 frames, rounded to 1513. 1 s
    // at 29.97 is 29.97 frames, nearest 30.
    QTest::newRow("milliseconds, comma") << FrameRate(25) << "00:00:01,000" << 25;
    QTest::newRow("milliseconds, short") << FrameRate(25) << "01:00.5" << 1513;
    QTest::newRow("milliseconds, nearest frame") << Ntsc << "00:00:01.000" << 30;
    // Refused: more than three decimals, seconds without a minute field, ';' mixed with a decimal
    // point, an empty fraction, and 60 seconds.
    QTest::newRow("milliseconds, four decimals") << FrameRate(25) << "00:00:01.0000" << -1;
    QTest::newRow("seconds alone are no time") << FrameRate(25) << "1.5" << -1;
    QTest::newRow("both separators") << Ntsc << "00:00;01.5" << -1;
    QTest::newRow("empty milliseconds") << FrameRate(25) << "00:00:01." << -1;
    QTest::newRow("60 seconds with milliseconds") << FrameRate(25) << "00:00:60.000" << -1;
    // 99999 hours at 25 fps exceed the range of qint32, so no frame is given.
    QTest::newRow("beyond 32 bits in milliseconds") << FrameRate(25) << "99999:00:00.000" << -1;
}

void TestTimeBase::parseForms()
{
    QFETCH(FrameRate, rate);
    QFETCH(QString, text);
    QFETCH(int, frame);
    const std::optional<qint32> parsed = timecode::parse(text, rate);
    // A refused text must give nullopt; otherwise the message shows what was parsed.
    if (frame < 0)
        QVERIFY2(!parsed, qPrintable(QString::number(parsed.value_or(0))));
    else
        QCOMPARE(parsed, std::optional<qint32>(frame));
}

void TestTimeBase::variableFrames_data()
{
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<qint64>("us");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("timecode");
    // Times come from grid: 24 fps up to frame 47, then 60 fps from 2 s, with milliseconds rounded
    // from the microseconds.
    QTest::newRow("first") << 0LL << 0LL << 0LL << "00:00:00:00";
    QTest::newRow("second at 24") << 1LL << 41667LL << 42LL << "00:00:00:01";
    QTest::newRow("last at 24") << 47LL << 1958333LL << 1958LL << "00:00:01:23";
    QTest::newRow("first at 60") << 48LL << 2000000LL << 2000LL << "00:00:02:00";
    QTest::newRow("second at 60") << 49LL << 2016667LL << 2017LL << "00:00:02:01";
    QTest::newRow("60th in a second") << 107LL << 2983333LL << 2983LL << "00:00:02:59";
    QTest::newRow("a second's first at 60") << 108LL << 3000000LL << 3000LL << "00:00:03:00";
    QTest::newRow("last") << 167LL << 3983333LL << 3983LL << "00:00:03:59";
    // Past the video, frames go on at the average rate.
    QTest::newRow("one past") << 168LL << 4007143LL << 4007LL << "00:00:04:00";
    QTest::newRow("a minute past") << 2708LL << 64483333LL << 64483LL << "00:01:04:20";
}

// Frames of a video whose rate changes stand at its own times; a time lies in the frame nearest
// to it, and the frame shown is the last begun.
void TestTimeBase::variableFrames()
{
    QFETCH(qint64, frame);
    QFETCH(qint64, us);
    QFETCH(qint64, ms);
    QFETCH(QString, timecode);
    const FrameRate rate = filmThenSixty();
    // With a time list attached, the rate reports itself variable.
    QVERIFY(rate.isVariable());
    QCOMPARE(rate.usAt(frame), us);
    QCOMPARE(rate.msAt(frame), ms);
    QCOMPARE(rate.frameAtUs(us), frame);
    QCOMPARE(rate.frameAtMs(ms), frame);
    // A time 4 ms either side still falls to the same frame, because the nearest frame wins and
    // frames at 60 fps are 16.7 ms apart.
    QCOMPARE(rate.frameAtUs(us + 4000), frame);
    QCOMPARE(rate.frameAtUs(us - 4000), frame);
    QCOMPARE(rate.frameAtSeconds(us / 1e6), frame);
    QCOMPARE(rate.frameShownAtMs(ms), frame);
    // The frame shown is the last one begun: 3 ms into a frame it is still shown, and 1 ms before
    // it the previous frame is.
    QCOMPARE(rate.frameShownAtMs(ms + 3), frame);
    if (frame > 0)
        QCOMPARE(rate.frameShownAtMs(ms - 1), frame - 1);
    // Timecodes count the frames begun in each second: 24 in each of the first two, 60 in each of
    // the next. So standard and non-drop give the same text.
    QCOMPARE(timecode::format(frame, rate), timecode);
    QCOMPARE(timecode::format(frame, rate, timecode::Style::NonDrop), timecode);
    QCOMPARE(timecode::parse(timecode, rate), std::optional<qint32>(qint32(frame)));
    // The milliseconds style shows the frame's own time, the same as formatting that millisecond
    // count at 1000 fps.
    QCOMPARE(timecode::format(frame, rate, timecode::Style::Milliseconds),
             timecode::format(ms, FrameRate(1000), timecode::Style::Milliseconds));
}

void TestTimeBase::variableTimecodeErrors()
{
    const FrameRate rate = filmThenSixty();
    // The first second holds 24 frames, the third 60.
    QCOMPARE(timecode::parse(QStringLiteral("00:00:01:24"), rate), std::nullopt);
    // Frame 107 is the 48 frames of the first two seconds plus 59. A field of 60, or a drop-frame
    // ';', is refused.
    QCOMPARE(timecode::parse(QStringLiteral("00:00:02:59"), rate), std::optional<qint32>(107));
    QCOMPARE(timecode::parse(QStringLiteral("00:00:02:60"), rate), std::nullopt);
    QCOMPARE(timecode::parse(QStringLiteral("00:00:02;00"), rate), std::nullopt);
    // Second 3 begins at frame 48 + 60 = 108.
    QCOMPARE(timecode::frameOfSecond(3, rate), 108);
    // Frames 40 to 60 last from 1.666667 s to 2.2 s.
    QCOMPARE(qRound(rate.secondsOf(40, 20) * 1e6), 533333);
    // The same fraction without the times converts otherwise.
    QVERIFY(rate != FrameRate(42));
    // Dropping the times leaves the plain 42 fps fraction. That rate puts frame 48 at 48000/42 =
    // 1142.9, so 1143 ms rather than 2000.
    QCOMPARE(rate.fraction(), FrameRate(42));
    QCOMPARE(FrameRate(42).msAt(48), 1143);
}

void TestTimeBase::places_data()
{
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<double>("place");
    QTest::addColumn<double>("seconds");
    // A place counts frames side by side, and within a frame it moves linearly through that
    // frame's span. So 50.5 at 25 fps is 2 s plus half of 40 ms.
    QTest::newRow("25, a frame's start") << FrameRate(25) << 50.0 << 2.0;
    QTest::newRow("25, halfway through") << FrameRate(25) << 50.5 << 2.02;
    // Place 30 at 30000/1001 is 30*1001/30000 = 1.001 s.
    QTest::newRow("29.97") << FrameRate(30000, 1001) << 30.0 << 1.001;
    QTest::newRow("before the first frame") << FrameRate(25) << -2.5 << -0.1;
    // Frames at 24 fps last 1/24 s, at 60 fps 1/60 s, each as wide as the other.
    QTest::newRow("varying, at 24") << filmThenSixty() << 12.5 << 12.5 / 24;
    QTest::newRow("varying, the change") << filmThenSixty() << 48.0 << 2.0;
    // Place 78.25 is frame 48 + 30, which starts at 2.5 s, plus a quarter of 1/60 s.
    QTest::newRow("varying, at 60") << filmThenSixty() << 78.25 << 2.5 + 0.25 / 60;
    // Within and past the last listed frame, each frame lasts the average 1/42 s.
    QTest::newRow("varying, within the last") << filmThenSixty() << 167.5 << 3.983333 + 0.5 / 42;
    QTest::newRow("varying, past the end") << filmThenSixty() << 178.0 << 3.983333 + 11.0 / 42;
}

// A place along the timeline (frames side by side, whatever they last) and its time, both ways.
void TestTimeBase::places()
{
    QFETCH(FrameRate, rate);
    QFETCH(double, place);
    QFETCH(double, seconds);
    // Seconds must match within 2 us, and places within a thousandth of a frame.
    QVERIFY2(std::abs(rate.secondsAtPlace(place) - seconds) < 2e-6,
             qPrintable(QString::number(rate.secondsAtPlace(place), 'f', 7)));
    QVERIFY2(std::abs(rate.placeAtSeconds(seconds) - place) < 1e-3,
             qPrintable(QString::number(rate.placeAtSeconds(seconds), 'f', 5)));
}

void TestTimeBase::followRate_data()
{
    QTest::addColumn<QVector<qint64>>("us");
    QTest::addColumn<FrameRate>("rate");
    QTest::addColumn<bool>("follows");
    auto v = [](const std::vector<qint64> &us) { return QVector<qint64>(us.begin(), us.end()); };
    std::vector<qint64> ms;
    // A container counting milliseconds: 33 or 34 between frames.
    for (int i = 0; i < 2000; ++i)
        ms.push_back(timebase::rescale(i, 1001, 30) * 1000);
    QTest::newRow("29.97 in milliseconds") << v(ms) << Ntsc << true;
    // Times starting 1.5 s in still follow 25. A single missing frame does not, nor do the
    // 24-then-60 times against their 42 average, nor 25 fps times against 24.
    QTest::newRow("25 from a late start") << v(grid(500, 25, 1500000)) << FrameRate(25) << true;
    QTest::newRow("one frame missing") << v(grid(500, 25, 0, 100)) << FrameRate(25) << false;
    std::vector<qint64> mixed = grid(48, 24);
    const std::vector<qint64> sixty = grid(120, 60, 2000000);
    mixed.insert(mixed.end(), sixty.begin(), sixty.end());
    QTest::newRow("24 then 60") << v(mixed) << FrameRate(42) << false;
    QTest::newRow("at another rate") << v(grid(500, 25)) << FrameRate(24) << false;
}

void TestTimeBase::followRate()
{
    QFETCH(QVector<qint64>, us);
    QFETCH(FrameRate, rate);
    QFETCH(bool, follows);
    // followRate takes a std::vector, so the row's QVector is copied into one.
    QCOMPARE(
        FrameTimes::followRate(std::vector<qint64>(us.begin(), us.end()), rate.num(), rate.den()),
        follows);
}

QTEST_GUILESS_MAIN(TestTimeBase)
#include "tst_timebase.moc"
