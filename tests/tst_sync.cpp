// Moving many captions' times at once: shift, two-point sync, frame-rate conversion and sync to
// a reference file, each one undo step; older projects keep their times.
#include "hostwindow.h"

#include "host/edit/retime.h"
#include "host/window/objectnames.h"
#include "host/window/timingdialog.h"
#include "tests/isolatedhome.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using retime::Mapping;
using retime::Times;
using TimesList = std::vector<Times>;
// Registering these types lets QTest::addColumn and QFETCH carry them in data rows.
Q_DECLARE_METATYPE(Mapping)
Q_DECLARE_METATYPE(TimesList)
Q_DECLARE_METATYPE(kxa::Span)
Q_DECLARE_METATYPE(QVector<kxa::Span>)

namespace QTest {
// QCOMPARE prints a mismatching list through this, for example "25-75 125-175". The text is copied
// with qstrdup because QTest frees the returned buffer with delete[].
template <> char *toString(const TimesList &list)
{
    QStringList parts;
    for (const Times &t : list)
        parts << QStringLiteral("%1-%2").arg(t.start).arg(t.end);
    return qstrdup(qPrintable(parts.join(QLatin1Char(' '))));
}
// Prints a span as start+duration@track, so Spans' first entry reads "50+50@0".
template <> char *toString(const kxa::Span &s)
{
    return qstrdup(
        qPrintable(QStringLiteral("%1+%2@%3").arg(s.start).arg(s.duration).arg(s.track)));
}
} // namespace QTest

namespace {

// Built once at static initialisation and alive for the whole run, before any test slot starts.
const IsolatedHome home;
// The 23.976 fps film rate used by the rate-change rows and the drifting reference row.
const FrameRate Film(24000, 1001);

// Seconds at 25 fps as frames.
qint32 s(double seconds)
{
    // Examples: s(2) = 50, s(50.05) = 1251.25, which gives 1251, and s(100.1) = 2502.5, which
    // qRound rounds up to 2503.
    return qRound(seconds * 25);
}

} // namespace

class TestSync : public QObject
{
    Q_OBJECT
private slots:
    void mappings_data();
    void mappings();
    void limitedShift();
    void matchReference_data();
    void matchReference();
    void dialog_data();
    void dialog();
    void dialogSelectionOnly();
    void referenceFile();
    void referenceFileReadAside();
    void olderProjectsKeepTheirTimes();
    void fractionalRateSaved();
};

void TestSync::mappings_data()
{
    QTest::addColumn<Mapping>("mapping");
    QTest::addColumn<TimesList>("before");
    QTest::addColumn<TimesList>("after");
    // Every start and end moves by +25 frames, so durations are unchanged.
    QTest::newRow("shift later") << Mapping::shift(25) << TimesList{{0, 50}, {100, 150}}
                                 << TimesList{{25, 75}, {125, 175}};
    // Starts are clamped to 0. The first caption's end, 50 − 100 = −50, is expected as 1, which
    // still leaves one frame. The second keeps its end at 200 − 100 = 100.
    QTest::newRow("shift earlier, nothing before 0")
        << Mapping::shift(-100) << TimesList{{20, 50}, {80, 200}} << TimesList{{0, 1}, {0, 100}};
    // The line through 100→200 and 1100→2200 has slope 2, so t' = 200 + 2·(t − 100). 600 becomes
    // 1200, and 1200, past the second point, follows the same line to 2400.
    QTest::newRow("two points stretch between and beyond")
        << Mapping::twoPoint(100, 200, 1100, 2200)
        << TimesList{{100, 150}, {600, 700}, {1100, 1150}, {1200, 1210}}
        << TimesList{{200, 300}, {1200, 1400}, {2200, 2300}, {2400, 2420}};
    // Swapping the pairs describes the same line, so 600 still maps to 1200.
    QTest::newRow("two points given last first")
        << Mapping::twoPoint(1100, 2200, 100, 200) << TimesList{{600, 700}}
        << TimesList{{1200, 1400}};
    // A file for 25 fps PAL under the 23.976 fps film it was sped up from: 2400 frames (96 s)
    // become 100.1 s, frame 2502.5 rounding up.
    QTest::newRow("25 to 23.976") << Mapping::rateChange(FrameRate(25), Film)
                                  << TimesList{{2400, 2450}} << TimesList{{2503, 2555}};
    // The inverse factor 24000/(25·1001) is about 0.95904. 2503 gives 2400.48, rounded to 2400,
    // and 2555 gives 2450.35, rounded to 2450.
    QTest::newRow("23.976 to 25") << Mapping::rateChange(Film, FrameRate(25))
                                  << TimesList{{2503, 2555}} << TimesList{{2400, 2450}};
    // Identical source and target rates must leave every frame where it was.
    QTest::newRow("same rate") << Mapping::rateChange(FrameRate(30000, 1001),
                                                      FrameRate(30000, 1001))
                               << TimesList{{7, 9}} << TimesList{{7, 9}};
    // The first stretch has slope 2 and the second slope 0.5. 50 maps to 100 and 200 to 250. 400
    // lies past the last point, so it keeps the last slope: 300 + 0.5·100 = 350.
    QTest::newRow("piecewise, beyond the ends the nearest stretch")
        << Mapping::piecewise({{0, 0}, {100, 200}, {300, 300}}) << TimesList{{50, 200}, {300, 400}}
        << TimesList{{100, 250}, {300, 350}};
}

void TestSync::mappings()
{
    QFETCH(Mapping, mapping);
    QFETCH(TimesList, before);
    QFETCH(TimesList, after);
    // apply returns a new list rather than changing before, so it is compared directly with the
    // expected one.
    QCOMPARE(retime::apply(before, mapping), after);
}

// The earliest start is 20, so no shift below −20 is allowed. −30 is limited to −20, while −10 and
// +40 pass unchanged.
void TestSync::limitedShift()
{
    const TimesList times{{20, 50}, {80, 200}};
    QCOMPARE(retime::limitedShift(times, -30), qint64(-20));
    QCOMPARE(retime::limitedShift(times, -10), qint64(-10));
    QCOMPARE(retime::limitedShift(times, 40), qint64(40));
    // Unlike the clamped shift row, a limited shift keeps every duration: {20,50} becomes {0,30}.
    QCOMPARE(retime::apply(times, Mapping::shift(retime::limitedShift(times, -30))),
             (TimesList{{0, 30}, {60, 180}}));
}

void TestSync::matchReference_data()
{
    QTest::addColumn<TimesList>("captions");
    QTest::addColumn<TimesList>("reference");
    QTest::addColumn<TimesList>("after"); // the captions synced; empty: no mapping
    // A uniform 50-frame lag, which the mapping must remove exactly.
    QTest::newRow("late by two seconds") << TimesList{{s(1), s(3)}, {s(4), s(6)}, {s(10), s(12)}}
                                         << TimesList{{s(3), s(5)}, {s(6), s(8)}, {s(12), s(14)}}
                                         << TimesList{{s(3), s(5)}, {s(6), s(8)}, {s(12), s(14)}};
    // Made for 25 fps, shown with the 23.976 fps film: the pauses line every caption up.
    QTest::newRow("drifting: made for 25 fps, the film at 23.976")
        << TimesList{{s(0), s(2)}, {s(48), s(50)}, {s(96), s(98)}}
        << TimesList{{s(0), s(2)}, {s(50.05), s(52)}, {s(100.1), s(102)}}
        << TimesList{{s(0), s(2)}, {s(50.05), s(52)}, {s(100.1), 2555}};
    // A longer break after the first scene in the reference: each scene keeps its pace, other
    // line splits inside a scene do not matter.
    QTest::newRow("scenes apart by pauses")
        << TimesList{{s(0), s(2)}, {s(3), s(5)}, {s(12), s(14)}, {s(15), s(17)}}
        << TimesList{{s(1), s(2)}, {s(2.5), s(3)}, {s(4), s(6)}, {s(20), s(22)}, {s(23), s(25)}}
        << TimesList{{s(1), s(3)}, {s(4), s(6)}, {s(20), s(22)}, {s(23), s(25)}};
    // A single caption takes the first cue's times, s(6) to s(8), which is 150 to 200. The second
    // cue is ignored.
    QTest::newRow("one caption moves to the first cue")
        << TimesList{{s(5), s(7)}} << TimesList{{s(6), s(8)}, {s(9), s(10)}}
        << TimesList{{s(6), s(8)}};
    // An empty reference yields no mapping, which the empty after list encodes.
    QTest::newRow("no reference") << TimesList{{s(5), s(7)}} << TimesList{} << TimesList{};
}

void TestSync::matchReference()
{
    QFETCH(TimesList, captions);
    QFETCH(TimesList, reference);
    QFETCH(TimesList, after);
    // The last argument is two seconds, 50 frames at 25 fps.
    const std::optional<Mapping> mapping = retime::matchReference(captions, reference, s(2));
    // Only rows with a non-empty after list may produce a mapping, and each that does must produce
    // one.
    QCOMPARE(bool(mapping), !after.empty());
    if (mapping)
        QCOMPARE(retime::apply(captions, *mapping), after);
}

namespace {

// Three captions on track 0, fields in the order start, duration, track: 50+50, 150+25, 250+50.
const QVector<kxa::Span> Spans{{50, 50, 0}, {150, 25, 0}, {250, 50, 0}};

// Goes through the window's action, as a user would. A missing action or dialog returns null, and
// callers QVERIFY that.
TimingDialog *openDialog(HostWindow &host)
{
    auto *action = host.window.findChild<QAction *>(QLatin1String(ObjectName::TimingAction));
    if (!action)
        return nullptr;
    action->trigger();
    return host.window.findChild<TimingDialog *>(QLatin1String(ObjectName::TimingDialog));
}

// Reads each caption's span from its data object in caption order, so comparing with Spans proves
// nothing moved.
QVector<kxa::Span> spansOf(Editor &editor)
{
    QVector<kxa::Span> spans;
    for (int i = 0; i < editor.captionCount(); ++i)
        spans << kxa::spanOf(*editor.caption(i)->dataObject());
    return spans;
}

} // namespace

void TestSync::dialog_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("input"); // objectName=value
    QTest::addColumn<QString>("step");
    QTest::addColumn<QVector<int>>("starts");
    QTest::addColumn<QVector<int>>("durations");
    // One second adds 25 frames at the project rate, moving the starts 50/150/250 to 75/175/275.
    QTest::newRow("shift by a time")
        << 0 << QStringList{typedInto(ObjectName::ShiftEdit, QStringLiteral("00:00:01.000"))}
        << "Shift Times" << QVector<int>{75, 175, 275} << QVector<int>{50, 25, 50};
    // −80 would push the first start, 50, below zero. The expected starts 0, 100 and 200 match a
    // shift limited to −50, with durations kept.
    QTest::newRow("shift by frames, earlier, stops at 0")
        << 0 << QStringList{typedInto(ObjectName::ShiftEdit, QStringLiteral("-80"))}
        << "Shift Times" << QVector<int>{0, 100, 200} << QVector<int>{50, 25, 50};
    // The expected times equal moving start 50 to 4 s (100) and start 250 to 20 s (500), a factor
    // of 2. So 150 becomes 300, and durations double to 100, 50 and 100.
    QTest::newRow("two points")
        << 1
        << QStringList{typedInto(ObjectName::FirstTimeEdit, QStringLiteral("00:00:04:00")),
                       typedInto(ObjectName::SecondTimeEdit, QStringLiteral("00:00:20:00"))}
        << "Two-Point Sync" << QVector<int>{100, 300, 500} << QVector<int>{100, 50, 100};
    // The factor is 25·1001/24000, about 1.0427. Starts 50/150/250 become 52/156/261. Ends
    // 100/175/300 become 104/182/313, giving durations 52, 26 and 52.
    QTest::newRow("frame rate")
        << 2
        << QStringList{typedInto(ObjectName::MadeRateBox, QStringLiteral("25")),
                       typedInto(ObjectName::ShownRateBox, QStringLiteral("24000/1001"))}
        << "Frame Rate Conversion" << QVector<int>{52, 156, 261} << QVector<int>{52, 26, 52};
}

// Each method moves every caption in one undo step named after it; the preview shows the first
// and last caption's new times first, and an undo brings every time back.
void TestSync::dialog()
{
    QFETCH(int, tab);
    QFETCH(QStringList, input);
    QFETCH(QString, step);
    QFETCH(QVector<int>, starts);
    QFETCH(QVector<int>, durations);
    auto host = openHost(Spans);
    QVERIFY(host);
    Editor &editor = host->editor;
    TimingDialog *dialog = openDialog(*host);
    QVERIFY(dialog);
    // Opened through the action with nothing selected, the scope defaults to all captions.
    QVERIFY(dialog->findChild<QRadioButton *>(QLatin1String(ObjectName::AllRadio))->isChecked());
    dialog->findChild<QTabWidget *>(QLatin1String(ObjectName::MethodTabs))->setCurrentIndex(tab);
    // Each entry names a line edit, which gets the text, or else a combo box, which is matched by
    // item data. A missing widget or value fails and reports that name or value.
    for (const QString &pair : input) {
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        // section(…, 1) keeps everything after the first '=', so a value that itself contains '='
        // survives.
        const QString value = pair.section(QLatin1Char('='), 1);
        if (auto *edit = dialog->findChild<QLineEdit *>(name)) {
            edit->setText(value);
        } else {
            auto *box = dialog->findChild<QComboBox *>(name);
            QVERIFY2(box, qPrintable(name));
            const int at = box->findData(value);
            QVERIFY2(at >= 0, qPrintable(value));
            box->setCurrentIndex(at);
        }
    }
    // The preview is read before Ok and must already show the first and last new start. The check
    // that follows proves nothing was applied yet.
    const QString preview =
        dialog->findChild<QLabel *>(QLatin1String(ObjectName::PreviewLabel))->text();
    QVERIFY2(preview.contains(editor.timecode(starts.first())) &&
                 preview.contains(editor.timecode(starts.last())),
             qPrintable(preview));
    QCOMPARE(spansOf(editor), Spans);

    // The count before Ok lets the test require exactly one new undo command.
    const int steps = editor.undoStack()->count();
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    for (int i = 0; i < Spans.size(); ++i) {
        const kxa::Span span = editor.span(i);
        QCOMPARE(int(span.start), starts[i]);
        QCOMPARE(int(span.duration), durations[i]);
    }
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), step);
    // One undo must restore all three spans.
    editor.undoStack()->undo();
    QCOMPARE(spansOf(editor), Spans);
}

void TestSync::dialogSelectionOnly()
{
    auto host = openHost(Spans);
    QVERIFY(host);
    Editor &editor = host->editor;
    // The selection is passed out of order and reported sorted as {1, 2}. The spin boxes count
    // from 1, so captions 1 and 2 show as 2 and 3.
    TimingDialog dialog(&editor, {2, 1});
    QVERIFY(
        dialog.findChild<QRadioButton *>(QLatin1String(ObjectName::SelectedRadio))->isChecked());
    QCOMPARE(dialog.captions(), (QList<int>{1, 2}));
    // The two points start at the selection's first and last caption.
    QCOMPARE(dialog.findChild<QSpinBox *>(QLatin1String(ObjectName::FirstCaptionSpin))->value(), 2);
    QCOMPARE(dialog.findChild<QSpinBox *>(QLatin1String(ObjectName::SecondCaptionSpin))->value(),
             3);
    // Only the selected captions move by 10: 150 becomes 160 and 250 becomes 260, while caption 0
    // stays at 50.
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::ShiftEdit))
        ->setText(QStringLiteral("10"));
    QVERIFY(dialog.apply());
    QCOMPARE(editor.span(0).start, 50);
    QCOMPARE(editor.span(1).start, 160);
    QCOMPARE(editor.span(2).start, 260);
    // No time typed: nothing to do, and the dialog says so.
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::ShiftEdit))
        ->setText(QStringLiteral("soon"));
    // Text that is no time makes apply fail, and the Ok button is disabled as well.
    QVERIFY(!dialog.apply());
    QVERIFY(!dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
}

// Captions made for another cut line up with a correctly timed file in another language.
void TestSync::referenceFile()
{
    // These captions and the five cues below repeat the "scenes apart by pauses" row of
    // matchReference.
    auto host = openHost({{s(0), s(2), 0}, {s(3), s(2), 0}, {s(12), s(2), 0}, {s(15), s(2), 0}});
    QVERIFY(host);
    Editor &editor = host->editor;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference.srt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Cue times are written in SRT form, hours:minutes:seconds,milliseconds.
    file.write("1\n00:00:01,000 --> 00:00:02,000\nEins\n\n"
               "2\n00:00:02,500 --> 00:00:03,000\nZwei\n\n"
               "3\n00:00:04,000 --> 00:00:06,000\nDrei\n\n"
               "4\n00:00:20,000 --> 00:00:22,000\nVier\n\n"
               "5\n00:00:23,000 --> 00:00:25,000\nFünf\n");
    file.close();
    // An empty selection list. Tab 3 is the file method, and apply must fail until a reference is
    // loaded.
    TimingDialog dialog(&editor, {});
    dialog.findChild<QTabWidget *>(QLatin1String(ObjectName::MethodTabs))->setCurrentIndex(3);
    QVERIFY(!dialog.apply());
    QVERIFY(dialog.loadReference(path));
    // The status label reports how many cues were read.
    QVERIFY(dialog.findChild<QLabel *>(QLatin1String(ObjectName::ReferenceStatus))
                ->text()
                .contains(QStringLiteral("5 cue")));
    QVERIFY(dialog.apply());
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Sync to File"));
    // Each start takes its matched cue's start, s(1) = 25, s(4) = 100, s(20) = 500 and s(23) =
    // 575, and the step is labelled "Sync to File".
    const QVector<qint64> starts{s(1), s(4), s(20), s(23)};
    for (int i = 0; i < starts.size(); ++i)
        QCOMPARE(qint64(editor.span(i).start), starts[i]);
    // A file that does not exist makes loadReference return false.
    QVERIFY(!dialog.loadReference(dir.filePath(QStringLiteral("missing.srt"))));
}

// A long reference file is read while the dialog goes on answering; Cancel stops the reading and
// leaves no reference.
void TestSync::referenceFileReadAside()
{
    auto host = openHost({{s(0), s(2), 0}, {s(3), s(2), 0}});
    QVERIFY(host);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.srt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text;
    // The file has 200000 cues, 20 per minute and 3 s apart. For i = 21, m = 1 and ms = 3000,
    // giving "00:01:03,000 --> 00:01:04,500".
    for (int i = 0; i < 200000; ++i) {
        const int m = i / 20, ms = i % 20 * 3000;
        text += QStringLiteral("%1\n%2:%3:%4,000 --> %2:%3:%5,500\nLine %1\n\n")
                    .arg(i + 1)
                    .arg(m / 60, 2, 10, QLatin1Char('0'))
                    .arg(m % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 + 1, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    file.write(text);
    file.close();
    TimingDialog dialog(&host->editor, {});
    dialog.findChild<QTabWidget *>(QLatin1String(ObjectName::MethodTabs))->setCurrentIndex(3);
    // The timer fires only while events are processed. ticks reaching 3 inside loadReference
    // therefore proves reading does not block the event loop. On the third tick the progress
    // dialog's button is clicked if the dialog exists by then.
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, &dialog, [&] {
        if (++ticks == 3)
            if (auto *progress = dialog.findChild<QProgressDialog *>())
                progress->findChild<QPushButton *>()->click();
    });
    clock.start(5);
    // Cancelling makes loadReference return false. The clock is started just before the call and
    // stopped just after it, so every tick happened during the call.
    QVERIFY(!dialog.loadReference(path));
    clock.stop();
    QVERIFY(ticks >= 3);
    QVERIFY(dialog.findChild<QLabel *>(QLatin1String(ObjectName::ReferenceStatus))
                ->text()
                .contains(QStringLiteral("cancelled")));
    // The cancelled read leaves no reference, so apply still fails.
    QVERIFY(!dialog.apply());
}

// A project from before fractional rates: a whole rate, or none, opens at it with every caption
// at its frames, and saves the rate as it was.
void TestSync::olderProjectsKeepTheirTimes()
{
    const QByteArray bytes = sampleFile();
    // The sample predates stored rates: it has none.
    QVERIFY(!bytes.contains("<frameRate>"));
    // The root tag is the anchor after which each variant inserts its frameRate element.
    const QByteArray root("<textitem-project version=\"1\">");
    QVERIFY(bytes.contains(root));
    const ModuleLoader &module = loadedModule();
    // projectfile::read needs the prototype's user object. The data it reads independently
    // supplies the expected start and duration of every caption.
    std::unique_ptr<kxa::KXObjectItem> prototype(module.newCanvasPrototype());
    std::unique_ptr<kxa::DObject> prototypeObject(prototype->dataObject());
    ProjectData data;
    QString error;
    QVERIFY2(projectfile::read(bytes, prototypeObject->user, &data, &error), qPrintable(error));
    // There are three variants: no rate, 25 and 30. Only 30 changes the rate, and a missing rate
    // opens at 25.
    for (const QByteArray &variant :
         {bytes, QByteArray(bytes).replace(root, root + "<frameRate>25</frameRate>"),
          QByteArray(bytes).replace(root, root + "<frameRate>30</frameRate>")}) {
        Editor editor(module);
        QVERIFY2(editor.openBytes(variant, &error), qPrintable(error));
        QCOMPARE(editor.frameRate(),
                 variant.contains("<frameRate>30") ? FrameRate(30) : FrameRate(25));
        QCOMPARE(editor.captionCount(), int(data.captions.size()));
        for (int i = 0; i < editor.captionCount(); ++i) {
            // Frames must equal the file's, so no conversion runs when opening at the stored or
            // default rate.
            QCOMPARE(editor.span(i).start, data.captions[size_t(i)]->user->startPts);
            QCOMPARE(editor.span(i).duration, data.captions[size_t(i)]->user->duration);
        }
        // Even the variant without a rate saves an explicit frameRate element.
        const QByteArray saved = projectfile::write(editor.projectData());
        QVERIFY(saved.contains(variant.contains("<frameRate>30") ? "<frameRate>30</frameRate>"
                                                                 : "<frameRate>25</frameRate>"));
    }
}

void TestSync::fractionalRateSaved()
{
    // Two captions, the second starting at 1790 frames, about one minute at 29.97 fps.
    const QVector<kxa::Span> spans{{50, 50, 0}, {1790, 60, 0}};
    auto host = openHost(spans, FrameRate(30000, 1001));
    QVERIFY(host);
    Editor &editor = host->editor;
    QCOMPARE(editor.frameRate(), FrameRate(30000, 1001));
    const QByteArray saved = projectfile::write(editor.projectData());
    // The fractional rate is written as numerator/denominator and read back unchanged, together
    // with the spans.
    QVERIFY(saved.contains("<frameRate>30000/1001</frameRate>"));
    QString error;
    Editor again(loadedModule());
    QVERIFY2(again.openBytes(saved, &error), qPrintable(error));
    QCOMPARE(again.frameRate(), FrameRate(30000, 1001));
    QCOMPARE(spansOf(again), spans);
    // The time display writes drop-frame, and the chooser offers the rate.
    auto *box = host->window.findChild<QComboBox *>(QLatin1String(ObjectName::FrameRateBox));
    QCOMPARE(box->currentText(), QStringLiteral("29.97 fps"));
    // Frame 1800 at 30000/1001 shows as 00:01:00;02 in drop-frame, because labels ;00 and ;01 are
    // skipped at the minute. In milliseconds it is 1800·1001/30000 = 60.06 s.
    editor.playhead()->seek(1800);
    QCOMPARE(host->window.findChild<QLineEdit *>(QLatin1String(ObjectName::TimeEdit))->text(),
             QStringLiteral("00:01:00;02"));
    host->window.findChild<QAction *>(QLatin1String(ObjectName::TimecodeMillisecondsAction))
        ->trigger();
    QCOMPARE(host->window.findChild<QLineEdit *>(QLatin1String(ObjectName::TimeEdit))->text(),
             QStringLiteral("00:01:00.060"));
    // Restores standard timecode display after the milliseconds check.
    host->window.findChild<QAction *>(QLatin1String(ObjectName::TimecodeStandardAction))->trigger();
    // A project file with a rate it cannot hold is refused with the reason.
    for (const char *bad : {"30000/0", "0", "241", "1/2"}) {
        QByteArray bytes = saved;
        bytes.replace("30000/1001", bad);
        QVERIFY(!again.openBytes(bytes, &error));
        QVERIFY2(error.contains(QStringLiteral("frame rate")), qPrintable(error));
    }
}

QTEST_MAIN(TestSync)
#include "tst_sync.moc"
