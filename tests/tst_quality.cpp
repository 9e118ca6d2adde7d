// Caption quality tools: guideline profiles, line breaking, find and replace, the check from
// the command line.
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/subtitles/findreplace.h"
#include "host/subtitles/inlinetags.h"
#include "host/subtitles/linebreak.h"
#include "host/subtitles/profiles.h"
#include "host/subtitles/readability.h"
#include "host/subtitles/readabilitykeys.h"
#include "host/subtitles/spelling.h"
#include "host/timeline/checkmarks.h"
#include "host/timeline/timelinescene.h"
#include "host/window/checksdock.h"
#include "host/window/findreplacedialog.h"
#include "host/window/mainwindow.h"
#include "host/window/objectnames.h"
#include "host/window/qualityactions.h"
#include "host/window/spellingsupport.h"
#include "host/window/subtitlefiles.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "menu/panelnames.h"
#include "tests/hostwindow.h"
#include "kxalib/markup.h"
#include "tests/isolatedhome.h"
#include "tests/testmedia.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

namespace {

// Defined at namespace scope, so it is constructed before QTEST_MAIN builds the application and
// lasts through every test; every QSettings object opened below is created while it exists.
IsolatedHome home;

using readability::Rule;

// Turns a list of rules into their integer values so a row can hold them in a QList<int> column
// and QCOMPARE checks both which rules fired and their order; rules({}) is the empty list, meaning
// the caption breaks no rule.
QList<int> rules(std::initializer_list<Rule> list)
{
    QList<int> out;
    for (Rule r : list)
        out.append(int(r));
    return out;
}

using testmedia::writeFile;

// n words on two lines.
QString words(int n)
{
    QString w;
    // Puts the line break before word n/2 and a space before every other word but the first. For
    // example, words(4) gives "word word\nword word", words(3) gives "word\nword word", and
    // words(1) is a lone "word", because the i == 0 test comes first.
    for (int i = 0; i < n; ++i)
        w += QLatin1String(i == 0 ? "" : i == n / 2 ? "\n" : " ") + QLatin1String("word");
    return w;
}

// The words a caption's text box underlines as misspelt, in its first line.
QStringList underlinedWords(const QPlainTextEdit *box)
{
    QStringList out;
    // Only the first block is read, so a word underlined on a caption's second line is never
    // returned.
    const QTextBlock block = box->document()->firstBlock();
    // Spelling marks are read as extra format ranges in the block's layout, not as character
    // formats stored in the document; each range's start and length index into the block's text.
    for (const QTextLayout::FormatRange &r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            out << block.text().mid(r.start, r.length);
    return out;
}

// The first caption's text box in the window, shown; null when it does not show.
QPlainTextEdit *shownTextBox(MainWindow &window)
{
    // The window is shown and exposed first so its panels exist and are laid out; if exposure
    // never comes, the helper returns null and the caller's QVERIFY fails instead of waiting on.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    // Going to caption 0 is what should bring its text box into view; the box is then looked up by
    // object name, because it may appear only after this call.
    window.goToCaption(0);
    QPlainTextEdit *box = nullptr;
    // qWaitFor keeps processing events until the lambda is true or its default timeout passes; box
    // is captured by reference, so the last pointer found is kept but returned only when the wait
    // ended with it visible.
    const bool shown = QTest::qWaitFor([&] {
        box = window.findChild<QPlainTextEdit *>(QLatin1String(PanelName::PlainTextEdit));
        return box && box->isVisible();
    });
    return shown ? box : nullptr;
}

} // namespace

// QtTest runs each private slot as a test in declaration order, and each slot ending in _data
// fills the table whose rows its test runs once each; Q_OBJECT lets moc see the slots, which is
// why the .moc file is included at the end.
class TestQuality : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void profiles_data();
    void profiles();
    void userProfiles();
    void guidelinesKeptInProject();
    void guidelinesRefused_data();
    void guidelinesRefused();
    void checksTabUsesTheProjectGuide();
    void lineBreaking_data();
    void lineBreaking();
    void breakLinesIsOneStep();
    void find_data();
    void find();
    void replace_data();
    void replace();
    void findDialog();
    void replaceTagged_data();
    void replaceTagged();
    void findInTaggedCaptions();
    void checkCommand_data();
    void checkCommand();
    void spelling_data();
    void spelling();
    void spellingKeptInProject();
    void spellingTagged_data();
    void spellingTagged();
    void splitTagged_data();
    void splitTagged();
    void clipLabels_data();
    void clipLabels();
    void spellingInTheEditor();
    void spellingFollowsWhileShown();
    void checksAfterEdits_data();
    void checksAfterEdits();

private:
    // An editor holding one caption per text, a second each, two seconds apart.
    void fill(Editor &editor, const QStringList &texts);
    // Caption i's text as it is, with or without markup.
    static void setText(Editor &editor, int i, const QString &text, bool markup);

    // Holds every file the tests write: subtitle files, saved projects, the generated video and
    // the command's configuration folder. It is deleted together with the test object.
    QTemporaryDir m_dir;
    // Two seconds of red cut to two of blue at 25 fps: one cut, on frame 50.
    QString m_cutVideo;
};

void TestQuality::initTestCase()
{
    // Without the temporary directory no later test could write its files, so a failure here ends
    // the setup.
    QVERIFY(m_dir.isValid());
    QString error;
    // The one module of the whole run; its load failing stops the run.
    loadedModule();
    // The video used by the shot-change rows of the check command.
    m_cutVideo = m_dir.filePath(QStringLiteral("cut.mp4"));
    // ffmpeg builds the video from a filter graph: two 160x90 colour sources, 2 s each at 25 fps,
    // joined by concat into 100 frames with the colour change at frame 50; mpeg4 encodes it and no
    // audio stream is made.
    QVERIFY(testmedia::ffmpeg(
        {QStringLiteral("-filter_complex"),
         QStringLiteral("color=c=red:s=160x90:r=25:d=2[a];color=c=blue:s=160x90:r=25:d=2"
                        "[b];[a][b]concat=n=2:v=1:a=0"),
         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), m_cutVideo}));
}

// Writes the text as UTF-8 bytes under the content key; markup is set to true or removed outright,
// so a caption without markup carries no markup property at all rather than a false one.
void TestQuality::setText(Editor &editor, int i, const QString &text, bool markup)
{
    kxa::KXObjectItem *c = editor.caption(i);
    c->dataObject()->properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()),
                                            true);
    if (markup)
        c->dataObject()->properties.insert_data(kxa::Key::Markup, kxa::Value::boolean(true), true);
    else
        c->dataObject()->properties.remove(kxa::Key::Markup);
    // Called once after both properties are in place, so the item takes up the content and the
    // markup together.
    c->applyValues();
}

// Captions are made by importing an SRT file; caption i runs from 2i+1 to 2i+2 seconds, so three
// texts sit at 1–2 s, 3–4 s and 5–6 s, each one second long with a one-second gap.
void TestQuality::fill(Editor &editor, const QStringList &texts)
{
    QByteArray srt;
    // Each entry is its number, a time range and the text, then a blank line; seconds are padded
    // to two digits, so i = 4 gives "00:00:09,000 --> 00:00:10,000".
    for (int i = 0; i < texts.size(); ++i)
        srt += QStringLiteral("%1\n00:00:%2,000 --> 00:00:%3,000\n%4\n\n")
                   .arg(i + 1)
                   .arg(i * 2 + 1, 2, 10, QLatin1Char('0'))
                   .arg(i * 2 + 2, 2, 10, QLatin1Char('0'))
                   .arg(texts[i])
                   .toUtf8();
    // Always the same file name, so each call overwrites the file the previous call wrote.
    const QString path = writeFile(m_dir, QStringLiteral("fill.srt"), srt);
    // A new project first, so captions from an earlier fill of the same editor do not remain.
    editor.newProject();
    subtitlefiles::ImportReport report;
    QString error;
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), 0, nullptr, &report, &error),
             qPrintable(error));
    // One caption must arrive for each text given.
    QCOMPARE(editor.captionCount(), texts.size());
    // The import is then no undo step, so tests that count undo steps start from zero.
    editor.undoStack()->clear();
}

// Each row is one caption starting at frame 0 and lasting frames at fps, followed, unless gap is
// -1, by a second caption that starts gap frames after the first ends; rules lists what the first
// caption breaks, in order.
void TestQuality::profiles_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("gap"); // frames to the next caption; -1: none
    QTest::addColumn<QList<int>>("rules");
    QTest::addColumn<QString>("mentions"); // in the first problem's message

    const QString adult = QStringLiteral("streaming-adult");
    // 40 characters over 50 frames at 25 fps is 2 s, exactly 20 a second and allowed; the next
    // row's 41 gives 20.5.
    QTest::newRow("adult: 20 cps")
        << adult << QString(40, 'x') << 25 << 50 << -1 << rules({}) << QString();
    QTest::newRow("adult: over 20 cps")
        << adult << QString(41, 'x') << 25 << 50 << -1 << rules({Rule::CharsPerSecond})
        << "Reading speed: 20.5 characters per second (at most 20)";
    // 21 characters, four of them spaces, over 25 frames at 25 fps: 21.0 a second, so spaces
    // count.
    QTest::newRow("adult: spaces count") << adult << "abcd efgh ijkl mnop q" << 25 << 25 << -1
                                         << rules({Rule::CharsPerSecond}) << "21.0 characters";
    // Only the 20 letters are counted over one second: the newline, the <i> pair and the {\b1}
    // code add nothing, so 20 a second passes.
    QTest::newRow("adult: line breaks and tags do not count")
        << adult << "<i>abcdefghij</i>\n{\\b1}abcdefghij" << 25 << 25 << -1 << rules({})
        << QString();
    QTest::newRow("adult: 42 on a line")
        << adult << QString(42, 'x') << 25 << 100 << -1 << rules({}) << QString();
    QTest::newRow("adult: 43 on a line")
        << adult << QString(43, 'x') << 25 << 100 << -1 << rules({Rule::LineLength})
        << "Line length: a line of 43 characters (at most 42)";
    QTest::newRow("adult: three lines")
        << adult << "one\ntwo\nthree" << 25 << 50 << -1 << rules({Rule::Lines}) << "(at most 2)";
    // At 24 fps 20 frames is 0.83 s and passes while 19 is 0.79 s; at 25 fps 21 frames (0.84 s)
    // passes and 20 (0.80 s) fails, so the shortest time is judged in seconds, not frames.
    QTest::newRow("adult: 20 frames at 24 fps")
        << adult << "Hi" << 24 << 20 << -1 << rules({}) << QString();
    QTest::newRow("adult: 19 frames at 24 fps")
        << adult << "Hi" << 24 << 19 << -1 << rules({Rule::TooShort})
        << "Shortest duration: shown 0.79 s (at least 0.83 s)";
    QTest::newRow("adult: 21 frames at 25 fps")
        << adult << "Hi" << 25 << 21 << -1 << rules({}) << QString();
    QTest::newRow("adult: 20 frames at 25 fps")
        << adult << "Hi" << 25 << 20 << -1 << rules({Rule::TooShort}) << QString();
    // 175 frames at 25 fps is exactly 7 s; the next row's one extra frame breaks the longest time.
    QTest::newRow("adult: 7 s") << adult << "Hi" << 25 << 175 << -1 << rules({}) << QString();
    QTest::newRow("adult: over 7 s")
        << adult << "Hi" << 25 << 176 << -1 << rules({Rule::TooLong}) << "(at most 7 s)";
    // A second caption 2 frames after the first gives no problem, while 1 frame gives a Gap
    // problem on the first caption.
    QTest::newRow("adult: gap of 2 frames")
        << adult << "Hi" << 25 << 50 << 2 << rules({}) << QString();
    QTest::newRow("adult: gap of 1 frame")
        << adult << "Hi" << 25 << 50 << 1 << rules({Rule::Gap}) << "Gap: 1 frame";

    const QString children = QStringLiteral("streaming-children");
    // The children's guide allows 17 characters a second: 17 in one second passes and 18 fails.
    QTest::newRow("children: 17 cps")
        << children << QString(17, 'x') << 25 << 25 << -1 << rules({}) << QString();
    QTest::newRow("children: 18 cps") << children << QString(18, 'x') << 25 << 25 << -1
                                      << rules({Rule::CharsPerSecond}) << "(at most 17)";

    const QString teletext = QStringLiteral("broadcast-teletext");
    // words(3) shown for one second is 180 words a minute, the teletext limit; words(4) is 240.
    QTest::newRow("teletext: 180 words a minute")
        << teletext << words(3) << 25 << 25 << -1 << rules({}) << QString();
    QTest::newRow("teletext: 240 words a minute")
        << teletext << words(4) << 25 << 25 << -1 << rules({Rule::WordsPerMinute})
        << "Reading speed: 240 words per minute (at most 180)";
    // 36 characters in one second would break the adults' 20 a second, but teletext checks no
    // characters-per-second limit.
    QTest::newRow("teletext: characters a second are not counted")
        << teletext << QString(36, 'x') << 25 << 25 << -1 << rules({}) << QString();
    // Lines of 37 pass on teletext and 38 fail.
    QTest::newRow("teletext: 37 on a line")
        << teletext << QString(37, 'x') << 25 << 250 << -1 << rules({}) << QString();
    QTest::newRow("teletext: 38 on a line") << teletext << QString(38, 'x') << 25 << 250 << -1
                                            << rules({Rule::LineLength}) << "(at most 37)";
    // 10000 frames is 400 s with no complaint; gap 0 starts the next caption on the first one's
    // end frame, which is no gap problem either.
    QTest::newRow("teletext: no longest time")
        << teletext << "Hi" << 25 << 10000 << 0 << rules({}) << QString();
    // A gap of -5 starts the next caption five frames before the first ends.
    QTest::newRow("teletext: overlap")
        << teletext << "Hi" << 25 << 50 << -5 << rules({Rule::Overlap}) << "Overlap";

    const QString access = QStringLiteral("accessibility");
    // Accessibility allows lines of 32 characters.
    QTest::newRow("accessibility: 32 on a line")
        << access << QString(32, 'x') << 25 << 100 << -1 << rules({}) << QString();
    QTest::newRow("accessibility: 33 on a line") << access << QString(33, 'x') << 25 << 100 << -1
                                                 << rules({Rule::LineLength}) << "(at most 32)";
    // 50 frames at 25 fps is the 2 s minimum; 49 frames falls short.
    QTest::newRow("accessibility: 2 s")
        << access << "Hi" << 25 << 50 << -1 << rules({}) << QString();
    QTest::newRow("accessibility: under 2 s")
        << access << "Hi" << 25 << 49 << -1 << rules({Rule::TooShort}) << "(at least 2 s)";
    // words(8) over 75 frames (3 s) is 160 words a minute, the limit; words(9) makes 180.
    QTest::newRow("accessibility: 160 words a minute")
        << access << words(8) << 25 << 75 << -1 << rules({}) << QString();
    QTest::newRow("accessibility: 180 words a minute")
        << access << words(9) << 25 << 75 << -1 << rules({Rule::WordsPerMinute}) << "(at most 160)";
}

void TestQuality::profiles()
{
    QFETCH(QString, profile);
    QFETCH(QString, text);
    QFETCH(int, fps);
    QFETCH(int, frames);
    QFETCH(int, gap);
    QFETCH(QList<int>, rules);
    QFETCH(QString, mentions);

    QSettings settings;
    // The id is looked up through settings and must name a built-in profile, so a user profile
    // could not stand in for it.
    const std::optional<readability::Profile> p = readability::findProfile(settings, profile);
    QVERIFY(p && p->builtIn);
    // The second field is the caption's length in frames, since the next caption starts at frames
    // + gap.
    std::vector<readability::Caption> captions{{0, frames, text}};
    if (gap != -1)
        captions.push_back({frames + gap, 50, QStringLiteral("Next.")});
    // check sees every caption, but the loop keeps only problems of caption 0, so anything
    // reported on "Next." is ignored.
    const auto problems = readability::check(captions, p->limits, fps);
    QList<int> got;
    QString first;
    for (const readability::Problem &problem : problems)
        if (problem.caption == 0) {
            got.append(int(problem.rule));
            // Only the first message of caption 0 is kept, so with two rules broken mentions must
            // appear in the one listed first.
            if (first.isEmpty())
                first = problem.message;
        }
    QCOMPARE(got, rules);
    QVERIFY2(first.contains(mentions), qPrintable(first));
}

void TestQuality::userProfiles()
{
    QSettings settings;
    readability::Thresholds mine;
    mine.maxCharsPerSecond = 15;
    mine.maxLineLength = 30;
    mine.maxSeconds = 0;
    // saveUserProfile returns false when it refuses a name.
    QVERIFY(readability::saveUserProfile(settings, QStringLiteral("Client A"), mine));
    // The built-in names are taken, in any case.
    QVERIFY(!readability::saveUserProfile(settings, QStringLiteral("STREAMING-ADULT"), mine));
    // A name of spaces alone is refused as well.
    QVERIFY(!readability::saveUserProfile(settings, QStringLiteral("  "), mine));
    // "client a" finds "Client A", so lookup ignores case; builtIn is false for a saved profile.
    const auto found = readability::findProfile(settings, QStringLiteral("client a"));
    QVERIFY(found && !found->builtIn);
    QCOMPARE(found->limits, mine);
    // profileWith finds the saved profile from its numbers alone.
    QCOMPARE(readability::profileWith(settings, mine)->name, QStringLiteral("Client A"));
    // Saved again under the same name, it replaces the old numbers.
    mine.maxLines = 3;
    // Saving under the same name replaces the numbers: there is still one user profile and it now
    // has maxLines 3.
    QVERIFY(readability::saveUserProfile(settings, QStringLiteral("Client A"), mine));
    QCOMPARE(int(readability::userProfiles(settings).size()), 1);
    QCOMPARE(readability::findProfile(settings, QStringLiteral("Client A"))->limits.maxLines, 3);
    // title gives the bare name when the numbers match the saved profile exactly and appends ",
    // changed" when any differs, here maxLines 4 against the saved 3.
    QCOMPARE(readability::title(settings, {QStringLiteral("Client A"), mine}),
             QStringLiteral("Client A"));
    readability::Thresholds changed = mine;
    changed.maxLines = 4;
    QCOMPARE(readability::title(settings, {QStringLiteral("Client A"), changed}),
             QStringLiteral("Client A, changed"));
    // "client A" removes "Client A", so removal also ignores case.
    readability::removeUserProfile(settings, QStringLiteral("client A"));
    QVERIFY(readability::userProfiles(settings).empty());
}

void TestQuality::guidelinesKeptInProject()
{
    Editor editor(loadedModule());
    fill(editor, {QStringLiteral("One."), QStringLiteral("Two.")});
    // These bytes are the reference for two checks: no guidelines element before a guide is set,
    // and the very same bytes once setting it is undone.
    const QByteArray old = projectfile::write(editor.projectData());
    // A project that never chose a guide is written as before.
    QVERIFY(!old.contains("guidelines"));

    QSettings settings;
    const readability::Profile adult =
        *readability::findProfile(settings, QStringLiteral("streaming-adult"));
    // Setting guidelines is one undo step named by the last argument; fill left the stack empty,
    // so the count is exactly 1.
    editor.setGuidelines(readability::Guidelines{adult.id, adult.limits}, QStringLiteral("Guide"));
    QCOMPARE(editor.undoStack()->count(), 1);
    const QString path = m_dir.filePath(QStringLiteral("guide.textitem"));
    QString error;
    QVERIFY2(editor.save(path, &error), qPrintable(error));

    // A second editor opens the saved file, so the guide it shows can only have come from the
    // file.
    Editor other(loadedModule());
    QVERIFY2(other.open(path, &error), qPrintable(error));
    QVERIFY(other.guidelines());
    QCOMPARE(other.guidelines()->profile, QStringLiteral("streaming-adult"));
    // 5/6 s comes back exactly.
    QCOMPARE(other.guidelines()->limits, adult.limits);

    // Undoing that single step clears the guide again.
    editor.undoStack()->undo();
    QVERIFY(!editor.guidelines());
    QCOMPARE(projectfile::write(editor.projectData()), old);
    // An older file opens as it always did.
    QVERIFY2(other.openBytes(old, &error), qPrintable(error));
    QVERIFY(!other.guidelines());
}

void TestQuality::guidelinesRefused_data()
{
    // Each row is an element put into an otherwise valid project, and message must appear in the
    // error: the attribute's key for a range or number error, the unknown attribute's name, or the
    // element's name when it appears twice.
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("message");
    QTest::newRow("out of range") << QByteArray("<guidelines profile=\"x\" maxLines=\"0\"/>")
                                  << readability::key::MaxLines;
    QTest::newRow("not a number") << QByteArray("<guidelines maxCharsPerSecond=\"fast\"/>")
                                  << readability::key::MaxCharsPerSecond;
    QTest::newRow("unknown") << QByteArray("<guidelines maxFun=\"1\"/>") << "maxFun";
    QTest::newRow("twice") << QByteArray("<guidelines/><guidelines/>") << "guidelines";
}

void TestQuality::guidelinesRefused()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, message);
    // The element sits between frameRate and captions in a version-1 project with no captions or
    // templates, so only the element decides whether opening fails.
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<textitem-project version=\"1\"><frameRate>25</frameRate>" +
                             element + "<captions/><templates/></textitem-project>\n";
    Editor editor(loadedModule());
    // The editor already holds "Kept.", so the last check shows a refused file leaves the open
    // project as it was.
    fill(editor, {QStringLiteral("Kept.")});
    QString error;
    QVERIFY(!editor.openBytes(bytes, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(editor.text(0), QStringLiteral("Kept."));
}

void TestQuality::checksTabUsesTheProjectGuide()
{
    Editor editor(loadedModule());
    // 22 characters a second: too fast for children, fine for adults.
    fill(editor, {QStringLiteral("Hello there, my friend")});
    MainWindow window(&editor);
    ChecksDock *dock = window.checksDock();
    auto *box = dock->findChild<QComboBox *>(QLatin1String(ObjectName::ChecksProfileBox));
    QVERIFY(box);
    // QComboBox emits activated only for a person's choice, not for setCurrentIndex, so it is
    // emitted here to act like one; recheck then refreshes the list.
    auto choose = [&](const QString &id) {
        const int i = box->findData(id);
        QVERIFY(i >= 0);
        box->setCurrentIndex(i);
        emit box->activated(i);
        dock->recheck();
    };
    choose(QStringLiteral("streaming-children"));
    QCOMPARE(editor.guidelines()->profile, QStringLiteral("streaming-children"));
    // Column 2 of each row holds the problem's message.
    auto *list = dock->findChild<QTreeWidget *>(QLatin1String(ObjectName::ChecksList));
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY2(list->topLevelItem(0)->text(2).contains(QLatin1String("(at most 17)")),
             qPrintable(list->topLevelItem(0)->text(2)));
    choose(QStringLiteral("streaming-adult"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(list->topLevelItem(0)->text(2).contains(QLatin1String("(at most 20)")));
    // Each choice is an undo step; undone, the box follows.
    editor.undoStack()->undo();
    QCOMPARE(box->currentData().toString(), QStringLiteral("streaming-children"));
    // Numbers of its own show as a guide of their own.
    readability::Thresholds mine = editor.guidelines()->limits;
    mine.maxCharsPerSecond = 30;
    dock->setThresholds(mine);
    // Numbers matching no profile leave the profile id empty and the box on Custom; 22 a second
    // under 30 gives no problem.
    QVERIFY(editor.guidelines()->profile.isEmpty());
    QCOMPARE(box->currentText(), QStringLiteral("Custom"));
    QCOMPARE(dock->problemCount(), 0);
}

void TestQuality::lineBreaking_data()
{
    // Each row gives the text, the longest line in characters and the expected result, lines
    // separated by \n.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("lines");
    // 20 characters fit within 42, so the existing break is removed and one line remains.
    QTest::newRow("fits on one line") << "It fits\non one line." << 42 << "It fits on one line.";
    // 54 characters split into 25 on top and 28 below.
    QTest::newRow("balanced, bottom longer")
        << "We have been waiting here for more than two hours now." << 42
        << "We have been waiting here\nfor more than two hours now.";
    QTest::newRow("article stays with its noun")
        << "Give it to the representatives." << 20 << "Give it to\nthe representatives.";
    QTest::newRow("bottom longer, not top")
        << "I think we should take the train to the city tomorrow." << 42
        << "I think we should take\nthe train to the city tomorrow.";
    QTest::newRow("after the comma") << "If you want to come, you have to be ready by eight." << 42
                                     << "If you want to come,\nyou have to be ready by eight.";
    QTest::newRow("name kept whole")
        << "I met Anna Maria Lopez yesterday." << 23 << "I met Anna Maria Lopez\nyesterday.";
    QTest::newRow("name split when nothing else fits")
        << "I met Anna Maria Lopez yesterday." << 20 << "I met Anna Maria\nLopez yesterday.";
    QTest::newRow("one sentence a line") << "Come here. I have something to show you." << 30
                                         << "Come here.\nI have something to show you.";
    QTest::newRow("preposition stays with its object")
        << "She put the keys on the table in the kitchen." << 30
        << "She put the keys\non the table in the kitchen.";
    QTest::newRow("markup is no width")
        << "<i>We have been waiting here for more than two hours now.</i>" << 42
        << "<i>We have been waiting here\nfor more than two hours now.</i>";
    // A limit of 10 cannot hold 48 characters on two lines, yet the result is still two lines, of
    // 23 and 24 characters.
    QTest::newRow("too long for two lines: balanced")
        << "one two three four five six seven eight nine ten" << 10
        << "one two three four five\nsix seven eight nine ten";
    // 24 characters without spaces against a limit of 16, broken into two lines of 12.
    QTest::newRow("Chinese between characters")
        << QStringLiteral("我们已经在这里等了两个多小时了，你到底什么时候来") << 16
        << QStringLiteral("我们已经在这里等了两个多\n小时了，你到底什么时候来");
    // A word longer than the limit is left whole; empty text stays empty.
    QTest::newRow("one word") << "Supercalifragilisticexpialidocious" << 10
                              << "Supercalifragilisticexpialidocious";
    QTest::newRow("empty") << "" << 42 << "";
}

void TestQuality::lineBreaking()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, lines);
    QCOMPARE(linebreak::rewrap(text, limit), lines);
}

void TestQuality::breakLinesIsOneStep()
{
    Editor editor(loadedModule());
    const QString a = QStringLiteral("We have been waiting here for more than two hours now.");
    const QString b = QStringLiteral("Short one.");
    const QString c = QStringLiteral("I think we should take the train to the city tomorrow.");
    fill(editor, {a, b, c});
    MainWindow window(&editor);
    QSettings settings;
    // The guide is set before steps is read, so its own undo step is left out of the count.
    editor.setGuidelines(
        readability::Guidelines{
            QStringLiteral("streaming-adult"),
            readability::findProfile(settings, QStringLiteral("streaming-adult"))->limits},
        QStringLiteral("Guide"));
    const int steps = editor.undoStack()->count();
    // Of the three captions only a (54 characters) and c (55) need breaking, which matches the 2
    // returned; b is left as it was.
    QCOMPARE(window.quality()->breakLines({0, 1, 2}), 2);
    // Both changes form a single step named "Break Lines", so one undo restores a and c together.
    QCOMPARE(editor.undoStack()->count(), steps + 1);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Break Lines"));
    QCOMPARE(editor.text(0),
             QStringLiteral("We have been waiting here\nfor more than two hours now."));
    QCOMPARE(editor.text(1), b);
    editor.undoStack()->undo();
    QCOMPARE(editor.text(0), a);
    QCOMPARE(editor.text(2), c);
    // The caption on the canvas shows the text it holds.
    editor.undoStack()->redo();
    QCOMPARE(editor.caption(2)->dataObject()->get_data("content", kxa::Value(), false).bytes(),
             QByteArray("I think we should take\nthe train to the city tomorrow."));
}

namespace {
// Positions the find rows rely on: "cat" at 4 in caption 0, at 3 inside "Concatenate" and at 16
// after the newline in caption 1, "CAT" at 0 in caption 2; caption 3 never matches.
const QStringList FindTexts{QStringLiteral("The cat sat."),
                            QStringLiteral("Concatenate the\ncat food"), QStringLiteral("CAT scan"),
                            QStringLiteral("no match here")};
}

void TestQuality::find_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QStringList>("hits"); // caption:start:length
    QTest::newRow("plain") << "cat" << false << false << false
                           << QStringList{"0:4:3", "1:3:3", "1:16:3", "2:0:3"};
    QTest::newRow("whole word") << "cat" << false << true << false
                                << QStringList{"0:4:3", "1:16:3", "2:0:3"};
    QTest::newRow("match case") << "cat" << false << false << true
                                << QStringList{"0:4:3", "1:3:3", "1:16:3"};
    QTest::newRow("whole word, match case")
        << "cat" << false << true << true << QStringList{"0:4:3", "1:16:3"};
    // The pattern's space matches the newline, so "the\ncat" in caption 1 is found at 12 with
    // length 7, and "The cat" at 0 in caption 0 because case is ignored.
    QTest::newRow("across the line break")
        << "the cat" << false << false << false << QStringList{"0:0:7", "1:12:7"};
    // With regex off the dot is literal: only "t." at 10, the end of "The cat sat.", matches.
    QTest::newRow("plain dot is a dot") << "t." << false << false << false << QStringList{"0:10:2"};
    // \b after c.t drops the "cat" at 3 in "Concatenate", which 'e' follows.
    QTest::newRow("regex") << "c.t\\b" << true << false << false
                           << QStringList{"0:4:3", "1:16:3", "2:0:3"};
    // With whole words and case both on, "sat" at 8 is a hit, "CAT" is not, and the letters inside
    // "Concatenate" are no whole word.
    QTest::newRow("regex, whole word, match case")
        << "[a-z]at" << true << true << true << QStringList{"0:4:3", "0:8:3", "1:16:3"};
    // Case matters here, so "The cat" in caption 0 is left out and only the match across the
    // newline in caption 1 remains.
    QTest::newRow("regex across the line break")
        << "the\\scat" << true << false << true << QStringList{"1:12:7"};
    // An invalid pattern gives no hits and fills error, which find checks against isValid.
    QTest::newRow("invalid regex") << "(" << true << false << false << QStringList{};
    QTest::newRow("nothing") << "" << false << false << false << QStringList{};
    // x* matches the empty string everywhere, and no such zero-length match is reported.
    QTest::newRow("matches of nothing") << "x*" << true << false << false << QStringList{};
}

void TestQuality::find()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(QStringList, hits);
    const findreplace::Options options{regex, whole, matchCase};
    QString error;
    // error is expected to be filled exactly when the expression is invalid, which the next
    // comparison checks.
    const QRegularExpression re = findreplace::expression(pattern, options, &error);
    QCOMPARE(re.isValid(), error.isEmpty());
    QStringList got;
    // findAll works on the plain list of texts, without an editor.
    for (const findreplace::Hit &h : findreplace::findAll(FindTexts, re))
        got << QStringLiteral("%1:%2:%3").arg(h.caption).arg(h.start).arg(h.length);
    QCOMPARE(got, hits);
}

void TestQuality::replace_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QStringList>("texts");
    // texts is every caption's text after Replace All; "Concatenate" keeps its letters because
    // whole words are on.
    QTest::newRow("whole word") << "cat"
                                << "dog" << false << true << false
                                << QStringList{"The dog sat.", "Concatenate the\ndog food",
                                               "dog scan", "no match here"};
    // The hit's newline is kept: "the\ncat" becomes "a\nbird", the newline standing where the
    // replacement has its space.
    QTest::newRow("line break kept")
        << "the cat"
        << "a bird" << false << false << false
        << QStringList{"a bird sat.", "Concatenate a\nbird food", "CAT scan", "no match here"};
    // Each lower-case "cat" becomes "aa", the one inside "Concatenate" too; match case skips
    // "CAT".
    QTest::newRow("regex groups") << "c(a)t"
                                  << "\\1\\1" << true << false << true
                                  << QStringList{"The aa sat.", "Conaaenate the\naa food",
                                                 "CAT scan", "no match here"};
    // The C++ literal yields the replacement \\o/, an escaped backslash, so the result holds one
    // backslash: "\o/ match here".
    QTest::newRow("regex, backslash kept")
        << "^no"
        << "\\\\o/" << true << false << false
        << QStringList{"The cat sat.", "Concatenate the\ncat food", "CAT scan", "\\o/ match here"};
}

void TestQuality::replace()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(bool, whole);
    QFETCH(bool, matchCase);
    QFETCH(QStringList, texts);

    // The replacement is driven through the dialog's own widgets, found by object name, as a
    // person would use them.
    Editor editor(loadedModule());
    fill(editor, FindTexts);
    FindReplaceDialog dialog(&editor);
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::FindEdit))->setText(pattern);
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::ReplaceEdit))->setText(replacement);
    dialog.findChild<QCheckBox *>(QLatin1String(ObjectName::RegexBox))->setChecked(regex);
    dialog.findChild<QCheckBox *>(QLatin1String(ObjectName::WholeWordBox))->setChecked(whole);
    dialog.findChild<QCheckBox *>(QLatin1String(ObjectName::MatchCaseBox))->setChecked(matchCase);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(ObjectName::ReplaceAllButton)),
                      Qt::LeftButton);
    QStringList got;
    for (int i = 0; i < editor.captionCount(); ++i)
        got << editor.text(i);
    QCOMPARE(got, texts);
    // Changes in several captions form one undo step named "Replace All".
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->undoText(), QStringLiteral("Replace All"));
    // Once everything is replaced the dialog's search finds nothing left.
    QCOMPARE(dialog.hitCount(), 0);
    // One undo brings all four texts back.
    editor.undoStack()->undo();
    got.clear();
    for (int i = 0; i < editor.captionCount(); ++i)
        got << editor.text(i);
    QCOMPARE(got, FindTexts);
}

void TestQuality::replaceTagged_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("regex");
    // onlyAt is a position in the text as read; -1 replaces every hit.
    QTest::addColumn<int>("onlyAt"); // in the text as shown
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    // The visible text is "Hello world"; the hit crosses the closing tag and the replacement takes
    // the italics of its first character, giving "<i>Bye</i> world".
    QTest::newRow("hit across a closing tag") << "<i>Hel</i>lo world" << true << "hello"
                                              << "Bye" << false << -1 << "<i>Bye</i> world" << 1;
    // Here the first character "H" is plain, so the replacement is plain and the tag pair
    // disappears.
    QTest::newRow("hit across an opening tag: the first character's look")
        << "He<i>llo</i> world" << true << "hello"
        << "Bye" << false << -1 << "Bye world" << 1;
    QTest::newRow("inside a tag") << "Say <b>hello</b> now" << true << "hello"
                                  << "bye" << false << -1 << "Say <b>bye</b> now" << 1;
    // A hit covering the whole visible text, tag pair included, leaves only the plain replacement.
    QTest::newRow("hit around a whole tag pair") << "a <i>b</i> c" << true << "a b c"
                                                 << "x" << false << -1 << "x" << 1;
    // The font tag of the first character wraps the whole replacement, its attribute kept as
    // typed.
    QTest::newRow("font tag kept")
        << "<font color=\"#ff0000\">red</font> car" << true << "red car"
        << "blue bus" << false << -1 << "<font color=\"#ff0000\">blue bus</font>" << 1;
    // The visible text is "cat cat"; onlyAt 4 picks the second.
    QTest::newRow("only the hit asked for") << "<i>cat</i> cat" << true << "cat"
                                            << "dog" << false << 4 << "<i>cat</i> dog" << 1;
    // "<b>c</b>at" becomes "<b>dog</b>" because its first character is bold; count is 2.
    QTest::newRow("every hit") << "<i>cat</i> <b>c</b>at" << true << "cat"
                               << "dog" << false << -1 << "<i>dog</i> <b>dog</b>" << 2;
    QTest::newRow("regex groups across tags") << "<b>12</b>:30" << true << "(\\d+):(\\d+)"
                                              << "\\2:\\1" << true << -1 << "<b>30:12</b>" << 1;
    // The visible text is "x y", so neither tag names nor attribute values can match.
    QTest::newRow("tag names are not found")
        << "<i>x</i> <font color=red>y</font>" << true << "i|font|red"
        << "z" << true << -1 << "<i>x</i> <font color=red>y</font>" << 0;
    // The newline lies inside the hit, so it is kept within the replacement, and the italics of
    // "c" cover the whole of it.
    QTest::newRow("line break kept across tags")
        << "the <i>cat</i>\nsat" << true << "cat sat"
        << "dog ran" << false << -1 << "the <i>dog\nran</i>" << 1;
    // "<x>" is no known tag, so its letters are visible text and both x's are replaced.
    QTest::newRow("text that looks like a tag is text") << "<x>cat</x>" << true << "x"
                                                        << "y" << false << -1 << "<y>cat</y>" << 2;
    QTest::newRow("markup without tags") << "Hello world" << true << "hello"
                                         << "Bye" << false << -1 << "Bye world" << 1;
    // A caption without markup shows its tags: they are text like any other.
    QTest::newRow("plain: tags are text") << "<i>Hel</i>lo" << false << "i"
                                          << "X" << false << -1 << "<X>Hel</X>lo" << 2;
    // Without markup the tags stand between "Hel" and "lo", so "hello" never matches.
    QTest::newRow("plain: no hit across a tag") << "<i>Hel</i>lo" << false << "hello"
                                                << "Bye" << false << -1 << "<i>Hel</i>lo" << 0;
    // "cat <i>cat" has its second "cat" at 7, and only that one changes.
    QTest::newRow("plain: only the hit asked for") << "cat <i>cat" << false << "cat"
                                                   << "dog" << false << 7 << "cat <i>dog" << 1;
}

void TestQuality::replaceTagged()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(bool, regex);
    QFETCH(int, onlyAt);
    QFETCH(QString, expected);
    QFETCH(int, count);
    const findreplace::Options options{regex, false, false};
    const QRegularExpression re = findreplace::expression(pattern, options);
    // n starts at -1, so a call that never writes the count fails the comparison.
    int n = -1;
    const QString got = findreplace::replace(text, re, replacement, options, &n, onlyAt, markup);
    QCOMPARE(got, expected);
    QCOMPARE(n, count);
    // What is read afterwards is what replacing in the text as read gives.
    QCOMPARE(markup ? kxa::markup::visibleText(got) : got,
             findreplace::replace(markup ? kxa::markup::visibleText(text) : text, re, replacement,
                                  options, nullptr, onlyAt));
}

// The dialog finds what a person reads and replaces it inside the caption's tags.
void TestQuality::findInTaggedCaptions()
{
    Editor editor(loadedModule());
    // Caption 0 is given tags and markup next; caption 1 stays plain "Hello again".
    fill(editor, {QStringLiteral("x"), QStringLiteral("Hello again")});
    setText(editor, 0, QStringLiteral("<i>Hel</i>lo world"), true);
    FindReplaceDialog dialog(&editor);
    dialog.show();
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::FindEdit))
        ->setText(QStringLiteral("hello"));
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::ReplaceEdit))
        ->setText(QStringLiteral("Bye"));
    // Typing starts the search without any click, so QTRY waits for it: "Hello" is found across
    // the tag in caption 0 and in caption 1.
    QTRY_COMPARE(dialog.hitCount(), 2);
    auto *list = dialog.findChild<QTreeWidget *>(QLatin1String(ObjectName::HitList));
    // Column 1 shows the text as read with the hit in brackets.
    QVERIFY2(list->topLevelItem(0)->text(1).startsWith(QLatin1String("[Hello] world")),
             qPrintable(list->topLevelItem(0)->text(1)));
    // Tag names are no text.
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::FindEdit))
        ->setText(QStringLiteral("i"));
    // Caption 0's <i> tags give no hit for "i", though its visible text has none either.
    QTRY_COMPARE(dialog.hitCount(), 1); // the "i" of "again"
    dialog.findChild<QLineEdit *>(QLatin1String(ObjectName::FindEdit))
        ->setText(QStringLiteral("hello"));
    QTRY_COMPARE(dialog.hitCount(), 2);
    // The Replace button changes only the current hit, the first one in caption 0; caption 1 keeps
    // its hit.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QLatin1String(ObjectName::ReplaceButton)),
                      Qt::LeftButton);
    QCOMPARE(editor.text(0), QStringLiteral("<i>Bye</i> world"));
    QCOMPARE(editor.text(1), QStringLiteral("Hello again"));
    QCOMPARE(
        dialog.findChild<QPushButton *>(QLatin1String(ObjectName::ReplaceAllButton))->isEnabled(),
        true);
    // replaceAll then handles the one hit left and reports 1.
    QCOMPARE(dialog.replaceAll(), 1);
    QCOMPARE(editor.text(1), QStringLiteral("Bye again"));
}

void TestQuality::findDialog()
{
    Editor editor(loadedModule());
    fill(editor, FindTexts);
    MainWindow window(&editor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Ctrl+F goes to the main window, which shows the dialog as a child found by name.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    auto *dialog =
        window.findChild<FindReplaceDialog *>(QLatin1String(ObjectName::FindReplaceDialog));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    auto *find = dialog->findChild<QLineEdit *>(QLatin1String(ObjectName::FindEdit));
    // Focus moves only after the dialog is shown, hence the wait.
    QTRY_VERIFY(find->hasFocus());
    QTest::keyClicks(find, QStringLiteral("scan"));
    QTRY_COMPARE(dialog->hitCount(), 1);
    auto *list = dialog->findChild<QTreeWidget *>(QLatin1String(ObjectName::HitList));
    // Column 0 is the caption's start as a timecode: caption 2 starts at 5 s, shown as
    // 00:00:05:00.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("00:00:05:00"));
    QVERIFY2(list->topLevelItem(0)->text(1).contains(QLatin1String("CAT [scan]")),
             qPrintable(list->topLevelItem(0)->text(1)));
    // A click goes to the caption.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    QCOMPARE(editor.currentTime(), 5 * 25);
    QVERIFY(editor.caption(2)->isSelected());
    // Ctrl+H: the replace field takes the keys, from the editor and in the dialog.
    dialog->close();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(dialog->isVisible());
    auto *replace = dialog->findChild<QLineEdit *>(QLatin1String(ObjectName::ReplaceEdit));
    // Ctrl+H shows the dialog with the replace field focused; Ctrl+F inside the dialog moves focus
    // back to the find field.
    QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget *>(replace));
    QTest::keyClick(dialog, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget *>(find));
}

void TestQuality::checkCommand_data()
{
    QTest::addColumn<QByteArray>("srt");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // of standard output, after the file's name
    const QByteArray clean = "1\n00:00:01,000 --> 00:00:03,000\nHello there.\n\n"
                             "2\n00:00:04,000 --> 00:00:06,000\nFine, thanks.\n";
    // The second caption shows 50 characters for one second: 50 a second and one 50-character
    // line.
    const QByteArray faulty =
        "1\n00:00:01,000 --> 00:00:03,000\nHello there.\n\n"
        "2\n00:00:04,000 --> 00:00:05,000\nThis line is far too long to be read in one second\n";
    const QStringList adult{QStringLiteral("--profile"), QStringLiteral("streaming-adult")};
    QTest::newRow("clean") << clean << adult << 0 << QStringList{};
    QTest::newRow("faulty")
        << faulty << adult << 1
        << QStringList{":2: 00:00:04:00: Reading speed: 50.0 characters per second (at most 20)",
                       ":2: 00:00:04:00: Line length: a line of 50 characters (at most 42)"};
    // "Accessibility" in capitals still finds the guide; it counts the 12 words in one second as
    // 720 a minute, allows lines of 32 and finds 1 s under its 2 s minimum.
    QTest::newRow("faulty for another guide")
        << faulty << QStringList{QStringLiteral("--profile"), QStringLiteral("Accessibility")} << 1
        << QStringList{":2: 00:00:04:00: Reading speed: 720 words per minute (at most 160)",
                       ":2: 00:00:04:00: Line length: a line of 50 characters (at most 32)",
                       ":2: 00:00:04:00: Shortest duration: shown 1.00 s (at least 2 s)"};
    // An unknown profile ends with exit code 2 and nothing on standard output.
    QTest::newRow("unknown profile")
        << clean << QStringList{QStringLiteral("--profile"), QStringLiteral("nope")} << 2
        << QStringList{};
    // The first ends 1 frame before the cut, the second starts 5 frames after it.
    const QByteArray nearCut = "1\n00:00:00,400 --> 00:00:01,960\nHello there.\n\n"
                               "2\n00:00:02,200 --> 00:00:03,800\nFine, thanks.\n";
    // At 25 fps the first caption starts at frame 10 (00:00:00:10) and ends at frame 49, before
    // the cut at frame 50; the second starts at frame 55, shown as 00:00:02:05.
    QTest::newRow("shot changes of the video")
        << nearCut << adult + QStringList{QStringLiteral("--video"), m_cutVideo} << 1
        << QStringList{
               ":1: 00:00:00:10: Shot change: ends 1 frame before a cut (on it, or at least 2 "
               "before)",
               ":2: 00:00:02:05: Shot change: starts 5 frame(s) from a cut (on it, or at least "
               "12 away)"};
    // Without --video no shot changes are known, so the same captions pass with exit code 0.
    QTest::newRow("shot changes without the video") << nearCut << adult << 0 << QStringList{};
    // A video file that does not exist ends with exit code 2.
    QTest::newRow("video that cannot be read")
        << nearCut
        << adult +
               QStringList{QStringLiteral("--video"), m_dir.filePath(QStringLiteral("none.mp4"))}
        << 2 << QStringList{};
}

void TestQuality::checkCommand()
{
    QFETCH(QByteArray, srt);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    const QString path = writeFile(m_dir, QStringLiteral("check.srt"), srt);
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The host runs without the platform setting this run may carry.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The host's settings live in a folder of this run's temporary directory rather than the
    // user's own configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    host.setProcessEnvironment(env);
    // HOST_PATH is a build-time macro giving the host program's path.
    host.start(QStringLiteral(HOST_PATH), QStringList{QStringLiteral("--check"), path} + arguments);
    // Allows the host up to 60 s; one that does not finish fails here.
    QVERIFY(host.waitForFinished(60000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    // The exit code is checked first, printing both outputs when it differs.
    QVERIFY2(host.exitCode() == exitCode, qPrintable(out + err));
    QStringList expected;
    // Each expected line is the file's path followed by ":caption: timecode: message".
    for (const QString &line : lines)
        expected << path + line;
    QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    // On exit code 2 the error output must name streaming-adult or none.mp4.
    if (exitCode == 2)
        QVERIFY2(err.contains(QLatin1String("streaming-adult")) ||
                     err.contains(QLatin1String("none.mp4")),
                 qPrintable(err));

    // The same faults as JSON.
    host.start(QStringLiteral(HOST_PATH),
               QStringList{QStringLiteral("--check"), path, QStringLiteral("--format"),
                           QStringLiteral("json")} +
                   arguments);
    // The JSON run must end with the same exit code; rows ending with 2 stop there, having no
    // report to read.
    QVERIFY(host.waitForFinished(60000));
    QCOMPARE(host.exitCode(), exitCode);
    if (exitCode == 2)
        return;
    QJsonParseError parsed;
    const QJsonObject report =
        QJsonDocument::fromJson(host.readAllStandardOutput(), &parsed).object();
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    // The report's fault total matches the number of text lines.
    QCOMPARE(report.value(QStringLiteral("faults")).toInt(), lines.size());
    const QJsonObject file = report.value(QStringLiteral("files")).toArray().at(0).toObject();
    QCOMPARE(file.value(QStringLiteral("file")).toString(), path);
    const QJsonArray faults = file.value(QStringLiteral("faults")).toArray();
    QCOMPARE(faults.size(), lines.size());
    if (!faults.isEmpty()) {
        // lines.first() begins with ':', so section 1 is the caption number: ":2: 00:00:04:00:
        // ..." gives 2, which must match the first fault's caption.
        QCOMPARE(faults.at(0).toObject().value(QStringLiteral("caption")).toInt(),
                 lines.first().section(QLatin1Char(':'), 1, 1).toInt());
        QVERIFY(!faults.at(0).toObject().value(QStringLiteral("rule")).toString().isEmpty());
    }
}

void TestQuality::spelling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words"); // the project's word list
    // wrong lists word@start, with start counted in the text as given.
    QTest::addColumn<QStringList>("wrong"); // word@start
    QTest::newRow("correct") << "Hello there, my friend." << QStringList{} << QStringList{};
    // "freind" starts at 15 in "Helo there, my freind.".
    QTest::newRow("misspelt") << "Helo there, my freind." << QStringList{}
                              << QStringList{"Helo@0", "freind@15"};
    QTest::newRow("capitalised and shouted")
        << "Friend FRIEND friend" << QStringList{} << QStringList{};
    QTest::newRow("apostrophes") << "Don't you think it’s Tom's?" << QStringList{} << QStringList{};
    // Straight and curly quotes are cut from the word: "freind" is found at 13, after the "‘" at
    // 12.
    QTest::newRow("quotes are no part of the word")
        << "'Hello' and ‘freind’" << QStringList{} << QStringList{"freind@13"};
    QTest::newRow("numbers skipped")
        << "At 42 past 9pm, R2D2 left." << QStringList{} << QStringList{};
    // Tags and {\b1} codes are skipped, but positions still count them: "Helo" at 3 after <i>,
    // "wrold" at 17 after "</i> {\b1}".
    QTest::newRow("markup skipped")
        << "<i>Helo</i> {\\b1}wrold{\\b0}" << QStringList{} << QStringList{"Helo@3", "wrold@17"};
    QTest::newRow("Chinese skipped")
        << QStringLiteral("你好 hello 世界") << QStringList{} << QStringList{};
    // The listed "Zorblax" also accepts "ZORBLAX", while "Scully" at 12 is still wrong.
    QTest::newRow("project word list")
        << "Zorblax and Scully, ZORBLAX." << QStringList{"Zorblax"} << QStringList{"Scully@12"};
    // Lower-case "zorblax" is not accepted by the word list's "Zorblax".
    QTest::newRow("word list is exact")
        << "zorblax" << QStringList{"Zorblax"} << QStringList{"zorblax@0"};
}

void TestQuality::spelling()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QStringList, wrong);
    // Rows run only where the en_US dictionary is installed.
    if (!spelling::availableLanguages().contains(QLatin1String("en_US")))
        QSKIP("hunspell-en-us is not installed");
    spelling::Checker checker(QStringLiteral("en_US"));
    QVERIFY(checker.isValid());
    checker.setWords(words);
    QStringList got;
    for (const spelling::Misspelling &m : checker.check(text))
        got << QStringLiteral("%1@%2").arg(m.word).arg(m.start);
    QCOMPARE(got, wrong);
    // Each misspelling's start and length must slice exactly its word out of the text; once every
    // word is ignored, a further check finds nothing.
    for (const spelling::Misspelling &m : checker.check(text)) {
        QCOMPARE(text.mid(m.start, m.length), m.word);
        checker.ignore(m.word);
    }
    QVERIFY(checker.check(text).empty());
}

void TestQuality::spellingTagged_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    // wrong lists word@start:length, counted in the text with its tags.
    QTest::addColumn<QStringList>("wrong"); // word@start:length in the text with its tags
    // "Hello" read across the tag is correct; "wrld" starts at 13, after "<i>Hel</i>lo ".
    QTest::newRow("word across a tag") << "<i>Hel</i>lo wrld" << true << QStringList{"wrld@13:4"};
    // The word is reported as "Helo", but its length of 8 spans "Hel</i>o", tag included.
    QTest::newRow("misspelt word across a tag")
        << "<i>Hel</i>o there" << true << QStringList{"Helo@3:8"};
    QTest::newRow("tag names and attribute values")
        << "<font color=\"yellow\" face=\"Sans\">Yes</font> <i>fine</i> <b>good</b>" << true
        << QStringList{};
    // Positions keep counting across the newline: "frend" at 18.
    QTest::newRow("tag across lines")
        << "<i>Helo\nthere</i> frend" << true << QStringList{"Helo@3:4", "frend@18:5"};
    QTest::newRow("markup without tags") << "Helo there" << true << QStringList{"Helo@0:4"};
    QTest::newRow("text that looks like a tag")
        << "<x>fine</x> frend" << true << QStringList{"frend@12:5"};
    // A caption without markup is checked as before: its tags are blanked in place.
    QTest::newRow("plain: tags blanked")
        << "<i>Helo</i> wrold" << false << QStringList{"Helo@3:4", "wrold@12:5"};
    QTest::newRow("plain: no tags") << "Helo there" << false << QStringList{"Helo@0:4"};
}

void TestQuality::spellingTagged()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(QStringList, wrong);
    if (!spelling::availableLanguages().contains(QLatin1String("en_US")))
        QSKIP("hunspell-en-us is not installed");
    spelling::Checker checker(QStringLiteral("en_US"));
    QStringList got;
    for (const spelling::Misspelling &m : checker.check(text, markup))
        got << QStringLiteral("%1@%2:%3").arg(m.word).arg(m.start).arg(m.length);
    QCOMPARE(got, wrong);

    // The text box underlines the same, line by line.
    Editor editor(loadedModule());
    // The editor's en_US language is what SpellingSupport checks with; the undo step this makes is
    // not looked at.
    editor.setSpelling(QStringLiteral("en_US"), {}, QStringLiteral("Spelling"));
    SpellingSupport support(&editor);
    // A standalone text box, not part of any window.
    QPlainTextEdit box;
    box.setPlainText(text);
    support.attach(&box, markup);
    QStringList underlined;
    // Misspellings come per block with starts relative to it, so b.position() is added: the second
    // block of "tag across lines" starts at 8 and "frend" at 10 within it, giving 18.
    for (QTextBlock b = box.document()->begin(); b.isValid(); b = b.next())
        for (const spelling::Misspelling &m : support.misspellings(b))
            underlined
                << QStringLiteral("%1@%2:%3").arg(m.word).arg(b.position() + m.start).arg(m.length);
    QCOMPARE(underlined, wrong);
}

// The caption's text box follows what changes while it is shown: the caption's markup, by an
// edit and its undo, and the project's spelling language.
void TestQuality::spellingFollowsWhileShown()
{
    if (!spelling::availableLanguages().contains(QLatin1String("en_US")))
        QSKIP("hunspell-en-us is not installed");
    Editor editor(loadedModule());
    fill(editor, {QStringLiteral("x")});
    // Set without markup, so the <b> tags are text that splits "Quic" from "kly".
    setText(editor, 0, QStringLiteral("Quic<b>kly</b> Zorblax"), false);
    editor.setSpelling(QStringLiteral("en_US"), {}, QStringLiteral("Spelling"));
    // Cleared after both setup steps, so the markup change below becomes undo step 1.
    editor.undoStack()->clear();
    MainWindow window(&editor);
    QPlainTextEdit *box = shownTextBox(window);
    QVERIFY(box);
    auto underlined = [&] { return underlinedWords(box); };
    // Tags as text: "Quic" is a word of its own.
    QTRY_VERIFY(underlined().contains(QStringLiteral("Quic")));
    QVERIFY(underlined().contains(QStringLiteral("Zorblax")));

    // The caption given markup: "Quickly" is read across its tag and spelt right.
    kxa::KXObjectItem *item = editor.caption(0);
    // The snapshot taken before the change is what records the undo step; QTRY then waits for it
    // to reach the stack.
    item->snapshot(kxa::Undo_Property, kxa::Undo_NoCode);
    item->dataObject()->properties.insert_data(kxa::Key::Markup, kxa::Value::boolean(true), true);
    item->applyValues();
    QTRY_COMPARE(editor.undoStack()->count(), 1);
    // With markup on, "Quickly" is one correct word and only "Zorblax" stays underlined.
    QTRY_COMPARE(underlined(), QStringList{"Zorblax"});
    // Undo removes the markup and "Quic" is underlined again.
    editor.undoStack()->undo();
    QTRY_VERIFY(underlined().contains(QStringLiteral("Quic")));

    // The project's language: one without a dictionary checks nothing; undone, English again.
    editor.setSpelling(QStringLiteral("none"), {}, QStringLiteral("Spelling"));
    QTRY_COMPARE(underlined(), QStringList());
    editor.undoStack()->undo();
    QTRY_VERIFY(underlined().contains(QStringLiteral("Zorblax")));
}

void TestQuality::splitTagged_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    // first and second are the two captions' texts after the split.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("plain") << "one two three four" << false << "one two"
                           << "three four";
    // Markup off, the tags are characters, so the opening tag stays in the first part and "</b>"
    // begins the second.
    QTest::newRow("plain: tags are text, cut where they stand")
        << "<b>aaaaaaaaaaaaaa</b> bb cc" << false << "<b>aaaaaaaaaaaaaa"
        << "</b> bb cc";
    // With markup, the cut is made in the visible text "aaaaaaaaaaaaaa bb cc", and the bold pair
    // stays whole in the first part.
    QTest::newRow("the same with markup")
        << "<b>aaaaaaaaaaaaaa</b> bb cc" << true << "<b>aaaaaaaaaaaaaa</b>"
        << "bb cc";
    QTest::newRow("markup without tags") << "one two three four" << true << "one two"
                                         << "three four";
    // Tags open at the cut are closed at the end of the first part and opened again at the start
    // of the second.
    QTest::newRow("italic across the cut")
        << "<i>one two three four</i>" << true << "<i>one two</i>"
        << "<i>three four</i>";
    // A pair wholly before the cut stays in the first part; the second gets no tags.
    QTest::newRow("bold word stays in its half")
        << "one <b>two</b> three four" << true << "one <b>two</b>"
        << "three four";
    // In the tagged text the middle would fall inside the font tag.
    QTest::newRow("cut chosen in the text as read")
        << "<font color=\"#ff0000\">aa</font> bb cc dd" << true
        << "<font color=\"#ff0000\">aa</font> bb"
        << "cc dd";
    // Both open tags are closed in reverse order and reopened in the order they were opened.
    QTest::newRow("nested across the cut")
        << "<b>one <i>two three</i> four</b>" << true << "<b>one <i>two</i></b>"
        << "<b><i>three</i> four</b>";
    // Each part keeps the tags as they were typed.
    QTest::newRow("capitals") << "<I>one two three four</I>" << true << "<I>one two</I>"
                              << "<I>three four</I>";
    QTest::newRow("a colour name")
        << "<font color=red>one two three four</font>" << true << "<font color=red>one two</font>"
        << "<font color=red>three four</font>";
    QTest::newRow("nested fonts as typed")
        << "<font color=red>one <FONT size='20'>two three</FONT> four</font>" << true
        << "<font color=red>one <FONT size='20'>two</FONT></font>"
        << "<font color=red><FONT size='20'>three</FONT> four</font>";
    // A pair closed before the cut and one opened after it each stay in their own part, not
    // repeated.
    QTest::newRow("closed at the cut, opened after it")
        << "<i>one two</i> <font color=\"#00ff00\">three four</font>" << true << "<i>one two</i>"
        << "<font color=\"#00ff00\">three four</font>";
    // The first part closes the tags in nesting order, and the second reopens both and keeps the
    // original closings as typed.
    QTest::newRow("closed in another order")
        << "<b><i>one two three</b> four</i>" << true << "<b><i>one two</i></b>"
        << "<b><i>three</b> four</i>";
    // "<x>" is no known tag, so it stays as text while the italics are split around it.
    QTest::newRow("a tag that is text stays text")
        << "<i>one <x> two three four</i>" << true << "<i>one <x> two</i>"
        << "<i>three four</i>";
}

void TestQuality::splitTagged()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Editor editor(loadedModule());
    fill(editor, {QStringLiteral("x")});
    setText(editor, 0, text, markup);
    // The playhead in the middle of the caption.
    const kxa::Span span = editor.span(0);
    // The playhead goes to the caption's middle frame, where the split cuts it.
    editor.playhead()->seek(int(span.start + span.duration / 2));
    // Splitting the one caption gives one new caption, so two remain.
    QCOMPARE(editor.split({editor.caption(0)}).size(), 1);
    QCOMPARE(editor.captionCount(), 2);
    QCOMPARE(editor.text(0), first);
    QCOMPARE(editor.text(1), second);
    // Rows without markup end here, having no looks to compare.
    if (!markup)
        return;
    // Between them the parts show every character the caption showed, each in its own look.
    auto looks = [](const QString &tagged) {
        QStringList out;
        for (const kxa::markup::Run &run : kxa::markup::parse(tagged))
            for (const QChar c : run.text)
                if (!c.isSpace())
                    out << QStringLiteral("%1 %2%3%4 %5")
                               .arg(c)
                               .arg(run.format.bold)
                               .arg(run.format.italic)
                               .arg(run.format.color.name())
                               .arg(run.format.size);
        return out;
    };
    // Joined in order, the two parts' looks equal the original's, so no character is lost,
    // repeated or restyled.
    QCOMPARE(looks(editor.text(0)) + looks(editor.text(1)), looks(text));
}

void TestQuality::spellingKeptInProject()
{
    Editor editor(loadedModule());
    fill(editor, {QStringLiteral("Zorblax")});
    // No dictionary for Chinese: nothing is checked.
    QVERIFY(!spelling::Checker(QStringLiteral("zh_CN")).isValid());
    // Language and word list are set together in one undo step.
    editor.setSpelling(QStringLiteral("en_GB"),
                       {QStringLiteral("Zorblax"), QStringLiteral("X-Files")},
                       QStringLiteral("Spelling"));
    QCOMPARE(editor.undoStack()->count(), 1);
    const QByteArray bytes = projectfile::write(editor.projectData());
    Editor other(loadedModule());
    QString error;
    QVERIFY2(other.openBytes(bytes, &error), qPrintable(error));
    QCOMPARE(other.spellingLanguage(), QStringLiteral("en_GB"));
    // The words come back in their order, the hyphen kept.
    QCOMPARE(other.words(), (QStringList{"Zorblax", "X-Files"}));
    editor.undoStack()->undo();
    // Once undone, the written project has no spelling element.
    QVERIFY(!projectfile::write(editor.projectData()).contains("spelling"));
    // A language that is no language name is refused.
    QByteArray bad = bytes;
    // Only the language attribute is changed, to a path-like value, and opening is refused with
    // "not a language".
    bad.replace("language=\"en_GB\"", "language=\"../../etc/passwd\"");
    QVERIFY(!other.openBytes(bad, &error));
    QVERIFY2(error.contains(QLatin1String("not a language")), qPrintable(error));
}

void TestQuality::spellingInTheEditor()
{
    if (!spelling::availableLanguages().contains(QLatin1String("en_US")))
        QSKIP("hunspell-en-us is not installed");
    Editor editor(loadedModule());
    fill(editor, {QStringLiteral("Helo Zorblax")});
    editor.setSpelling(QStringLiteral("en_US"), {}, QStringLiteral("Spelling"));
    editor.undoStack()->clear();
    MainWindow window(&editor);
    ChecksDock *dock = window.checksDock();
    // recheck makes the list reflect the en_US language set before the window was built.
    dock->recheck();
    auto *list = dock->findChild<QTreeWidget *>(QLatin1String(ObjectName::ChecksList));
    QStringList faults;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        faults << list->topLevelItem(i)->text(2);
    // Column 2 holds one message for each misspelt word.
    QCOMPARE(faults, (QStringList{"Spelling: \"Helo\" is not in the en_US dictionary",
                                  "Spelling: \"Zorblax\" is not in the en_US dictionary"}));

    // Selected, its text box underlines both words.
    QPlainTextEdit *box = shownTextBox(window);
    QVERIFY(box);
    auto underlined = [&] { return underlinedWords(box); };
    QTRY_VERIFY(underlined() == (QStringList{"Helo", "Zorblax"}));

    // Right-click on "Zorblax": suggestions, then add it to the project's words.
    const QRect word = box->cursorRect([&] {
        QTextCursor c(box->document());
        c.setPosition(7);
        return c;
    }());
    // contextMenu gives a menu only over a misspelt word, otherwise null; the unique_ptr owns the
    // menu.
    std::unique_ptr<QMenu> menu = window.spelling()->contextMenu(box, word.center());
    QVERIFY(menu);
    auto *add = menu->findChild<QAction *>(QLatin1String(ObjectName::AddWordAction));
    QVERIFY(add);
    // Adding the word is one undo step on the project's words, and its underline goes.
    add->trigger();
    QCOMPARE(editor.words(), QStringList{"Zorblax"});
    QCOMPARE(editor.undoStack()->count(), 1);
    QTRY_VERIFY(underlined() == QStringList{"Helo"});
    // Spelt right now: no suggestions there.
    QVERIFY(!window.spelling()->contextMenu(box, word.center()));
    dock->recheck();
    QCOMPARE(dock->problemCount(), 1);

    // A suggestion replaces the word, as typing would.
    menu =
        window.spelling()->contextMenu(box, box->cursorRect(QTextCursor(box->document())).center());
    QVERIFY(menu);
    // Hunspell's first suggestion for "Helo".
    QAction *first = menu->actions().value(0);
    QVERIFY(first);
    QCOMPARE(first->text(), QStringLiteral("Help"));
    first->trigger();
    // The replacement reaches the caption's text through the editor, waited for with QTRY.
    QTRY_COMPARE(editor.text(0), QStringLiteral("Help Zorblax"));
    dock->recheck();
    QCOMPARE(dock->problemCount(), 0);
}

void TestQuality::checksAfterEdits_data()
{
    // Steps: "text I TEXT", "span I START SECONDS" (in seconds), "undo", "redo".
    QTest::addColumn<QStringList>("steps");
    // The six captions fill gives sit at 1, 3, 5, 7, 9 and 11 s, one second each; the steps edit
    // texts in caption order 2, 1, 3.
    QTest::newRow("text") << QStringList{"text 2 Fine, recieved.", "text 1 Hello world.",
                                         "text 3 One line now."};
    // Caption 1 (3–4 s) is moved onto caption 2 (5–6 s), then just after it, then past caption 4
    // at 9 s, and back.
    QTest::newRow("span past a neighbour")
        << QStringList{"span 1 5.5 1", "span 1 6.02 0.9", "span 1 9.5 1", "span 1 3 1"};
    // Captions 4 and 5 move before caption 0 at 1 s, changing the captions' order in time.
    QTest::newRow("start before the first") << QStringList{"span 4 0.2 0.5", "span 5 0 0.25"};
    // Caption 0 stretched over 1–10 s covers captions 1 to 4.
    QTest::newRow("one long caption over several")
        << QStringList{"span 0 1 9", "span 3 0.5 1", "span 0 1 1"};
    // Two captions given the same start of 3 s, then one moved away.
    QTest::newRow("same start") << QStringList{"span 2 3 1", "span 4 3 0.5", "span 2 5 1"};
    // The first text breaks spelling and line length at once, and the undo and redo pairs must
    // bring back rows matching a full check.
    QTest::newRow("undo and redo")
        << QStringList{"text 0 Helo Zorblax, a line that is far too long for anyone to read.",
                       "span 0 10 2",
                       "undo",
                       "undo",
                       "redo",
                       "span 3 1.01 1",
                       "undo",
                       "redo"};
}

// After each edit the Checks tab, which checks again only what the edit can change, shows what a
// check of every caption shows, its marks too.
void TestQuality::checksAfterEdits()
{
    QFETCH(QStringList, steps);
    Editor editor(loadedModule());
    fill(editor,
         {QStringLiteral("Hello there."),
          QStringLiteral("Helo wrld, this line is far too long to be read in one go at all."),
          QStringLiteral("Fine."),
          QStringLiteral("We have been waiting here\nfor more than two hours\nnow."),
          QStringLiteral("Good night."), QStringLiteral("The end.")});
    // Spelling joins the checks only where the en_US dictionary exists; otherwise the same
    // comparisons run without spelling rows.
    const bool spelt = spelling::availableLanguages().contains(QLatin1String("en_US"));
    if (spelt)
        editor.setSpelling(QStringLiteral("en_US"), {}, QStringLiteral("Spelling"));
    editor.undoStack()->clear();
    MainWindow window(&editor);
    ChecksDock *dock = window.checksDock();
    // Registered so QSignalSpy can store the QHash<int, QStringList> argument of warningsChanged.
    qRegisterMetaType<QHash<int, QStringList>>();
    QSignalSpy warned(dock, &ChecksDock::warningsChanged);
    dock->recheck();
    auto *list = dock->findChild<QTreeWidget *>(QLatin1String(ObjectName::ChecksList));
    auto *summary = dock->findChild<QLabel *>(QLatin1String(ObjectName::ChecksSummary));
    QVERIFY(list && summary);

    // Each row as "caption | column 0 | column 1 | column 2", the caption taken from Qt::UserRole
    // + 1, so rows must match down to their caption.
    auto rows = [](QTreeWidget *tree) {
        QStringList out;
        for (int r = 0; r < tree->topLevelItemCount(); ++r) {
            const QTreeWidgetItem *row = tree->topLevelItem(r);
            out << QStringLiteral("%1 | %2 | %3 | %4")
                       .arg(row->data(0, Qt::UserRole + 1).toInt())
                       .arg(row->text(0), row->text(1), row->text(2));
        }
        return out;
    };
    // For each clip on the timeline, whether it is marked and its tooltip.
    auto marks = [&] {
        QStringList out;
        for (int i = 0; i < editor.captionCount(); ++i) {
            kxa::KXObjectItem *clip = TimelineScene::of(&editor)->clip(i);
            out << QStringLiteral("%1 %2")
                       .arg(CheckMarks::isMarked(clip) ? 1 : 0)
                       .arg(clip->toolTip());
        }
        return out;
    };
    const double fps = editor.frameRate().fps();
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        // Maps each row item to its caption before the step; pointer identity afterwards shows
        // which rows were kept rather than rebuilt.
        QHash<QTreeWidgetItem *, int> before;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            before.insert(list->topLevelItem(r),
                          list->topLevelItem(r)->data(0, Qt::UserRole + 1).toInt());
        int edited = -1;
        if (words[0] == QLatin1String("text")) {
            edited = words[1].toInt();
            // setTexts must report exactly one caption changed.
            QVERIFY(editor.setTexts({{edited, words.mid(2).join(QLatin1Char(' '))}},
                                    QStringLiteral("Edit")) == 1);
        } else if (words[0] == QLatin1String("span")) {
            kxa::Span span = editor.span(words[1].toInt());
            // Seconds become frames at the project's rate, rounded with qRound.
            span.start = qRound(words[2].toDouble() * fps);
            span.duration = qRound(words[3].toDouble() * fps);
            editor.setSpan(words[1].toInt(), span, QStringLiteral("Move"));
            // The start must land exactly where it was asked to.
            QCOMPARE(editor.span(words[1].toInt()).start, span.start);
        } else if (words[0] == QLatin1String("undo")) {
            editor.undoStack()->undo();
        } else {
            editor.undoStack()->redo();
        }
        // The spy is cleared so only this recheck counts, and it must emit warningsChanged exactly
        // once.
        warned.clear();
        dock->recheck();
        QCOMPARE(warned.size(), 1);
        const QStringList shown = rows(list);
        const QString said = summary->text();
        const QStringList marked = marks();
        // A text edit leaves the other captions' rows as they were.
        if (edited >= 0)
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                if (list->topLevelItem(r)->data(0, Qt::UserRole + 1).toInt() != edited)
                    QVERIFY2(before.contains(list->topLevelItem(r)), qPrintable(step));

        // A fresh dock on the same editor, with no earlier state, checks every caption; it gets
        // the window's spelling support when spelling is on.
        ChecksDock full(&editor);
        if (spelt)
            full.setSpelling(window.spelling());
        QSignalSpy fullWarned(&full, &ChecksDock::warningsChanged);
        full.recheck();
        // Rows, summary, problem count and the warnings sent must all match the full check.
        QCOMPARE(shown, rows(full.findChild<QTreeWidget *>(QLatin1String(ObjectName::ChecksList))));
        QCOMPARE(said, full.findChild<QLabel *>(QLatin1String(ObjectName::ChecksSummary))->text());
        QCOMPARE(dock->problemCount(), full.problemCount());
        using Warnings = QHash<int, QStringList>;
        const auto warnings = warned.last().at(0).value<Warnings>();
        QCOMPARE(warnings, fullWarned.last().at(0).value<Warnings>());
        QStringList expected;
        // Expected marks: clip i is marked exactly when warnings has an entry for it, its tooltip
        // those warnings joined by newlines; an unmarked clip's tooltip is empty.
        for (int i = 0; i < editor.captionCount(); ++i)
            expected << (warnings.contains(i)
                             ? QStringLiteral("1 ") + warnings[i].join(QLatin1Char('\n'))
                             : QStringLiteral("0 "));
        QCOMPARE(marked, expected);
    }
}

void TestQuality::clipLabels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("label");
    // Without markup the clip label shows the tags as typed.
    QTest::newRow("plain text keeps its angle brackets") << "a <i>b</i>" << false << "a <i>b</i>";
    // With markup the label is the visible text alone, the tags and their attributes dropped.
    QTest::newRow("tags are left out")
        << "a <i>b</i> <font color=\"#ff0000\" size=\"40\">c</font>" << true << "a b c";
}

// A clip on the timeline is labelled with what a viewer reads.
void TestQuality::clipLabels()
{
    QFETCH(QString, text);
    QFETCH(bool, markup);
    QFETCH(QString, label);
    Editor editor(loadedModule());
    fill(editor, {QStringLiteral("x")});
    setText(editor, 0, text, markup);
    TimelineScene *timeline = TimelineScene::of(&editor);
    QCOMPARE(timeline->clipText(timeline->clip(0)), label);
}

// QTEST_MAIN creates the application object and runs every slot of TestQuality in order.
QTEST_MAIN(TestQuality)
#include "tst_quality.moc"
