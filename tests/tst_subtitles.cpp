/*
 * Tests subtitle import, export and checks for a caption editor in SubRip, WebVTT and ASS, judged
 * three ways: by the project's own reader, by the ffmpeg tool reading the same files, and by
 * libass drawing frames as a player does. Helpers at the top build sample files, expected cues and
 * byte encodings. Most slots write bytes into the shared temporary directory, read them with
 * subtitles::read, turn the cues into canvas captions from a template with toCaptions, and go back
 * with toCue and write. initTestCase must run first: it loads the module and keeps the canvas
 * prototype whose user data every template caption clones. Later slots drive an Editor, its undo
 * stack, the checks dock, and the host program run headless.
 */
#include "host/edit/editor.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/subtitles/assstyle.h"
#include "host/subtitles/asstext.h"
#include "host/subtitles/captions.h"
#include "host/subtitles/drawnlines.h"
#include "host/subtitles/inlinetags.h"
#include "host/subtitles/readability.h"
#include "host/subtitles/subtitlereader.h"
#include "host/subtitles/subtitlewriter.h"
#include "host/timeline/checkmarks.h"
#include "host/timeline/timelinescene.h"
#include "host/video/captionoverlay.h"
#include "host/window/checksdock.h"
#include "host/window/importsubtitlesdialog.h"
#include "host/window/mainwindow.h"
#include "host/window/objectnames.h"
#include "host/window/subtitlefiles.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"
#include "kxalib/kxobjectitem.h"
#include "menu/panelnames.h"
#include "tests/fifo.h"
#include "tests/hostwindow.h"
#include "tests/tablerows.h"
#include "tests/testmedia.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QUndoStack>
#include <QFontMetricsF>
#include <QPolygonF>
#include <QRegularExpression>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <ass/ass.h>
#include <unistd.h>

using subtitles::Cue;

namespace {

// What a test expects of one imported cue.
struct Expected
{
    // Cue times in milliseconds, compared exactly with what the reader returns.
    qint64 startMs;
    qint64 endMs;
    QString text;
    // The style flags default to false, so a row that lists only start, end and text expects a
    // plain cue; brace lists fill them in the order bold, italic, underline.
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
using ExpectedList = QVector<Expected>;

// Four SubRip cues: a bold word with a second line, a wholly italic cue, a bold-underlined cue
// with CJK text that overlaps the second, and a cue past the hour with a font colour tag and
// braces. sampleVtt and sampleAss hold the same cues, so one ExpectedList checks every format.
QByteArray sampleSrt()
{
    return "1\n"
           "00:00:01,000 --> 00:00:03,500\n"
           "Hello <b>world</b>\n"
           "second line\n"
           "\n"
           "2\n"
           "00:00:04,000 --> 00:00:05,000\n"
           "<i>Whole italic</i>\n"
           "\n"
           "3\n"
           "00:00:04,500 --> 00:00:06,040\n"
           "<b><u>字幕 bold underlined</u></b>\n"
           "\n"
           "4\n"
           "01:02:03,040 --> 01:02:04,000\n"
           "<font color=\"#ff0000\">red</font> & {braces}\n";
}

// The same cues as a reader should give them, tags stripped and whole-cue styles as flags. The
// third row's "true, false, true" is bold and underline. 01:02:03,040 is (1·3600 + 2·60 + 3)·1000
// + 40 = 3723040 ms.
ExpectedList sampleCues()
{
    return {{1000, 3500, QStringLiteral("Hello world\nsecond line")},
            {4000, 5000, QStringLiteral("Whole italic"), false, true},
            {4500, 6040, QStringLiteral("字幕 bold underlined"), true, false, true},
            {3723040, 3724000, QStringLiteral("red & {braces}")}};
}

// The SubRip cues in WebVTT form: a dot before the milliseconds, no cue numbers, a cue setting
// after a timing (align:start), an identifier line "note" before the third cue, an &amp; entity,
// and a <c.red> class span in place of the font tag.
QByteArray sampleVtt()
{
    return "WEBVTT\n"
           "\n"
           "00:00:01.000 --> 00:00:03.500\n"
           "Hello <b>world</b>\n"
           "second line\n"
           "\n"
           "00:00:04.000 --> 00:00:05.000 align:start\n"
           "<i>Whole italic</i>\n"
           "\n"
           "note\n"
           "00:00:04.500 --> 00:00:06.040\n"
           "<b><u>字幕 bold underlined</u></b>\n"
           "\n"
           "01:02:03.040 --> 01:02:04.000\n"
           "<c.red>red</c> &amp; {braces}\n";
}

// The cues as an ASS script at 1280 x 720 with one Default style. Times are in hundredths, so
// 0:00:06.04 is 6040 ms. The 4.5 s event comes before the 4 s one, so readers' results must be
// sorted before comparing. \bord3 is an override that is no style flag, {\r} resets, and \{ \} are
// escaped braces that must come out as "{braces}".
QByteArray sampleAss()
{
    return "[Script Info]\n"
           "ScriptType: v4.00+\n"
           "PlayResX: 1280\n"
           "PlayResY: 720\n"
           "\n"
           "[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,"
           "0,0,1,2,2,2,10,10,10,1\n"
           "\n"
           "[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello {\\b1}world{\\b0}\\Nsecond "
           "line\n"
           "Dialogue: 0,0:00:04.50,0:00:06.04,Default,,0,0,0,,{\\b1\\u1\\bord3}字幕 bold "
           "underlined\n"
           "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\\i1}Whole italic\n"
           "Dialogue: 0,1:02:03.04,1:02:04.00,Default,,0,0,0,,{\\c&H0000FF&}red{\\r} & "
           "\\{braces\\}\n";
}

using testmedia::writeFile;

using testmedia::ffmpeg;

// Returns the text's bytes in the named 8-bit codec as a hex string. Callers turn it back with
// QByteArray::fromHex to get the raw encoded bytes for a file.
QString encoded(const QString &text, const char *codec)
{
    return QString::fromLatin1(QTextCodec::codecForName(codec)->fromUnicode(text).toHex());
}

// Re-encodes UTF-8 bytes as UTF-16 with a byte order mark, writing each 16-bit QChar as two bytes
// in the chosen order. For example 'A' (0x0041) becomes 41 00 when little-endian and 00 41 when
// big-endian.
QByteArray utf16(const QByteArray &utf8, bool littleEndian)
{
    // FF FE is the little-endian byte order mark and FE FF the big-endian one; readers detect the
    // encoding by them.
    QByteArray out = littleEndian ? QByteArray("\xff\xfe", 2) : QByteArray("\xfe\xff", 2);
    for (QChar c : QString::fromUtf8(utf8)) {
        // Splits the 16-bit code unit into its low and high byte.
        const char lo = char(c.unicode() & 0xff), hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

// Builds n SubRip cues numbered from 1, one every 2 s, each 1.5 s long, with text "Cue i"; used to
// read a large file.
QByteArray manyCues(int n)
{
    QByteArray out;
    // Reserves about one cue's worth of bytes per cue, so that appending does not reallocate over
    // and over.
    out.reserve(n * 48);
    for (int i = 0; i < n; ++i) {
        // The time is kept in 64 bits so that hour counts and the timing formatter work on qint64
        // throughout.
        const qint64 ms = qint64(i) * 2000;
        // Formats milliseconds as hh:mm:ss,mmm: 3723040 gives 01:02:03,040, since 3723040/3600000
        // = 1 hour, /60000 % 60 = 2, /1000 % 60 = 3, and % 1000 = 40.
        auto t = [](qint64 ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'));
        };
        // One cue block: number, timing line, text and a blank line.
        out += QByteArray::number(i + 1) + '\n' + t(ms).toLatin1() + " --> " +
               t(ms + 1500).toLatin1() + "\nCue " + QByteArray::number(i + 1) + "\n\n";
    }
    return out;
}

// A fresh canvas caption used as the template for toCaptions: named "Imported", a 480 x 120 box,
// DejaVu Sans at 30 points and one colour. Its user data comes from clone() of the prototype's.
// overlapsGetTracks checks imported captions against this name, colour and box size.
std::unique_ptr<kxa::DObject> templateCaption(const kxa::DObj_User *user)
{
    auto o = std::make_unique<kxa::DObject>();
    // Canvas kind and caption type make the object a caption to the converter and the editor.
    o->kind = kxa::CanvasKind;
    o->type = kxa::CaptionType;
    o->name = QStringLiteral("Imported");
    // This width and height act as the least box an imported caption gets, as overlapsGetTracks
    // checks.
    o->rect = QRectF(0, 0, 480, 120);
    o->properties.insert_data(
        kxa::Key::Font,
        kxa::Value::text(QFont(QStringLiteral("DejaVu Sans"), 30).toString().toUtf8(),
                         kxa::Value::Font),
        true);
    // The colour that overlapsGetTracks expects every imported caption to keep, and that
    // styleReachesThePlayer looks for as the fill's ink.
    o->properties.insert_data(kxa::Key::Color, kxa::Value::color(0xFFFFFF00u), true);
    o->user = user->clone();
    return o;
}

// libass showing an ASS file in a frame of the given size, as a player does.
class AssPlayer
{
public:
    // Sets up a libass library and renderer for a frame of the given size and loads the file as a
    // track. The message callback does nothing, so libass prints no log lines. Frame and storage
    // size are equal, so no aspect correction is applied. Fonts come from fontconfig with
    // sans-serif as the fallback family. m_track stays null when libass cannot parse the file,
    // which isOpen reports.
    AssPlayer(const QString &path, const QSize &frame)
    {
        ass_set_message_cb(
            m_library, [](int, const char *, va_list, void *) {}, nullptr);
        ass_set_frame_size(m_renderer, frame.width(), frame.height());
        ass_set_storage_size(m_renderer, frame.width(), frame.height());
        ass_set_fonts(m_renderer, nullptr, "sans-serif", ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);
        m_track = ass_read_file(m_library, QFile::encodeName(path).data(), nullptr);
    }
    // Frees the track, if any, then the renderer, then the library, the reverse of creation: the
    // renderer belongs to the library.
    ~AssPlayer()
    {
        if (m_track)
            ass_free_track(m_track);
        ass_renderer_done(m_renderer);
        ass_library_done(m_library);
    }
    // Tests check this before render, which needs a loaded track.
    bool isOpen() const { return m_track != nullptr; }
    // Returns libass's linked list of glyph bitmaps for the given time in milliseconds, or null
    // when nothing shows; the images stay valid only until the next render call or the player's
    // destruction.
    const ASS_Image *render(long long ms)
    {
        return ass_render_frame(m_renderer, m_track, ms, nullptr);
    }

private:
    // Members start in declaration order, so the library exists before the renderer is made from
    // it; swapping these two lines would hand the renderer an uninitialised library.
    ASS_Library *m_library = ass_library_init();
    ASS_Renderer *m_renderer = ass_renderer_init(m_library);
    ASS_Track *m_track = nullptr;
};

// A caption's style keys, what ASS says of them, and a colour a player must draw for it.
struct StyleRow
{
    // The row's data tag and the message of a failed alignment check.
    const char *name;
    // Properties put on the caption before it is mapped to an ASS style.
    std::vector<std::pair<const char *, kxa::Value>> keys;
    // borderStyle through overrides are the values AssStyle::fromObject is expected to give for
    // these keys.
    int borderStyle;
    int outline;
    int shadow;
    QRgb outlineColour;
    int alignment;
    const char *overrides;
    // A colour, opaque when compared, that the rendered frame must contain in some pixel with over
    // half coverage.
    QRgb seen;
};

// The cues the ffmpeg tool reads from a subtitle file: it converts the file to ASS, whose events
// are read back as our reader reads ASS text.
bool ffmpegCues(const QString &path, std::vector<Cue> *cues, QString *messages)
{
    // The converted copy sits next to the input with ".tool.ass" appended, so each input gets its
    // own file.
    const QString ass = path + QStringLiteral(".tool.ass");
    if (!ffmpeg({QStringLiteral("-i"), path, ass}, messages))
        return false;
    QFile f(ass);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // ASS times in hundredths: "1:02:03.04" gives ((1·60 + 2)·60 + 3)·1000 + 4·10 = 3723040 ms. A
    // field that does not match gives empty captures and so 0 ms.
    const QRegularExpression time(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)\\.(\\d\\d)$"));
    auto ms = [&](const QString &text) {
        const QRegularExpressionMatch m = time.match(text);
        return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                m.captured(3).toLongLong()) *
                   1000 +
               m.captured(4).toLongLong() * 10;
    };
    // Only Dialogue lines are cues; the header, styles and any other event kinds are passed over.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Dialogue: ")))
            continue;
        // Drops the 10 characters of "Dialogue: "; field 0 is then the layer, 1 the start and 2
        // the end.
        const QStringList fields = line.mid(10).split(QLatin1Char(','));
        Cue cue;
        cue.startMs = ms(fields.value(1));
        cue.endMs = ms(fields.value(2));
        // The text is everything from field 9 on, joined back with commas because the text itself
        // may hold commas; toPlain strips override tags as our reader does, so the two sets of
        // cues compare directly.
        cue.text = asstext::toPlain(fields.mid(9).join(QLatin1Char(','))).text;
        cues->push_back(cue);
    }
    return true;
}

// Text as a person sees it: invisible word joiners and no-break spaces gone, spaces and line
// breaks as single spaces.
QString visible(QString text)
{
    return text.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' ')).simplified();
}

} // namespace

// These declarations let QTest table columns and QFETCH carry the helper types and kxa::Value.
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(StyleRow)
Q_DECLARE_METATYPE(kxa::Value)

class TestSubtitles : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in declaration order, initTestCase first, and runs each slot
    // once per row that its _data slot adds.
    void initTestCase();
    void assText_data();
    void assText();
    void frames_data();
    void frames();
    void exactTimes_data();
    void exactTimes();
    void import_data();
    void import();
    void badInput_data();
    void badInput();
    void readWhatPlayersShow_data();
    void readWhatPlayersShow();
    void specialFilesReturnAtOnce();
    void importDialogShowsTheEncoding();
    void importObeysProjectLimits();
    void exportRoundTrip_data();
    void exportRoundTrip();
    void exportCannotBeMisread_data();
    void exportCannotBeMisread();
    void exportKeepsOldFileOnFailure();
    void assRendersInsideTheBox_data();
    void assRendersInsideTheBox();
    void styleReachesThePlayer_data();
    void styleReachesThePlayer();
    void overlapsGetTracks();
    void styledFilesKeepTheirLook_data();
    void styledFilesKeepTheirLook();
    void styledImportOverlapsThePlayer_data();
    void styledImportOverlapsThePlayer();
    void inlineTags_data();
    void inlineTags();
    void fontTags_data();
    void fontTags();
    void assFontRuns_data();
    void assFontRuns();
    void assStylesPerLook();
    void assEventsAsPlayersRead_data();
    void assEventsAsPlayersRead();
    void readability_data();
    void readability();
    void thresholdsKeptInSettings();
    void editorImportIsOneStep();
    void importFitsTheCanvas_data();
    void importFitsTheCanvas();
    void importedCaptionsEditApart_data();
    void importedCaptionsEditApart();
    void editorUsesTheProjectFrameRate_data();
    void editorUsesTheProjectFrameRate();
    void editorRefusalLeavesProject_data();
    void editorRefusalLeavesProject();
    void checksMarkClipsAndGoToCaption();
    void headless_data();
    void headless();
    void headlessOverVideo_data();
    void headlessOverVideo();

private:
    // All file-writing slots share this directory, removed with the test object; slots use
    // distinct file names where they keep files side by side.
    QTemporaryDir m_dir;
    // The module's canvas prototype item and its data object; every templateCaption clones the
    // data object's user data.
    std::unique_ptr<kxa::KXObjectItem> m_prototype;
    std::unique_ptr<kxa::DObject> m_prototypeObject;
};

void TestSubtitles::initTestCase()
{
    // Every file the tests write goes under m_dir, so an unusable temporary directory ends the run
    // here.
    QVERIFY(m_dir.isValid());
    // The one module of the whole run; its load failing stops the run.
    loadedModule();
    m_prototype.reset(loadedModule().newCanvasPrototype());
    // The test object keeps and later deletes the data object that dataObject() returns.
    m_prototypeObject.reset(m_prototype->dataObject());
}

void TestSubtitles::assText_data()
{
    QTest::addColumn<QString>("ass");
    QTest::addColumn<QString>("plain");
    // Rows give the bitmask for the whole-text styles, for example bold and underline as 1 | 4 =
    // 5.
    QTest::addColumn<int>("styles"); // bold 1, italic 2, underline 4, strike-out 8

    QTest::newRow("plain") << "text"
                           << "text" << 0;
    QTest::newRow("line breaks") << "one\\Ntwo\\nthree"
                                 << "one\ntwo\nthree" << 0;
    QTest::newRow("hard space") << "a\\hb" << QString("a") + QChar(0xA0) + "b" << 0;
    QTest::newRow("escapes") << "\\{x\\} C:\\dir"
                             << "{x} C:\\dir" << 0;
    QTest::newRow("whole bold") << "{\\b1}bold{\\b0}"
                                << "bold" << 1;
    // A numeric weight such as \b700 counts as bold, the same as \b1.
    QTest::newRow("weight as bold") << "{\\b700}heavy"
                                    << "heavy" << 1;
    // Bold over only part of the text is no whole-text bold, so the flag stays 0.
    QTest::newRow("part bold") << "{\\b1}bold{\\b0} not"
                               << "bold not" << 0;
    // Spaces outside the bold span do not keep the text from being wholly bold.
    QTest::newRow("space outside bold") << " {\\b1}bold{\\b0} "
                                        << " bold " << 1;
    QTest::newRow("all four") << "{\\b1\\i1\\u1\\s1}x"
                              << "x" << 15;
    QTest::newRow("reset") << "{\\i1}a{\\r}b"
                           << "ab" << 0;
    // Tags that begin like \b, \s or \i (\bord, \shad, \iclip) must not set bold, strike-out or
    // italic.
    QTest::newRow("look-alike tags") << "{\\bord2\\shad1\\blur3\\iclip(0,0,1,1)}x"
                                     << "x" << 0;
    QTest::newRow("position and colour") << "{\\an8\\pos(10,20)\\c&HFF&}x"
                                         << "x" << 0;
    // Braces that hold no backslash tag are kept as text, as are unclosed braces in the next row.
    QTest::newRow("braces without tags") << "a{note}b"
                                         << "a{note}b" << 0;
    QTest::newRow("unclosed brace") << "a{b"
                                    << "a{b" << 0;
    // \N at the very start and end leaves no empty first or last line.
    QTest::newRow("outer breaks") << "\\Na\\N"
                                  << "a" << 0;
    QTest::newRow("no text") << "{\\b1}"
                             << "" << 0;
}

void TestSubtitles::assText()
{
    QFETCH(QString, ass);
    QFETCH(QString, plain);
    QFETCH(int, styles);
    // toPlain returns the visible text and the flags of styles that cover all of it.
    const asstext::Plain p = asstext::toPlain(ass);
    QCOMPARE(p.text, plain);
    // Packs the four flags in the column's order, so bold and italic give 1 | 2 = 3.
    QCOMPARE(int(p.bold) | int(p.italic) << 1 | int(p.underline) << 2 | int(p.strikeOut) << 3,
             styles);
    // Back and forth through an ASS file's escaping keeps the text.
    QCOMPARE(asstext::toPlain(asstext::fromPlain(plain, true)).text, plain);
}

void TestSubtitles::frames_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("frame");
    // frameAt rounds to the nearest frame with halves upward: 1019 ms at 25 fps is 25.475 frames,
    // giving 25, while 1020 ms is exactly 25.5, giving 26.
    QTest::newRow("exact 25") << qint64(1000) << 25 << qint64(25);
    QTest::newRow("below half 25") << qint64(1019) << 25 << qint64(25);
    QTest::newRow("half 25") << qint64(1020) << 25 << qint64(26);
    // 33 ms at 30 fps is 0.99 frames, giving 1; 3723040 ms at 24 fps is 89352.96, giving 89353.
    QTest::newRow("30 fps") << qint64(33) << 30 << qint64(1);
    QTest::newRow("24 fps") << qint64(3723040) << 24 << qint64(89353);
    // Halves go toward positive infinity below zero too: -21 ms is -0.525 frames, giving -1, but
    // -20 ms is exactly -0.5, giving 0.
    QTest::newRow("negative") << qint64(-21) << 25 << qint64(-1);
    QTest::newRow("negative half") << qint64(-20) << 25 << qint64(0);
}

void TestSubtitles::frames()
{
    QFETCH(qint64, ms);
    QFETCH(int, fps);
    QFETCH(qint64, frame);
    // msAt then frameAt must land on the same frame, so a frame's time never rounds into a
    // neighbour.
    QCOMPARE(subtitles::frameAt(ms, fps), frame);
    // A frame's time maps back to the same frame.
    QCOMPARE(subtitles::frameAt(subtitles::msAt(frame, fps), fps), frame);
}

void TestSubtitles::exactTimes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fps");
    // The same SubRip content is tried at two rates, so the kept times cannot depend on one frame
    // rate's rounding.
    QTest::newRow("SubRip at 25") << "exact.srt" << 25;
    QTest::newRow("SubRip at 24") << "exact.srt" << 24;
    QTest::newRow("WebVTT at 30") << "exact.vtt" << 30;
    QTest::newRow("ASS at 25") << "exact.ass" << 25;
}

// Times between frames come back out as the file had them until the span is edited.
void TestSubtitles::exactTimes()
{
    QFETCH(QString, name);
    QFETCH(int, fps);
    // The format comes from the file suffix; a name with an unknown suffix would fail here.
    const auto format = subtitles::formatForPath(name);
    QVERIFY(format);
    // Hundredths only: ASS holds no more.
    const std::vector<std::pair<qint64, qint64>> times = {
        {1010, 2330}, {2340, 3990}, {62510, 64070}, {3723040, 3725050}};
    std::vector<Cue> cues;
    for (const auto &t : times) {
        Cue c;
        c.startMs = t.first;
        c.endMs = t.second;
        c.text = QStringLiteral("cue at %1").arg(t.first);
        cues.push_back(c);
    }
    const QString first = m_dir.filePath(QStringLiteral("first-") + name);
    QString error;
    // First pass: cues written straight from milliseconds.
    QVERIFY2(subtitles::write(first, *format, cues, QSize(1280, 720), &error), qPrintable(error));
    subtitles::ReadResult read;
    QVERIFY2(subtitles::read(first, QString(), &read, &error), qPrintable(error));
    // Converting to captions puts the cues on frames; the passes after it show whether the
    // original milliseconds survive that.
    auto captions = subtitles::toCaptions(read.cues, *templateCaption(m_prototypeObject->user), fps,
                                          QSize(1280, 720), nullptr);
    QCOMPARE(captions.size(), times.size());
    std::vector<Cue> back;
    for (const auto &c : captions)
        back.push_back(subtitles::toCue(*c, fps));
    const QString second = m_dir.filePath(QStringLiteral("second-") + name);
    QVERIFY2(subtitles::write(second, *format, back, QSize(1280, 720), &error), qPrintable(error));
    subtitles::ReadResult again;
    QVERIFY2(subtitles::read(second, QString(), &again, &error), qPrintable(error));
    QCOMPARE(again.cues.size(), times.size());
    // Compared against the list the test started from, so any rounding in either pass fails the
    // test.
    for (size_t i = 0; i < times.size(); ++i) {
        QCOMPARE(again.cues[i].startMs, times[i].first);
        QCOMPARE(again.cues[i].endMs, times[i].second);
    }
    // A moved or trimmed caption is frame-exact.
    captions[0]->user->startPts += 1;
    // One caption moved by a frame, another lengthened by a frame, the two edits that make a span
    // "edited".
    captions[1]->user->duration += 1;
    for (int i = 0; i < 2; ++i) {
        const Cue moved = subtitles::toCue(*captions[size_t(i)], fps);
        const auto &u = *captions[size_t(i)]->user;
        // After an edit toCue reports frame times: if 1010 ms became frame 25 at 25 fps, the moved
        // start is frame 26, which is 1040 ms.
        QCOMPARE(moved.startMs, subtitles::msAt(u.startPts, fps));
        QCOMPARE(moved.endMs, subtitles::msAt(qint64(u.startPts) + u.duration, fps));
    }
}

void TestSubtitles::import_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // An empty convertTo reads the written bytes directly; otherwise the ffmpeg tool's conversion
    // is read instead.
    QTest::addColumn<QString>("convertTo"); // by the ffmpeg tool, before the import
    // An empty encoding asks the reader to detect one.
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<ExpectedList>("expected");

    const ExpectedList all = sampleCues();
    QTest::newRow("SubRip") << "a.srt" << sampleSrt() << QString() << QString() << all;
    // A UTF-8 byte order mark before the first cue number must not spoil that cue.
    QTest::newRow("SubRip with BOM")
        << "bom.srt" << QByteArray("\xef\xbb\xbf") + sampleSrt() << QString() << QString() << all;
    // Windows line endings must give the same texts, with no carriage return left in a cue.
    QTest::newRow("SubRip CRLF") << "crlf.srt" << QByteArray(sampleSrt()).replace("\n", "\r\n")
                                 << QString() << QString() << all;
    QTest::newRow("SubRip UTF-16LE")
        << "le.srt" << utf16(sampleSrt(), true) << QString() << QString() << all;
    QTest::newRow("SubRip UTF-16BE")
        << "be.srt" << utf16(sampleSrt(), false) << QString() << QString() << all;
    QTest::newRow("WebVTT") << "a.vtt" << sampleVtt() << QString() << QString() << all;
    QTest::newRow("ASS") << "a.ass" << sampleAss() << QString() << QString() << all;
    // The ffmpeg tool writes SubRip's braces into ASS as they are, where players take them for
    // a comment and show nothing of them.
    ExpectedList braceless = all;
    for (Expected &e : braceless)
        e.text.remove(QStringLiteral("{braces}"));
    QTest::newRow("SubRip to ASS by ffmpeg")
        << "c.srt" << sampleSrt() << "ass" << QString() << braceless;
    QTest::newRow("SubRip to WebVTT by ffmpeg")
        << "d.srt" << sampleSrt() << "vtt" << QString() << all;

    const QString latin = QStringLiteral("Déjà vu, señor — «ça»");
    const QString cyrillic = QStringLiteral("Привет, мир");
    QByteArray cp1252 = "1\n00:00:01,000 --> 00:00:02,000\n";
    // Encodes the accented text in Windows-1252 and back from hex, so the file holds single-byte
    // characters the reader must decode as CP1252.
    cp1252 += QByteArray::fromHex(encoded(latin, "windows-1252").toLatin1()) + "\n";
    QTest::newRow("Windows-1252") << "w.srt" << cp1252 << QString() << "CP1252"
                                  << ExpectedList{{1000, 2000, latin}};
    QByteArray cp1251 = "1\n00:00:01,000 --> 00:00:02,000\n";
    cp1251 += QByteArray::fromHex(encoded(cyrillic, "windows-1251").toLatin1()) + "\n";
    QTest::newRow("Windows-1251") << "c.srt" << cp1251 << QString() << "CP1251"
                                  << ExpectedList{{1000, 2000, cyrillic}};

    // Films in an 8-bit encoding, no encoding given: every cue with its accents, none lost.
    auto film = [](const QStringList &lines, const char *codec, QByteArray *bytes) {
        ExpectedList expected;
        for (int i = 0; i < lines.size(); ++i) {
            // Cue i starts at 1000 + 3000·i ms, so the fourth line (i = 3) runs from 10000 to
            // 12500 ms.
            const qint64 start = 1000 + i * 3000;
            *bytes += QByteArray::number(i + 1) + "\r\n" +
                      QTime(0, 0).addMSecs(int(start)).toString("hh:mm:ss,zzz").toLatin1() +
                      " --> " +
                      QTime(0, 0).addMSecs(int(start + 2500)).toString("hh:mm:ss,zzz").toLatin1() +
                      "\r\n" + QTextCodec::codecForName(codec)->fromUnicode(lines[i]) + "\r\n\r\n";
            expected.append({start, start + 2500, lines[i]});
        }
        return expected;
    };
    const QStringList french{QStringLiteral("Où étiez-vous hier soir, Hélène ?"),
                             QStringLiteral("Je suis allée au café près de l'église."),
                             QStringLiteral("Ça m'étonne. Vous détestez ce café !"),
                             QStringLiteral("Le garçon m'a préparé une crème brûlée."),
                             QStringLiteral("Et après ? Vous êtes rentrée à pied ?"),
                             QStringLiteral("Non, François m'a déposée en voiture."),
                             QStringLiteral("Ce soir-là, il était très pressé, je crois."),
                             QStringLiteral("«Dépêchez-vous», m'a-t-il dit. C'était étrange.")};
    QByteArray latinFilm;
    const ExpectedList latinExpected = film(french, "windows-1252", &latinFilm);
    QTest::newRow("Windows-1252 film, no encoding given")
        << "film1252.srt" << latinFilm << QString() << QString() << latinExpected;
    const QStringList russian{QStringLiteral("Где вы были вчера вечером, Елена?"),
                              QStringLiteral("Я ходила в кафе возле церкви."),
                              QStringLiteral("Странно. Вы же терпеть не можете это кафе!"),
                              QStringLiteral("Официант приготовил мне пирожное с кремом."),
                              QStringLiteral("А потом? Вы пошли домой пешком?"),
                              QStringLiteral("Нет, Фёдор подвёз меня на машине."),
                              QStringLiteral("В тот вечер он очень спешил, мне кажется."),
                              QStringLiteral("«Поторопитесь», сказал он. Это было странно.")};
    QByteArray cyrillicFilm;
    const ExpectedList cyrillicExpected = film(russian, "windows-1251", &cyrillicFilm);
    QTest::newRow("Windows-1251 film, no encoding given")
        << "film1251.srt" << cyrillicFilm << QString() << QString() << cyrillicExpected;
}

void TestSubtitles::import()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, convertTo);
    QFETCH(QString, encoding);
    QFETCH(ExpectedList, expected);

    // writeFile returns an empty path when the file could not be written.
    QString path = writeFile(m_dir, name, bytes);
    QVERIFY(!path.isEmpty());
    if (!convertTo.isEmpty()) {
        const QString converted = path + QLatin1Char('.') + convertTo;
        QString messages;
        QVERIFY2(ffmpeg({QStringLiteral("-i"), path, converted}, &messages), qPrintable(messages));
        // From here the conversion is what gets read, so the row tests the tool's output rather
        // than the original.
        path = converted;
    }
    subtitles::ReadResult result;
    QString error;
    QVERIFY2(subtitles::read(path, encoding, &result, &error), qPrintable(error));
    // None of these rows holds a broken cue, so anything skipped means the reader misread a good
    // one.
    QVERIFY(result.skipped.empty());
    QCOMPARE(int(result.cues.size()), expected.size());
    std::vector<Cue> cues = result.cues;
    // Stable sort by start, since the ASS sample lists its events out of order and cues that start
    // together keep their file order.
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; });
    for (int i = 0; i < expected.size(); ++i) {
        const Cue &c = cues[size_t(i)];
        const Expected &e = expected[i];
        QCOMPARE(c.startMs, e.startMs);
        QCOMPARE(c.endMs, e.endMs);
        QCOMPARE(c.text, e.text);
        QCOMPARE(c.bold, e.bold);
        QCOMPARE(c.italic, e.italic);
        QCOMPARE(c.underline, e.underline);
        // Each cue carries the positive file line it came from, which skip reports and notes rely
        // on.
        QVERIFY(c.line > 0);
    }
}

void TestSubtitles::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The file is grown after writing by QFile::resize, which adds zeros without the test holding
    // 100 MB in memory.
    QTest::addColumn<qint64>("sparseSize"); // grown to this size with zeros when not 0
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("cues");
    // For each skipped cue the line of its timing line, counting from 1; for "end before start,
    // last" that is 6: "1", timing, "ok", blank, "2", then the bad timing.
    QTest::addColumn<QList<int>>("skippedLines");

    QByteArray binary(64 * 1024, 0);
    // A fixed seed makes the random bytes the same on every run.
    QRandomGenerator random(18);
    for (char &b : binary)
        b = char(random.bounded(256));
    QTest::newRow("binary") << "binary.srt" << binary << qint64(0) << false << 0 << QList<int>{};
    QTest::newRow("zero bytes") << "empty.srt" << QByteArray() << qint64(0) << false << 0
                                << QList<int>{};
    // Only a few bytes of real cue text at the start, then zeros up to 100 MB; the read must
    // refuse the whole file by its size.
    QTest::newRow("100 MB") << "huge.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nx\n")
                            << qint64(100) * 1024 * 1024 << false << 0 << QList<int>{};
    // FFmpeg lets a cue that ends before it starts last until the next one.
    QTest::newRow("end before start, mended")
        << "backwards.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nok\n\n"
                      "2\n00:00:05,000 --> 00:00:04,000\nmended\n\n"
                      "3\n00:00:06,000 --> 00:00:07,000\nok\n")
        << qint64(0) << true << 3 << QList<int>{};
    QTest::newRow("end before start, last") << "backwards-last.srt"
                                            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nok\n\n"
                                                          "2\n00:00:05,000 --> 00:00:04,000\nbad\n")
                                            << qint64(0) << true << 1 << QList<int>{6};
    QTest::newRow("negative times") << "negative.srt"
                                    << QByteArray("1\n00:-01:01,000 --> 00:00:02,000\nbad\n\n"
                                                  "2\n00:00:03,000 --> 00:00:04,000\nok\n")
                                    << qint64(0) << true << 1 << QList<int>{2};
    QTest::newRow("missing blank lines") << "noblank.srt"
                                         << QByteArray("1\n00:00:01,000 --> 00:00:02,000\none\n"
                                                       "2\n00:00:03,000 --> 00:00:04,000\ntwo\n"
                                                       "3\n00:00:05,000 --> 00:00:06,000\nthree\n")
                                         << qint64(0) << true << 3 << QList<int>{};
    // Bytes that are no valid UTF-8 make the reader choose another encoding for the whole file, so
    // all three cues are kept.
    QTest::newRow("invalid UTF-8")
        << "badutf8.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nok\n\n"
                      "2\n00:00:03,000 --> 00:00:04,000\nbad \xff\xfe\n\n"
                      "3\n00:00:05,000 --> 00:00:06,000\nok\n")
        << qint64(0) << true << 3 << QList<int>{}; // read in the encoding it looks written in
    QTest::newRow("no text") << "notext.srt"
                             << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n<b></b>\n\n"
                                           "2\n00:00:03,000 --> 00:00:04,000\nok\n")
                             << qint64(0) << true << 1 << QList<int>{2};
    QTest::newRow("only broken cues")
        << "allbad.srt" << QByteArray("1\n00:00:05,000 --> 00:00:04,000\nbad\n") << qint64(0)
        << true << 0 << QList<int>{2};
    // Large input must still read every cue, with nothing left out.
    QTest::newRow("100,000 cues") << "many.srt" << manyCues(100000) << qint64(0) << true << 100000
                                  << QList<int>{};
}

void TestSubtitles::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(bool, readable);
    QFETCH(int, cues);
    QFETCH(QList<int>, skippedLines);

    const QString path = writeFile(m_dir, name, bytes);
    QVERIFY(!path.isEmpty());
    // Grows the file to the row's size.
    if (sparseSize)
        QVERIFY(QFile::resize(path, sparseSize));
    subtitles::ReadResult result;
    // A cue already in the result shows whether a refused read left the result untouched.
    result.cues.push_back(Cue());
    QString error;
    QCOMPARE(subtitles::read(path, QString(), &result, &error), readable);
    if (!readable) {
        // The error names the file, so the user can tell which one was refused.
        QVERIFY2(error.contains(name), qPrintable(error));
        QCOMPARE(int(result.cues.size()), 1); // untouched
        return;
    }
    QCOMPARE(int(result.cues.size()), cues);
    QList<int> lines;
    for (const subtitles::Skipped &s : result.skipped) {
        lines.append(s.line);
        QVERIFY(!s.reason.isEmpty());
    }
    QCOMPARE(lines, skippedLines);
    // Whatever was read becomes captions, each at least a frame long.
    std::vector<subtitles::Skipped> late;
    const auto made = subtitles::toCaptions(result.cues, *templateCaption(m_prototypeObject->user),
                                            25, QSize(1280, 720), &late);
    QCOMPARE(int(made.size()), cues);
    for (const auto &o : made)
        QVERIFY(o->user->duration >= 1 && o->user->startPts >= 0);
}

void TestSubtitles::readWhatPlayersShow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    // Text that the error must contain when the read is refused.
    QTest::addColumn<QString>("refusal"); // part of the error; empty: the file reads
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qint64>("firstStartMs");
    // File lines of cues left out; noteLines are lines of cues kept but changed, with a note.
    QTest::addColumn<QList<int>>("skippedLines");
    QTest::addColumn<QList<int>>("noteLines");

    // Both cues start with characters outside ASCII, so the encoding must be found from the byte
    // order mark rather than from ASCII digits.
    const QByteArray nonAscii = "1\n00:00:01,000 --> 00:00:02,000\n中文字幕\n\n"
                                "2\n00:00:03,000 --> 00:00:04,000\n«quoted» text\n";
    const QStringList nonAsciiTexts{QStringLiteral("中文字幕"), QStringLiteral("«quoted» text")};
    QTest::newRow("UTF-16LE cues starting with non-ASCII")
        << utf16(nonAscii, true) << QString() << QString() << nonAsciiTexts << qint64(1000)
        << QList<int>{} << QList<int>{};
    QTest::newRow("UTF-16BE cues starting with non-ASCII")
        << utf16(nonAscii, false) << QString() << QString() << nonAsciiTexts << qint64(1000)
        << QList<int>{} << QList<int>{};
    // STYLE, REGION and NOTE blocks and a cue identifier line must give no cues of their own.
    QTest::newRow("WebVTT with STYLE, REGION and NOTE blocks")
        << QByteArray("WEBVTT\n\nSTYLE\n::cue { color: red }\n\nREGION\nid:r1 width:40%\n\n"
                      "NOTE a comment\nover two lines\n\n"
                      "00:00:01.000 --> 00:00:02.000 region:r1\nshown\n\n"
                      "id\n00:00:03.000 --> 00:00:04.000\nshown too\n")
        << QString() << QString() << QStringList{"shown", "shown too"} << qint64(1000)
        << QList<int>{} << QList<int>{};
    QTest::newRow("start before 0 clips to 0")
        << QByteArray("1\n-00:00:01,000 --> 00:00:02,000\nearly\n\n"
                      "2\n00:00:03,000 --> 00:00:04,000\nok\n")
        << QString() << QString() << QStringList{"early", "ok"} << qint64(0) << QList<int>{}
        << QList<int>{2};
    QTest::newRow("end before 0") << QByteArray("1\n-00:00:03,000 --> -00:00:02,000\nnever\n\n"
                                                "2\n00:00:03,000 --> 00:00:04,000\nok\n")
                                  << QString() << QString() << QStringList{"ok"} << qint64(3000)
                                  << QList<int>{2} << QList<int>{};
    QTest::newRow("absurd end")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nok\n\n"
                      "2\n00:00:03,000 --> 9999999:00:00,000\nfar\n\n"
                      "3\n00:00:05,000 --> 99999999999999999999:00:00,000\nfarther\n")
        << QString() << QString() << QStringList{"ok"} << qint64(1000) << QList<int>{6, 10}
        << QList<int>{};
    QByteArray ass = sampleAss();
    ass.replace("Dialogue: 0,0:00:01.00,0:00:03.50", "Dialogue: 0,-0:00:01.00,0:00:03.50");
    ass.replace("Dialogue: 0,0:00:04.00,0:00:05.00", "Dialogue: 0,-0:00:04.00,-0:00:01.00");
    QTest::newRow("ASS start before 0 clips to 0")
        << ass << QString() << QString()
        << QStringList{"Hello world\nsecond line", "字幕 bold underlined", "red & {braces}"}
        << qint64(0) << QList<int>{14} << QList<int>{12};
    // The file is chosen as SubRip by its .srt suffix, although a title line comes first and no
    // cue has a number.
    QTest::newRow("SubRip by its name, a title line first and no cue numbers")
        << QByteArray("My Film (1999)\n\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
                      "00:00:03,000 --> 00:00:04,000\nsecond\n")
        << QString() << QString() << QStringList{"first", "second"} << qint64(1000) << QList<int>{}
        << QList<int>{};
    // Ten thousand characters with no break must come through whole as one line.
    QTest::newRow("long line without breaks")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n") + QByteArray(10000, 'x') + "\n"
        << QString() << QString() << QStringList{QString(10000, QLatin1Char('x'))} << qint64(1000)
        << QList<int>{} << QList<int>{};
    const QByteArray chinese = "1\n00:00:01,000 --> 00:00:02,000\n中文字幕\n";
    // Reading UTF-8 bytes as CP1252 is refused, and the error must mention UTF-8.
    QTest::newRow("UTF-8 read as CP1252")
        << chinese << "CP1252"
        << "UTF-8" << QStringList{} << qint64(0) << QList<int>{} << QList<int>{};
    // An encoding name the reader does not know is refused with an error that lists choices,
    // CP1252 and ISO-8859-1 among them.
    QTest::newRow("unknown encoding")
        << chinese << "NO-SUCH-CHARSET"
        << "CP1252, ISO-8859-1" << QStringList{} << qint64(0) << QList<int>{} << QList<int>{};
    QByteArray gbk = "1\n00:00:01,000 --> 00:00:02,000\n";
    gbk += QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("中文字幕，这是一行"));
    // GB18030 bytes asked for as CP1252 are refused, and with the right encoding the next row
    // reads them.
    QTest::newRow("GB18030 read as CP1252")
        << gbk << "CP1252"
        << "CP1252" << QStringList{} << qint64(0) << QList<int>{} << QList<int>{};
    QTest::newRow("GB18030 read as GB18030")
        << gbk << "GB18030" << QString() << QStringList{QStringLiteral("中文字幕，这是一行")}
        << qint64(1000) << QList<int>{} << QList<int>{};
}

void TestSubtitles::readWhatPlayersShow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, refusal);
    QFETCH(QStringList, texts);
    QFETCH(qint64, firstStartMs);
    QFETCH(QList<int>, skippedLines);
    QFETCH(QList<int>, noteLines);

    // The suffix follows the bytes' first line, so the reader meant for that format is used.
    const QString path =
        writeFile(m_dir,
                  bytes.startsWith("WEBVTT")          ? QStringLiteral("players.vtt")
                  : bytes.startsWith("[Script Info]") ? QStringLiteral("players.ass")
                                                      : QStringLiteral("players.srt"),
                  bytes);
    subtitles::ReadResult result;
    QString error;
    const bool read = subtitles::read(path, encoding, &result, &error);
    // A row with a refusal expects the read to fail and the error to hold that text.
    if (!refusal.isEmpty()) {
        QVERIFY(!read);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(read, qPrintable(error));
    QStringList got;
    for (const Cue &c : result.cues)
        got << c.text;
    QCOMPARE(got, texts);
    // The first cue's start, after any clipping to 0.
    QCOMPARE(result.cues.front().startMs, firstStartMs);
    QList<int> skipped, notes;
    for (const subtitles::Skipped &s : result.skipped)
        skipped << s.line;
    for (const subtitles::Skipped &s : result.notes)
        notes << s.line;
    QCOMPARE(skipped, skippedLines);
    QCOMPARE(notes, noteLines);
}

void TestSubtitles::importDialogShowsTheEncoding()
{
    // The same Russian text in CP1251 and in UTF-8, so detection differs only by encoding.
    const QByteArray cue = "1\n00:00:01,000 --> 00:00:02,000\n";
    const QString russian = QStringLiteral("Где вы были вчера вечером, Елена? Я ходила в кафе.");
    const QString cp1251 =
        writeFile(m_dir, QStringLiteral("dialog1251.srt"),
                  cue + QTextCodec::codecForName("windows-1251")->fromUnicode(russian));
    const QString utf8 = writeFile(m_dir, QStringLiteral("dialog8.srt"), cue + russian.toUtf8());
    ImportSubtitlesDialog dialog;
    // The widgets are found by object name, so renaming them in the dialog would break this
    // lookup.
    auto *encoding = dialog.findChild<QComboBox *>(QLatin1String(ObjectName::EncodingBox));
    auto *detected = dialog.findChild<QLabel *>(QLatin1String(ObjectName::DetectedEncoding));
    QVERIFY(encoding && detected);
    dialog.setPath(cp1251);
    // Setting a CP1251 path selects CP1251 and shows it in the detected-encoding label.
    QCOMPARE(dialog.characterEncoding(), QStringLiteral("CP1251"));
    QVERIFY(detected->text().contains(QLatin1String("CP1251")));
    // The user's choice wins until the file changes.
    encoding->setCurrentIndex(encoding->findData(QStringLiteral("KOI8-R")));
    QCOMPARE(dialog.characterEncoding(), QStringLiteral("KOI8-R"));
    // A new path drops the user's choice; a UTF-8 file asks for no encoding and shows no detected
    // one.
    dialog.setPath(utf8);
    QCOMPARE(dialog.characterEncoding(), QString());
    QVERIFY(detected->text().isEmpty());
}

void TestSubtitles::specialFilesReturnAtOnce()
{
    // A named pipe with no writer: opening it for reading would block.
    Fifo fifo;
    QVERIFY(fifo.made());
    subtitles::ReadResult result;
    QString error;
    QVERIFY(!subtitles::read(fifo.path(), QString(), &result, &error));
    // The reader refuses anything but a regular file by its kind, before opening it.
    QVERIFY2(error.contains(QLatin1String("regular file")), qPrintable(error));
    // The pipe's reader never waited, so the refusal came without opening the pipe.
    QVERIFY(!fifo.readerWaited());
    // /dev/zero never ends and a directory holds no text; both must be refused too.
    QVERIFY(!subtitles::read(QStringLiteral("/dev/zero"), QString(), &result, &error));
    QVERIFY(!subtitles::read(m_dir.path(), QString(), &result, &error));
}

void TestSubtitles::importObeysProjectLimits()
{
    // A cue beyond what a caption holds is left out and said; the rest can be saved.
    const QByteArray big(projectfile::MaxTextBytes + 1, 'y');
    const QString path = writeFile(m_dir, QStringLiteral("limits.srt"),
                                   "1\n00:00:01,000 --> 00:00:02,000\n" + big +
                                       "\n\n2\n00:00:03,000 --> 00:00:04,000\nok\n");
    subtitles::ReadResult result;
    QString error;
    QVERIFY2(subtitles::read(path, QString(), &result, &error), qPrintable(error));
    QCOMPARE(int(result.cues.size()), 2);
    // The reader keeps the oversized text whole; the limit is applied when captions are made.
    QCOMPARE(result.cues[0].text.size(), big.size()); // read whole, without line breaks
    std::vector<subtitles::Skipped> skipped;
    const auto made = subtitles::toCaptions(result.cues, *templateCaption(m_prototypeObject->user),
                                            25, QSize(1280, 720), &skipped);
    QCOMPARE(int(made.size()), 1);
    QCOMPARE(int(skipped.size()), 1);
    QCOMPARE(skipped[0].line, 2);
    QVERIFY2(skipped[0].reason.contains(QString::number(projectfile::MaxTextBytes)),
             qPrintable(skipped[0].reason));
    // Every caption that was made passes the project file's limits, so the project can still be
    // saved.
    for (const auto &o : made)
        QCOMPARE(projectfile::limitViolation(*o), QString());
}

void TestSubtitles::exportRoundTrip_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("fps");
    // Nine rows: every format at every rate.
    for (const char *suffix : {"srt", "vtt", "ass"})
        for (int fps : {24, 25, 30})
            QTest::addRow("%s at %d", suffix, fps) << QString::fromLatin1(suffix) << fps;
}

void TestSubtitles::exportRoundTrip()
{
    QFETCH(QString, suffix);
    QFETCH(int, fps);

    // Captions as an editor holds them, deliberately out of order.
    const auto tmpl = templateCaption(m_prototypeObject->user);
    struct Row
    {
        // Start and duration in frames at the row's fps.
        int start, duration;
        QString text;
        bool bold, italic, underline;
    };
    // The row "One frame, very first" is the shortest span possible; "an hour in" ends on a frame
    // that is not a whole second, so hour-long times must still land on exact frames.
    const QVector<Row> rows = {
        {fps * 10, fps * 2, QStringLiteral("Later"), false, false, false},
        {1, 1, QStringLiteral("One frame, very first"), false, false, false},
        {fps * 3, fps * 3 + 1, QStringLiteral("Two\nlines: 1 < 2 & 3 > 2 {braces}"), true, false,
         false},
        {fps * 5, fps, QStringLiteral("斜体 italic"), false, true, false},
        {fps * 7, fps, QStringLiteral("underlined"), false, false, true},
        {fps * 3600 + 7, 13, QStringLiteral("an hour in"), false, false, false},
    };
    std::vector<Cue> cues;
    for (const Row &r : rows) {
        // Each row works on its own copy of the template.
        kxa::DObject o(*tmpl);
        QFont f;
        // Reads the template's font, changes only the three style flags, and stores it back, so
        // family and size stay the template's.
        f.fromString(QString::fromUtf8(o.get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
        f.setBold(r.bold);
        f.setItalic(r.italic);
        f.setUnderline(r.underline);
        o.properties.insert_data(kxa::Key::Font,
                                 kxa::Value::text(f.toString().toUtf8(), kxa::Value::Font), true);
        o.properties.insert_data(kxa::Key::Content, kxa::Value::text(r.text.toUtf8()), true);
        o.user->startPts = r.start;
        o.user->duration = r.duration;
        // toCue turns frames into milliseconds at this fps and the font's flags into the cue's.
        cues.push_back(subtitles::toCue(o, fps));
    }
    const QString path = m_dir.filePath(QStringLiteral("out-%1.%2").arg(fps).arg(suffix));
    const auto format = subtitles::formatForPath(path);
    QVERIFY(format);
    QString error;
    QVERIFY2(subtitles::write(path, *format, cues, QSize(1280, 720), &error), qPrintable(error));
    // One line-ending style throughout, a two-line caption's lines too.
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // No carriage return anywhere, so line endings are plain newlines throughout.
    QVERIFY(!written.readAll().contains('\r'));

    // The ffmpeg tool reads it back without a word.
    QString messages;
    QVERIFY2(ffmpeg({QStringLiteral("-i"), path, path + QStringLiteral(".check.srt")}, &messages),
             qPrintable(messages));
    // An empty message text from the tool means it read the file without complaint.
    QVERIFY2(messages.isEmpty(), qPrintable(messages));

    subtitles::ReadResult back;
    QVERIFY2(subtitles::read(path, QString(), &back, &error), qPrintable(error));
    // Our reader must also keep every cue.
    QVERIFY(back.skipped.empty());
    std::vector<subtitles::Skipped> skipped;
    const auto captions = subtitles::toCaptions(back.cues, *tmpl, fps, QSize(1280, 720), &skipped);
    QCOMPARE(int(captions.size()), rows.size());
    QVector<Row> sorted = rows;
    // The editor held them out of order; files and reading put them in time order, so the
    // expectations are sorted the same way.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row &a, const Row &b) { return a.start < b.start; });
    for (int i = 0; i < sorted.size(); ++i) {
        const kxa::DObject &o = *captions[size_t(i)];
        // Frames must come back exactly. ASS holds hundredths: if frame 1 at 24 fps (about 41.7
        // ms) comes back as 40 ms, frameAt gives 0.96 frames and rounds it back to 1.
        QCOMPARE(o.user->startPts, sorted[i].start);
        QCOMPARE(o.user->duration, sorted[i].duration);
        QCOMPARE(QString::fromUtf8(o.get_data(kxa::Key::Content, kxa::Value(), false).bytes()),
                 sorted[i].text);
        QFont f;
        f.fromString(QString::fromUtf8(o.get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
        QCOMPARE(f.bold(), sorted[i].bold);
        QCOMPARE(f.italic(), sorted[i].italic);
        QCOMPARE(f.underline(), sorted[i].underline);
    }
}

void TestSubtitles::exportCannotBeMisread_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("text");
    // A row is exact where its format can hold the text as it is; otherwise the export writes a
    // near form and reports it.
    QTest::addColumn<bool>("exact"); // false: the format has no way, and the export says so
    struct Row
    {
        const char *name;
        QString text;
        const char *exactIn; // the formats that hold it exactly
    };
    // exactIn lists, separated by spaces, the formats that keep the row's text exactly; "line of
    // spaces" lists "vtt ass", so its SubRip row is not exact.
    const Row rows[] = {
        {"empty line", QStringLiteral("one\n\ntwo"), "ass"},
        {"two empty lines", QStringLiteral("one\n\n\ntwo\nthree"), "ass"},
        {"empty lines at the ends", QStringLiteral("\nmiddle\n"), ""},
        {"line of spaces", QStringLiteral("one\n   \ntwo"), "vtt ass"},
        {"timing line", QStringLiteral("00:00:05,000 --> 00:00:06,000"), "vtt ass"},
        {"number and timing lines", QStringLiteral("2\n00:00:05,000 --> 00:00:06,000\nreal"),
         "vtt ass"},
        {"WebVTT timing line", QStringLiteral("first\n00:05.000 --> 00:06.000 line:0"), "vtt ass"},
        {"lone number", QStringLiteral("2"), "srt vtt ass"},
        {"number as last line", QStringLiteral("text\n7"), "srt vtt ass"},
        {"arrow in a line", QStringLiteral("a --> b"), "srt vtt ass"},
        {"override block typed", QStringLiteral("{\\pos(0,0)}typed {\\an8}"), "vtt ass"},
        {"MicroDVD tag typed", QStringLiteral("{y:i}typed"), "vtt ass"},
        {"italic typed", QStringLiteral("<i>typed</i> <font color=red>x</font> <br>"), "vtt ass"},
        {"unknown tag typed", QStringLiteral("<x>c</x>"), "vtt ass"},
        {"comparisons", QStringLiteral("1 < 2 & 3 > 2, &amp; &lt;"), "srt vtt ass"},
        {"typed \\N", QStringLiteral("a\\Nb \\h c\\n"), ""},
        {"braces", QStringLiteral("{braces} \\{ \\}"), "vtt ass"},
        {"leading and trailing spaces", QStringLiteral("  indented\nend  "), "vtt ass"},
        {"line of spaces first", QStringLiteral("  \nsecond"), "vtt ass"},
        {"WebVTT words", QStringLiteral("NOTE\nSTYLE\nWEBVTT"), "srt vtt ass"},
        {"CJK", QStringLiteral("中文字幕\n第二行"), "srt vtt ass"},
    };
    // One row per format and text, 63 in all.
    for (const char *suffix : {"srt", "vtt", "ass"})
        for (const Row &row : rows)
            QTest::addRow("%s: %s", suffix, row.name) << QString::fromLatin1(suffix) << row.text
                                                      << QString::fromLatin1(row.exactIn)
                                                             .split(QLatin1Char(' '))
                                                             .contains(QLatin1String(suffix));
}

void TestSubtitles::exportCannotBeMisread()
{
    QFETCH(QString, suffix);
    QFETCH(QString, text);
    QFETCH(bool, exact);

    // The text between two plain cues: neither may be swallowed or split.
    std::vector<Cue> cues(3);
    // The tested text is the middle cue between two plain ones, so any line that reads as a cue
    // boundary shows up as a cue swallowed or split.
    const QString texts[] = {QStringLiteral("before"), text, QStringLiteral("after")};
    for (int i = 0; i < 3; ++i) {
        // Cue i runs from 1000 + 2000·i to 2500 + 2000·i ms, so the middle cue is 3000–4500 ms.
        cues[size_t(i)].startMs = 1000 + i * 2000;
        cues[size_t(i)].endMs = 2500 + i * 2000;
        cues[size_t(i)].text = texts[i];
    }
    const QString path = m_dir.filePath(
        QStringLiteral("misread-%1.%2")
            .arg(QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression("[^a-z]")))
            .arg(suffix));
    QString error;
    std::vector<subtitles::Skipped> altered;
    // The last argument collects the cues written in a near form; the one before it takes no
    // progress.
    QVERIFY2(subtitles::write(path, *subtitles::formatForPath(path), cues, QSize(1280, 720), &error,
                              nullptr, &altered),
             qPrintable(error));
    // Only the middle cue may need a near form, and the export says so exactly when it does.
    QCOMPARE(int(altered.size()), exact ? 0 : 1);
    if (!exact) {
        QCOMPARE(altered[0].line, 2);
        QVERIFY(!altered[0].reason.isEmpty());
    }

    std::vector<Cue> tool;
    QString messages;
    // The ffmpeg tool's view of the exported file, read back as ASS.
    QVERIFY2(ffmpegCues(path, &tool, &messages), qPrintable(messages));
    subtitles::ReadResult ours;
    QVERIFY2(subtitles::read(path, QString(), &ours, &error), qPrintable(error));
    QVERIFY(ours.skipped.empty());
    QVERIFY(ours.notes.empty());
    // Both readers see three cues, so nothing was split or merged.
    QCOMPARE(int(tool.size()), 3);
    QCOMPARE(int(ours.cues.size()), 3);
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(ours.cues[i].startMs, cues[i].startMs);
        QCOMPARE(ours.cues[i].endMs, cues[i].endMs);
        QCOMPARE(tool[i].startMs, cues[i].startMs);
        QCOMPARE(tool[i].endMs, cues[i].endMs);
        // Our reader and the tool agree on every cue's text, exact or not.
        QCOMPARE(ours.cues[i].text, tool[i].text);
        if (i != 1 || exact)
            QCOMPARE(ours.cues[i].text, cues[i].text);
        else // the near form keeps every visible character
            QCOMPARE(visible(ours.cues[i].text), visible(text));
    }
}

void TestSubtitles::exportKeepsOldFileOnFailure()
{
    // A directory of its own, since its permissions are changed below.
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("keep.srt"), "old contents");
    QVERIFY(!path.isEmpty());
    Cue cue;
    cue.startMs = 0;
    cue.endMs = 1000;
    cue.text = QStringLiteral("new");
    // A cancelled export and one into a folder that cannot take the new file.
    subtitles::Progress cancelled;
    // Cancelled before the write begins, so the export must give up without touching the file.
    cancelled.cancelled = true;
    QString error;
    QVERIFY(!subtitles::write(path, subtitles::Format::SubRip, {cue}, QSize(1280, 720), &error,
                              &cancelled));
    // The error names the file the export was meant to write.
    QVERIFY(error.contains(QLatin1String("keep.srt")));
    // Read and search but no write on the directory, so no new file can be made next to the old
    // one.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool refused =
        !subtitles::write(path, subtitles::Format::SubRip, {cue}, QSize(1280, 720), &error);
    // Write permission is put back before any check can end the slot, so the directory can still
    // be removed.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A write refusal is only expected for a user other than root.
    if (getuid() != 0) // root writes anyway
        QVERIFY(refused);
    else if (!refused)
        return;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Both failed exports left the old bytes exactly as they were.
    QCOMPARE(f.readAll(), QByteArray("old contents"));
}

void TestSubtitles::assRendersInsideTheBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<double>("rotation");

    // Positions are caption centres in canvas pixels; rotation is in degrees.
    QTest::newRow("centre") << "Caption" << 30 << false << QPointF(640, 600) << 0.0;
    QTest::newRow("two lines bold")
        << "Two lines\nof caption" << 24 << true << QPointF(300, 200) << 0.0;
    QTest::newRow("CJK") << "中文字幕" << 36 << false << QPointF(900, 400) << 0.0;
    QTest::newRow("rotated") << "Tilted caption" << 28 << false << QPointF(640, 360) << 30.0;
}

void TestSubtitles::assRendersInsideTheBox()
{
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    QFETCH(QPointF, position);
    QFETCH(double, rotation);

    const QSize canvas(1280, 720);
    kxa::DObject o(*templateCaption(m_prototypeObject->user));
    QFont font(QStringLiteral("DejaVu Sans"), pointSize);
    // The CJK row, found by one of its characters, gets a face that has CJK glyphs.
    if (text.contains(QChar(0x4e2d)))
        font.setFamily(QStringLiteral("WenQuanYi Micro Hei"));
    font.setBold(bold);
    o.properties.insert_data(kxa::Key::Font,
                             kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    o.properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()), true);
    o.position = position;
    o.rotation = rotation;
    // The box the editor gives an imported caption of this text.
    Cue asCue;
    asCue.endMs = 1000;
    asCue.text = text;
    asCue.bold = bold;
    // The fitted copy is given the row's font so that the box is measured in it.
    kxa::DObject fitted(o);
    fitted.properties.insert_data(
        kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    const auto made = subtitles::toCaptions({asCue}, fitted, 25, canvas, nullptr);
    QCOMPARE(int(made.size()), 1);
    o.rect = made[0]->rect;
    // 25 frames is one second at 25 fps, so the render at 500 ms falls inside the cue.
    o.user->duration = 25;

    const QString path = m_dir.filePath(QStringLiteral("render.ass"));
    QString error;
    QVERIFY2(
        subtitles::write(path, subtitles::Format::Ass, {subtitles::toCue(o, 25)}, canvas, &error),
        qPrintable(error));

    AssPlayer player(path, canvas);
    QVERIFY(player.isOpen());
    // One byte per pixel: 255 where libass puts ink, 0 elsewhere.
    QImage ink(canvas, QImage::Format_Alpha8);
    ink.fill(0);
    // Counts a pixel as ink where coverage is above 64 of 255 and the image is not fully
    // transparent; libass keeps the alpha in the colour's low byte, 0xff meaning invisible.
    for (const ASS_Image *img = player.render(500); img; img = img->next)
        for (int y = 0; y < img->h; ++y)
            for (int x = 0; x < img->w; ++x)
                if (img->bitmap[y * img->stride + x] > 64 && (img->color & 0xff) < 0xff)
                    ink.scanLine(img->dst_y + y)[img->dst_x + x] = 255;

    // Every inked pixel lies in the caption's box, turned as the caption is.
    QTransform toCaption;
    // The caption's transform is a move to its centre and then a turn; its inverse takes frame
    // points into the caption's own frame, where the box is centred on the origin.
    toCaption.translate(position.x(), position.y());
    toCaption.rotate(rotation);
    toCaption = toCaption.inverted();
    // The box centred on the origin, the caption's width and height.
    const QRectF box(-o.rect.width() / 2, -o.rect.height() / 2, o.rect.width(), o.rect.height());
    int inked = 0, outside = 0;
    QPointF sum;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (ink.scanLine(y)[x]) {
                ++inked;
                sum += QPointF(x + 0.5, y + 0.5);
                // Pixel centres, at +0.5, are tested, so an edge pixel counts by where its middle
                // lies.
                if (!box.contains(toCaption.map(QPointF(x + 0.5, y + 0.5))))
                    ++outside;
            }
    // With almost no ink, "nothing outside" would pass without testing anything.
    QVERIFY2(inked > 50, "libass drew nothing");
    QCOMPARE(outside, 0);
    // And the text sits in the middle of it, as on the canvas.
    const QPointF centre = sum / inked;
    const double lineHeight = QFontMetricsF(font).height();
    QVERIFY2(QLineF(centre, position).length() < lineHeight,
             qPrintable(QStringLiteral("ink centred at %1,%2").arg(centre.x()).arg(centre.y())));
}

void TestSubtitles::styleReachesThePlayer_data()
{
    using kxa::Value;
    namespace Key = kxa::Key;
    // QRgb is AARRGGBB, so these are opaque blue, green and red.
    const QRgb blue = 0xFF0000FFu, green = 0xFF00FF00u, red = 0xFFFF0000u;
    const StyleRow rows[] = {
        {"blue outline",
         {{Key::OutlineWidth, Value::integer(4)}, {Key::OutlineColor, Value::color(blue)}},
         1,
         4,
         0,
         blue,
         1,
         "\\q2",
         blue},
        {"box wins over outline",
         {{Key::OutlineWidth, Value::integer(3)},
          {Key::BoxColor, Value::color(0xC000FF00u)},
          {Key::BoxPadding, Value::integer(10)},
          {Key::TextAlign, Value::integer(1)}},
         3,
         10,
         0,
         0xC000FF00u,
         2,
         "\\q2",
         green},
        {"even shadow, wrapped, right",
         {{Key::ShadowOffsetX, Value::integer(3)},
          {Key::ShadowOffsetY, Value::integer(3)},
          {Key::ShadowColor, Value::color(red)},
          {Key::TextWrap, Value::boolean(true)},
          {Key::TextAlign, Value::integer(2)}},
         1,
         0,
         3,
         kxa::DefaultOutlineColor,
         3,
         "\\q1",
         red},
        {"uneven shadow, blurred",
         {{Key::ShadowOffsetX, Value::integer(4)},
          {Key::ShadowOffsetY, Value::integer(-2)},
          {Key::ShadowBlur, Value::integer(6)},
          {Key::ShadowColor, Value::color(red)}},
         1,
         0,
         0,
         kxa::DefaultOutlineColor,
         1,
         // The blur goes to a border nobody sees, not to the letters.
         "\\xshad4\\yshad-2\\blur2\\bord0.1\\3a&HFF&\\q2",
         red},
    };
    // Adds one row per StyleRow, read by QFETCH as the column named row.
    fixture::addRows(rows);
}

// The style maps to ASS as documented, and an exported file makes a player draw it: libass
// puts the style's colour on screen (ASS colours are blue-green-red with inverted alpha, an
// easy thing to get backwards) and aligns the lines as the canvas does.
void TestSubtitles::styleReachesThePlayer()
{
    QFETCH(StyleRow, row);
    const QSize canvas(1280, 720);
    kxa::DObject o(*templateCaption(m_prototypeObject->user));
    for (const auto &key : row.keys)
        o.properties.insert_data(key.first, key.second, true);
    // A short first line over a longer second line, so the alignment shows in where their ink
    // starts and ends.
    o.properties.insert_data(kxa::Key::Content, kxa::Value::text("HIH\nHIH HIH HIH"), true);
    o.position = QPointF(640, 360);
    o.rect = QRectF(0, 0, 600, 200);
    o.user->duration = 25;

    // The style mapping is checked field by field before anything is rendered.
    const subtitles::AssStyle ass = subtitles::AssStyle::fromObject(o);
    QVERIFY(ass.styled);
    QCOMPARE(ass.borderStyle, row.borderStyle);
    QCOMPARE(ass.outline, row.outline);
    QCOMPARE(ass.shadow, row.shadow);
    // Compared as ARGB, so an alpha turned the wrong way shows up here.
    QCOMPARE(ass.outlineColour.rgba(), row.outlineColour);
    QCOMPARE(ass.alignment, row.alignment);
    QCOMPARE(ass.overrides, QByteArray(row.overrides));

    const QString path = m_dir.filePath(QStringLiteral("styled.ass"));
    QString error;
    QVERIFY2(
        subtitles::write(path, subtitles::Format::Ass, {subtitles::toCue(o, 25)}, canvas, &error),
        qPrintable(error));
    AssPlayer player(path, canvas);
    QVERIFY(player.isOpen());
    bool seen = false;
    // The fill's ink, line by line: where each line starts and ends.
    QMap<int, QPair<int, int>> lines;
    for (const ASS_Image *img = player.render(500); img; img = img->next) {
        // libass packs a colour as RGBA with alpha in the low byte, so red is the top byte, then
        // green, then blue.
        const QRgb drawn = qRgb(int(img->color >> 24), int((img->color >> 16) & 0xff),
                                int((img->color >> 8) & 0xff));
        for (int y = 0; y < img->h; ++y)
            for (int x = 0; x < img->w; ++x) {
                // Only pixels over half coverage count, so faint edges do not blur colours or
                // edges.
                if (img->bitmap[y * img->stride + x] <= 128)
                    continue;
                // Any pixel in the row's colour, forced opaque, passes the colour check.
                seen |= drawn == (row.seen | 0xFF000000u);
                // The fill's colour is the template's, yellow here; only fill pixels are used to
                // find line edges.
                if (drawn == qRgb(0xFF, 0xFF, 0x00)) {
                    // Pixel rows are grouped in 20-pixel bands, one band per text line at this
                    // size, and the band keeps its leftmost and rightmost fill pixel.
                    auto &line = lines[(img->dst_y + y) / 20];
                    const int px = img->dst_x + x;
                    // A band still at (0, 0) has no ink yet, so its first pixel sets both ends.
                    line = line.first || line.second
                               ? qMakePair(qMin(line.first, px), qMax(line.second, px))
                               : qMakePair(px, px);
                }
            }
    }
    QVERIFY(seen);
    // Fewer than two lines would leave no alignment to compare.
    QVERIFY(lines.size() >= 2);
    // The short first line and the long second line share the edge they are aligned to.
    const QPair<int, int> first = lines.first(), last = lines.last();
    const int tolerance = 6;
    // Alignment 1 compares left edges, 3 right edges, and any other value compares centres; the
    // sum of both edges is twice the centre, so the tolerance doubles.
    if (row.alignment == 1)
        QVERIFY2(qAbs(first.first - last.first) <= tolerance, row.name);
    else if (row.alignment == 3)
        QVERIFY2(qAbs(first.second - last.second) <= tolerance, row.name);
    else
        QVERIFY2(qAbs((first.first + first.second) - (last.first + last.second)) <= 2 * tolerance,
                 row.name);
}

void TestSubtitles::overlapsGetTracks()
{
    // Three cues overlapping in a chain, then one after all of them.
    std::vector<Cue> cues(4);
    // Cue 0 (0–3 s) overlaps cue 1 (1–4 s), cue 1 overlaps cue 2 (3.5–5 s), but cue 0 has ended
    // before cue 2 starts; cue 3 (6–7 s) overlaps none.
    const qint64 spans[4][2] = {{0, 3000}, {1000, 4000}, {3500, 5000}, {6000, 7000}};
    for (int i = 0; i < 4; ++i) {
        cues[size_t(i)].startMs = spans[i][0];
        cues[size_t(i)].endMs = spans[i][1];
        cues[size_t(i)].text = QString::number(i);
    }
    const auto made = subtitles::toCaptions(cues, *templateCaption(m_prototypeObject->user), 25,
                                            QSize(1280, 720), nullptr);
    QCOMPARE(int(made.size()), 4);
    // A cue needs a track of its own only while an earlier one still shows: cue 1 gets leading 1,
    // while cue 2 goes back to 0 because cue 0 has ended by 3.5 s.
    QCOMPARE(made[0]->leading, 0u);
    QCOMPARE(made[1]->leading, 1u);
    QCOMPARE(made[2]->leading, 0u);
    QCOMPARE(made[3]->leading, 0u);
    // Lower third of the canvas, box around the text, the template's look; the second cue
    // shows with the first and stacks above it.
    QCOMPARE(made[1]->position.y() + made[1]->rect.height() / 2,
             made[0]->position.y() - made[0]->rect.height() / 2);
    for (const auto &o : made) {
        if (o != made[1])
            QCOMPARE(o->position, QPointF(640, 600));
        // Boxes grow around the text but never below the template's 480 x 120.
        QVERIFY(o->rect.width() >= 480 && o->rect.height() >= 120);
        QCOMPARE(o->name, QStringLiteral("Imported"));
        QCOMPARE(o->get_data(kxa::Key::Color, kxa::Value(), false).toRgba(), 0xFFFFFF00u);
    }
}

// An ASS script at 640 x 360 with the given styles and events.
QByteArray assScript(const QByteArray &styles, const QByteArray &events)
{
    // Scripts at 640 x 360, half the 1280 x 720 canvas, so any value converted onto the canvas
    // must double.
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n" +
           styles +
           "\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
           "Effect, Text\n" +
           events;
}

void TestSubtitles::styledFilesKeepTheirLook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Map of property key to expected value; integers may be off by one from rounding, colours
    // must match exactly.
    QTest::addColumn<QVariantMap>("properties"); // key: expected integer or colour
    QTest::addColumn<int>("column");             // 0 left, 1 centre, 2 right
    // The box edge the text hangs from: with column 1 and row 0, the middle of the bottom edge.
    QTest::addColumn<QPointF>("anchor"); // where the text hangs: its box's edge at this x, y
    QTest::addColumn<int>("row");        // 0 bottom, 1 middle, 2 top
    QTest::addColumn<QString>("note");   // part of a note on the cue; empty: none

    // Scaled to a 1280 x 720 canvas: twice the script's numbers.
    const QByteArray outlined = "Style: Default,DejaVu Sans,30,&H0000FFFF,&H000000FF,&H00FF0000,"
                                "&H80000000,0,0,0,0,100,100,0,0,1,2,3,2,20,20,15,1\n";
    QTest::newRow("style: outline, shadow, colours, margins")
        << "look.ass"
        << assScript(outlined, "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Styled\n")
        << "Styled"
        << QVariantMap{{kxa::Key::OutlineWidth, 4},
                       {kxa::Key::ShadowOffsetX, 6},
                       {kxa::Key::Color, QColor(255, 255, 0)},
                       {kxa::Key::OutlineColor, QColor(0, 0, 255)},
                       {kxa::Key::ShadowColor, QColor(0, 0, 0, 127)}}
        << 1 << QPointF(640, 720 - 30) << 0 << QString();
    const QByteArray boxed = "Style: Box,DejaVu Sans,30,&H00FFFFFF,&H000000FF,&H00202020,"
                             "&H00000000,0,0,0,0,100,100,0,0,3,4,0,2,10,10,10,1\n";
    // Border style 3 is a box; its outline 4 becomes box padding 8, and MarginV 10 puts the bottom
    // at 720 − 20 = 700.
    QTest::newRow("BorderStyle 3 is a box")
        << "box.ass" << assScript(boxed, "Dialogue: 0,0:00:01.00,0:00:02.00,Box,,0,0,0,,In a box\n")
        << "In a box"
        << QVariantMap{{kxa::Key::BoxColor, QColor(0x20, 0x20, 0x20)}, {kxa::Key::BoxPadding, 8}}
        << 1 << QPointF(640, 700) << 0 << QString();
    // \an7 with \pos(100,50) hangs the text's top left at (200, 100) on the canvas; the Comment
    // event, the brace comment and the \p1 drawing add no text.
    QTest::newRow("\\pos and \\an7, a comment and a drawing")
        << "pos.ass"
        << assScript(outlined, "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,not shown\n"
                               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"
                               "{\\an7\\pos(100,50)}{a translator's note}Placed"
                               "{\\p1}m 0 0 l 10 0 10 10{\\p0}\n")
        << "Placed" << QVariantMap{} << 0 << QPointF(200, 100) << 2 << QString();
    // \move cannot be a caption's motion: the text stands at the move's start, (10, 10) doubled,
    // and a note names \move; karaoke tags just go.
    QTest::newRow("what a caption cannot show is noted")
        << "move.ass"
        << assScript(outlined,
                     "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"
                     "{\\move(10,10,100,100)\\fad(200,200)}{\\k20}Ka{\\k30}ra{\\k25}oke\n")
        << "Karaoke" << QVariantMap{} << 1 << QPointF(20, 20) << 0 << "\\move";
    // {\an8} in SubRip places the cue top centre, 36 px down, which is 5 % of 720.
    QTest::newRow("SubRip {\\an8}")
        << "top.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n{\\an8}On top\n") << "On top"
        << QVariantMap{} << 1 << QPointF(640, 36) << 2 << QString();
    // SubRip has no colour for a whole cue: its colour stays a tag in the caption's text.
    QTest::newRow("SubRip <font color>")
        << "colour.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n<font color=\"#00ff00\">Green</font>\n")
        << "Green" << QVariantMap{{kxa::Key::Markup, 1}} << -1 << QPointF() << -1 << QString();
    // position:20% of 1280 is 256 and line:10% of 720 is 72; align:start gives the left column.
    QTest::newRow("WebVTT settings")
        << "settings.vtt"
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000 line:10% position:20% "
                      "align:start\nUp left\n")
        << "Up left" << QVariantMap{} << 0 << QPointF(256, 72) << 2 << QString();
}

void TestSubtitles::styledFilesKeepTheirLook()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QVariantMap, properties);
    QFETCH(int, column);
    QFETCH(QPointF, anchor);
    QFETCH(int, row);
    QFETCH(QString, note);
    const QString path = writeFile(m_dir, name, bytes);
    subtitles::ReadResult result;
    QString error;
    QVERIFY2(subtitles::read(path, QString(), &result, &error), qPrintable(error));
    QCOMPARE(int(result.cues.size()), 1);
    QCOMPARE(result.cues[0].text, text);
    QStringList notes;
    for (const subtitles::Skipped &n : result.notes)
        notes << n.reason;
    // An empty note is contained in any text, so this line alone checks only rows with a note; the
    // next line adds that rows without one get none.
    QCOMPARE(notes.join(' ').contains(note), true);
    QCOMPARE(notes.isEmpty(), note.isEmpty());
    const QSize canvas(1280, 720);
    const auto made = subtitles::toCaptions(result.cues, *templateCaption(m_prototypeObject->user),
                                            25, canvas, nullptr, 0.9);
    QCOMPARE(int(made.size()), 1);
    const kxa::DObject &o = *made[0];
    for (auto p = properties.cbegin(); p != properties.cend(); ++p) {
        // Each expected property must be present on the caption.
        const kxa::Value v = o.get_data(p.key().toUtf8().constData(), kxa::Value(), false);
        QVERIFY2(v.type() != kxa::Value::None, qPrintable(p.key()));
        if (p.value().type() == QVariant::Color)
            QCOMPARE(QColor::fromRgba(v.toRgba()), p.value().value<QColor>());
        else
            QVERIFY2(qAbs(v.toInt() - p.value().toInt()) <= 1, qPrintable(p.key()));
    }
    // Column −1 marks a row without placement checks.
    if (column < 0)
        return;
    QCOMPARE(o.get_data(kxa::Key::TextAlign, kxa::Value(), false).toInt(), qint64(column));
    // position is the box centre, so the top left is centre minus half the size.
    const QRectF box(o.position - QPointF(o.rect.width(), o.rect.height()) / 2, o.rect.size());
    const qreal margin = 4 + 1; // the text's own margin in its box, and rounding
    const qreal x = column == 0 ? box.left() : column == 2 ? box.right() : box.center().x();
    const qreal y = row == 0 ? box.bottom() : row == 2 ? box.top() : box.center().y();
    QVERIFY2(qAbs(x - anchor.x()) <= margin, qPrintable(QString::number(x)));
    QVERIFY2(qAbs(y - anchor.y()) <= margin, qPrintable(QString::number(y)));
}

// Where a player or our burn-in puts ink: alpha above half, one bit a pixel.
QVector<bool> inkOf(AssPlayer &player, long long ms, const QSize &frame)
{
    QVector<bool> ink(frame.width() * frame.height(), false);
    for (const ASS_Image *img = player.render(ms); img; img = img->next) {
        // Images whose low colour byte is 0xff are invisible and add no ink.
        if ((img->color & 0xff) == 0xff)
            continue; // fully transparent layer
        for (int y = 0; y < img->h; ++y)
            for (int x = 0; x < img->w; ++x) {
                const int px = img->dst_x + x, py = img->dst_y + y;
                // Pixels over half coverage count, and any outside the frame are dropped.
                if (img->bitmap[y * img->stride + x] > 128 && px >= 0 && py >= 0 &&
                    px < frame.width() && py < frame.height())
                    ink[py * frame.width() + px] = true;
            }
    }
    return ink;
}

// Ink grown by radius pixels each way: two renderers' glyphs differ by a pixel or two in
// advance and hinting, which thin letters without an outline would count as a miss.
QVector<bool> grown(const QVector<bool> &ink, const QSize &frame, int radius)
{
    // Grows in two passes, across and then down, which together cover a (2r + 1)-pixel square
    // around each ink pixel; radius 2 turns one pixel into a 5 x 5 block.
    QVector<bool> rows(ink.size(), false), out(ink.size(), false);
    const int w = frame.width(), h = frame.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink[y * w + x])
                for (int d = qMax(0, x - radius); d <= qMin(w - 1, x + radius); ++d)
                    rows[y * w + d] = true;
    // The second pass grows the row-grown ink downward and upward.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y * w + x])
                for (int d = qMax(0, y - radius); d <= qMin(h - 1, y + radius); ++d)
                    out[d * w + x] = true;
    return out;
}

// Intersection over union of two masks of equal size: 1 when they agree everywhere, 1 when both
// are empty, 0 when no pixel is shared.
double iou(const QVector<bool> &a, const QVector<bool> &b)
{
    int both = 0, either = 0;
    for (int i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / either : 1.0;
}

void TestSubtitles::styledImportOverlapsThePlayer_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QByteArray>("text");
    const QByteArray plain = "Style: Default,DejaVu Sans,36,&H00FFFFFF,&H000000FF,&H00000000,"
                             "&H00000000,0,0,0,0,100,100,0,0,1,0,0,2,20,20,30,1\n";
    QTest::newRow("bottom centre") << plain << QByteArray("Where the player puts it");
    // The replace changes the style's border style, outline and shadow fields; the box row sets
    // border style 3 with outline 4.
    QTest::newRow("outline and shadow")
        << QByteArray(plain).replace(",1,0,0,2,", ",1,3,2,2,") << QByteArray("Outlined words");
    QTest::newRow("box") << QByteArray(plain).replace(",1,0,0,2,", ",3,4,0,2,")
                         << QByteArray("In a box");
    QTest::newRow("top left by \\an7") << plain << QByteArray("{\\an7}Up in the corner");
    QTest::newRow("\\pos") << plain << QByteArray("{\\pos(400,300)}Somewhere else");
    // \fs with no value goes back to the style's size after the big word.
    QTest::newRow("one word larger by \\fs")
        << plain << QByteArray("Small {\\fs72}big{\\fs} words");
    QTest::newRow("one word in another face by \\fn")
        << plain << QByteArray("{\\fnDejaVu Serif\\fs54}Serif{\\r} and sans");
}

// An ASS file as a player shows it and as our burn-in shows its import: the same ink.
void TestSubtitles::styledImportOverlapsThePlayer()
{
    QFETCH(QByteArray, style);
    QFETCH(QByteArray, text);
    const QSize frame(1280, 720);
    // A 1–3 s event, so 2 s lies in its middle for every render below.
    QByteArray script =
        assScript(style, "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,," + text + "\n");
    // Play resolution equal to the frame, so player and canvas use the same pixels.
    script.replace("PlayResX: 640\nPlayResY: 360", "PlayResX: 1280\nPlayResY: 720");
    const QString path = writeFile(m_dir, QStringLiteral("fidelity.ass"), script);
    AssPlayer player(path, frame);
    QVERIFY(player.isOpen());
    const QVector<bool> theirs = inkOf(player, 2000, frame);

    // A new project with the frame's size as its canvas, imported into as a user would.
    Editor editor(loadedModule());
    editor.newProject();
    editor.setVideoFormat(frame, 0);
    subtitlefiles::ImportReport report;
    QString error;
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), -1, nullptr, &report, &error),
             qPrintable(error));
    QCOMPARE(report.added, 1);
    CaptionOverlay overlay(&editor);
    QPoint at;
    // Frame 50 is the same 2 s as the libass render when the project runs at 25 frames a second.
    const QImage burned = overlay.render(50, &at);
    QVERIFY(!burned.isNull());
    QVector<bool> ours(frame.width() * frame.height(), false);
    for (int y = 0; y < burned.height(); ++y)
        for (int x = 0; x < burned.width(); ++x) {
            // The burned image sits at its returned offset in the frame.
            const int px = at.x() + x, py = at.y() + y;
            if (qAlpha(burned.pixel(x, y)) > 128 && px >= 0 && py >= 0 && px < frame.width() &&
                py < frame.height())
                ours[py * frame.width() + px] = true;
        }
    // Both masks are grown by 2 pixels first, so small differences in glyph advance and hinting do
    // not count as misses.
    const double overlap = iou(grown(theirs, frame, 2), grown(ours, frame, 2));
    // Our export of it, played, shows what our canvas shows.
    const QString exported = m_dir.filePath(QStringLiteral("fidelity-out.ass"));
    // The export is played by libass and compared with the canvas, checking the way out as well as
    // the way in.
    QVERIFY2(subtitlefiles::exportFile(&editor, exported, nullptr, &error), qPrintable(error));
    AssPlayer again(exported, frame);
    QVERIFY(again.isOpen());
    const QVector<bool> replayed = inkOf(again, 2000, frame);
    const double back = iou(grown(replayed, frame, 2), grown(ours, frame, 2));
    // Both overlaps are computed before either is checked; the export must match the canvas more
    // closely than the import matches the player.
    QVERIFY2(back >= 0.9, qPrintable(QString::number(back)));
    QVERIFY2(overlap >= 0.8, qPrintable(QString::number(overlap)));
}

// A cue's look as runs of text, its whole-cue styles put on every run, so that the same look
// written either way compares equal.
std::vector<kxa::markup::Run> styledRuns(const QString &text, const QString &markup, int styles,
                                         const QColor &color = QColor())
{
    // Plain text becomes one run with no format; tagged text is parsed into runs.
    std::vector<kxa::markup::Run> runs =
        markup.isEmpty() ? std::vector<kxa::markup::Run>{{text, {}}} : kxa::markup::parse(markup);
    // The whole-cue flags are ORed into every run, so "<b>x</b>" with no flags and "x" flagged
    // bold give the same runs.
    for (kxa::markup::Run &run : runs) {
        run.format.bold |= bool(styles & 1);
        run.format.italic |= bool(styles & 2);
        run.format.underline |= bool(styles & 4);
        run.format.strikeOut |= bool(styles & 8);
        // A whole-cue colour fills only runs that have none.
        if (color.isValid() && !run.format.color.isValid())
            run.format.color = color;
    }
    return runs;
}

QString styledText(const QString &text, const QString &markup, int styles,
                   const QColor &color = QColor())
{
    return inlinetags::toMarkup(styledRuns(text, markup, styles, color));
}

QString styledText(const Cue &cue)
{
    // Packs the cue's flags in the same bit order as the test columns.
    return styledText(cue.text, cue.markup,
                      int(cue.bold) | int(cue.italic) << 1 | int(cue.underline) << 2 |
                          int(cue.strikeOut) << 3);
}

// What the ffmpeg tool reads of a file, each cue as text with tags.
bool ffmpegStyledTexts(const QString &path, QStringList *texts, QString *messages)
{
    const QString ass = path + QStringLiteral(".styled.ass");
    if (!ffmpeg({QStringLiteral("-i"), path, ass}, messages))
        return false;
    QFile f(ass);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("Dialogue: ")))
            continue;
        // section(',', 9) keeps everything from the tenth field on, commas in the text included.
        const asstext::Plain p =
            asstext::toPlain(line.mid(10).section(QLatin1Char(','), 9).trimmed());
        *texts << inlinetags::toMarkup(p.runs);
    }
    return true;
}

void TestSubtitles::inlineTags_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");   // as a person sees it
    QTest::addColumn<QString>("markup"); // the caption's text with tags; empty: plain
    // Whole-cue styles are lifted out of the tags, so "<i>All <b>of</b> it</i>" has markup "All
    // <b>of</b> it" and styles 2.
    QTest::addColumn<int>("styles");   // of the whole cue: bold 1, italic 2, underline 4, strike 8
    // For ASS rows, the style's colour as the caption's colour.
    QTest::addColumn<QColor>("color"); // of the whole cue; invalid: the template's

    // Each file has a plain second cue, checked to get no markup.
    auto srt = [](const QByteArray &text) {
        return "1\n00:00:01,000 --> 00:00:02,500\n" + text +
               "\n\n2\n00:00:03,000 --> "
               "00:00:04,000\nplain after\n";
    };
    auto vtt = [](const QByteArray &text) {
        return "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\n" + text +
               "\n\n00:00:03.000 --> 00:00:04.000\nplain after\n";
    };
    // Two styles: Default, and Strong, which is bold (−1) in another colour.
    const QByteArray style = "Style: Default,DejaVu Sans,30,&H00FFFFFF,&H000000FF,&H00000000,"
                             "&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,20,20,15,1\n"
                             "Style: Strong,DejaVu Sans,30,&H0000FFFF,&H000000FF,&H00000000,"
                             "&H00000000,-1,0,0,0,100,100,0,0,1,2,0,2,20,20,15,1\n";
    auto ass = [&](const QByteArray &styleName, const QByteArray &text) {
        return assScript(style, "Dialogue: 0,0:00:01.00,0:00:02.50," + styleName + ",,0,0,0,," +
                                    text +
                                    "\nDialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,"
                                    "plain after\n");
    };
    const QColor none;
    QTest::newRow("SubRip: one italic word")
        << "word.srt" << srt("One <i>italic</i> word") << "One italic word"
        << "One <i>italic</i> word" << 0 << none;
    QTest::newRow("SubRip: nested")
        << "nested.srt" << srt("<b>Bold <i>both</i></b> plain") << "Bold both plain"
        << "<b>Bold <i>both</i></b> plain" << 0 << none;
    QTest::newRow("SubRip: whole italic, one bold word")
        << "whole.srt" << srt("<i>All <b>of</b> it</i>") << "All of it"
        << "All <b>of</b> it" << 2 << none;
    // Tags covering the whole line leave no markup: bold and underline give 1 | 4 = 5.
    QTest::newRow("SubRip: whole line, tags in another order")
        << "order.srt" << srt("<u><b>under bold</b></u>") << "under bold" << QString() << 5 << none;
    QTest::newRow("SubRip: colours, underline, strike-out")
        << "colours.srt" << srt("<font color=\"#ff0000\">Red</font> and <u>under</u> <s>gone</s>")
        << "Red and under gone"
        << "<font color=\"#ff0000\">Red</font> and <u>under</u> <s>gone</s>" << 0 << none;
    QTest::newRow("SubRip: a colour over the whole line stays a tag")
        << "green.srt" << srt("<font color=\"#00ff00\">All green</font>") << "All green"
        << "<font color=\"#00ff00\">All green</font>" << 0 << none;
    QTest::newRow("SubRip: across two lines")
        << "lines.srt" << srt("<i>first\nsecond</i> plain") << "first\nsecond plain"
        << "<i>first\nsecond</i> plain" << 0 << none;
    // Entities become characters: &lt;e&gt; shows as "<e>".
    QTest::newRow("WebVTT: italic, bold, underline")
        << "tags.vtt" << vtt("a <i>b</i> <b>c</b> <u>d</u> &lt;e&gt;") << "a b c d <e>"
        << "a <i>b</i> <b>c</b> <u>d</u> <e>" << 0 << none;
    QTest::newRow("WebVTT: whole bold")
        << "bold.vtt" << vtt("<b>all bold</b>") << "all bold" << QString() << 1 << none;
    QTest::newRow("ASS: one italic word")
        << "word.ass" << ass("Default", "One {\\i1}italic{\\i0} word") << "One italic word"
        << "One <i>italic</i> word" << 0 << QColor(Qt::white);
    QTest::newRow("ASS: every override")
        << "all.ass"
        << ass("Default", "{\\b1}B{\\b0} {\\u1}U{\\u0} {\\s1}S{\\s0} {\\c&H0000FF&}R{\\c} "
                          "{\\1c&HFF0000&\\i1}BI{\\r}")
        << "B U S R BI"
        << "<b>B</b> <u>U</u> <s>S</s> <font color=\"#ff0000\">R</font> <font "
           "color=\"#0000ff\"><i>BI</i></font>"
        << 0 << QColor(Qt::white);
    // One colour over all of the text becomes the caption's colour rather than a tag.
    QTest::newRow("ASS: a colour over the whole line is the caption's")
        << "green.ass" << ass("Default", "{\\c&H00FF00&}All green") << "All green" << QString() << 0
        << QColor(0, 255, 0);
    // A bold style with one word turned off makes bold runs around a plain one, not a whole-cue
    // flag.
    QTest::newRow("ASS: bold style, one word not")
        << "strong.ass" << ass("Strong", "Bold {\\b0}thin{\\b1} again") << "Bold thin again"
        << "<b>Bold </b>thin<b> again</b>" << 0 << QColor(255, 255, 0);
    // Text that looks like a tag in ASS stays text, and the formatting it would have meant is
    // noted.
    QTest::newRow("ASS: text that reads as tags stays text")
        << "literal.ass" << ass("Default", "<i> typed {\\i1}italic") << "<i> typed italic"
        << QString() << 0 << QColor(Qt::white);
}

// Inline formatting comes in from each format as tags in the caption's text, goes back out in
// each format's own form, and reads back the same, by us and by the ffmpeg tool.
void TestSubtitles::inlineTags()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, markup);
    QFETCH(int, styles);
    QFETCH(QColor, color);

    const QString path = writeFile(m_dir, QStringLiteral("tags-") + name, bytes);
    subtitles::ReadResult read;
    QString error;
    QVERIFY2(subtitles::read(path, QString(), &read, &error), qPrintable(error));
    QVERIFY(read.skipped.empty());
    QCOMPARE(int(read.cues.size()), 2);
    const Cue &cue = read.cues[0];
    QCOMPARE(cue.text, text);
    QCOMPARE(cue.markup, markup);
    QCOMPARE(int(cue.bold) | int(cue.italic) << 1 | int(cue.underline) << 2 |
                 int(cue.strikeOut) << 3,
             styles);
    // Files without colours leave the look's colour unset; ASS rows expect the style's.
    if (color.isValid())
        QCOMPARE(cue.look->primary.rgb(), color.rgb());
    else
        QVERIFY(!cue.look->hasColour);
    // Text that reads as tags keeps its characters; the formatting lost is said.
    const bool literal = text.contains(QLatin1Char('<')) && inlinetags::holdsTags(text);
    QCOMPARE(read.notes.size(), size_t(literal ? 1 : 0));
    QCOMPARE(read.cues[1].markup, QString());

    const int fps = 25;
    const auto tmpl = templateCaption(m_prototypeObject->user);
    // The template allows tags, so tagged cues keep them in the caption's text.
    tmpl->properties.insert_data(kxa::Key::Markup, kxa::Value::boolean(true), true);
    const auto captions =
        subtitles::toCaptions(read.cues, *tmpl, fps, QSize(1280, 720), nullptr, 0.9);
    QCOMPARE(int(captions.size()), 2);
    for (size_t i = 0; i < 2; ++i) {
        const kxa::DObject &o = *captions[i];
        const QString tagged = i == 0 ? markup : QString();
        // A tagged caption stores its markup as content; a plain one stores the plain text.
        QCOMPARE(QString::fromUtf8(o.get_data(kxa::Key::Content, kxa::Value(), false).bytes()),
                 tagged.isEmpty() ? read.cues[i].text : tagged);
        // Plain captions carry no markup property at all, as before it existed.
        QCOMPARE(o.get_data(kxa::Key::Markup, kxa::Value(), false).type() != kxa::Value::None,
                 !tagged.isEmpty());
        // Whatever the stored form, the text drawn is the cue's plain text.
        QCOMPARE(inlinetags::shownText(o), read.cues[i].text);
    }
    std::vector<Cue> cues;
    for (const auto &o : captions)
        cues.push_back(subtitles::toCue(*o, fps));
    // Back from the caption, the cue has the same markup and text it came in with.
    QCOMPARE(cues[0].markup, markup);
    QCOMPARE(cues[0].text, text);

    // The look to expect in every export: the cue's text with its whole-cue styles folded into
    // tags.
    const QString wanted = styledText(cue);
    for (const char *suffix : {"srt", "vtt", "ass"}) {
        const QString out = m_dir.filePath(QStringLiteral("tags-out-%1.%2").arg(name, suffix));
        std::vector<subtitles::Skipped> altered;
        QVERIFY2(subtitles::write(out, *subtitles::formatForPath(out), cues, QSize(1280, 720),
                                  &error, nullptr, &altered),
                 qPrintable(error));
        // WebVTT has no strike-out and no colour, so its expectation drops both.
        const bool webVtt = QByteArray(suffix) == "vtt";
        // WebVTT keeps no strike-out and no colour, and the export says so.
        QString expected = wanted;
        if (webVtt) {
            std::vector<kxa::markup::Run> runs = styledRuns(cue.text, cue.markup, styles);
            for (kxa::markup::Run &run : runs)
                run.format.strikeOut = false, run.format.color = QColor();
            expected = inlinetags::toMarkup(runs);
        }
        bool saidLost = false;
        for (const subtitles::Skipped &a : altered)
            saidLost |= a.reason.contains(QLatin1String("WebVTT"));
        // The export reports a loss, naming WebVTT, exactly when the expectation had to change.
        QCOMPARE(saidLost, expected != wanted);

        subtitles::ReadResult back;
        QVERIFY2(subtitles::read(out, QString(), &back, &error), qPrintable(error));
        QCOMPARE(int(back.cues.size()), 2);
        // Invisible word joiners keep typed tags from reading as tags.
        QCOMPARE(visible(back.cues[0].text), visible(text));
        QCOMPARE(back.cues[1].markup, QString());
        // ASS is compared with colour, since a whole-text colour may come back as the look's
        // primary colour instead of a tag; the tool checks below are skipped for ASS.
        if (QByteArray(suffix) == "ass") {
            // A colour over the whole text may come back as the caption's own.
            const Cue &b = back.cues[0];
            const int flags =
                int(b.bold) | int(b.italic) << 1 | int(b.underline) << 2 | int(b.strikeOut) << 3;
            QCOMPARE(styledText(b.text, b.markup, flags, b.look->primary),
                     styledText(cues[0].text, cues[0].markup, styles, cues[0].canvas->color));
            continue;
        }
        // visible() drops the word joiners an export may add to keep typed tags as text.
        QCOMPARE(visible(styledText(back.cues[0])), visible(expected));
        // The ffmpeg tool sees the styled text our reader sees.
        QStringList tool;
        QString messages;
        QVERIFY2(ffmpegStyledTexts(out, &tool, &messages), qPrintable(messages));
        QCOMPARE(tool.size(), 2);
        QCOMPARE(visible(tool[0]), visible(expected));
        // And the same as it sees in the original file, where that is of the same format.
        if (!name.endsWith(QLatin1String(suffix)))
            continue;
        QStringList original;
        QVERIFY2(ffmpegStyledTexts(path, &original, &messages), qPrintable(messages));
        QCOMPARE(tool, original);
    }
}

void TestSubtitles::fontTags_data()
{
    // The first cue's markup, written by SubRip and read back unchanged.
    QTest::addColumn<QString>("markup"); // the first cue's, as SubRip writes it and reads it back
    // What the ASS export writes for it: '#' stands for the run's size in the caption's pixels,
    // '%' for the caption's colour that a closing font tag goes back to.
    QTest::addColumn<QString>("ass");
    QTest::newRow("face") << "<font face=\"DejaVu Serif\">Serif</font> word"
                          << "{\\fnDejaVu Serif}Serif{\\fn} word";
    QTest::newRow("size") << "a <font size=\"24\">big</font> b"
                          << "a {\\fs#}big{\\fs} b";
    QTest::newRow("colour, face and size")
        << "<font color=\"#ff0000\" face=\"DejaVu Sans Mono\" size=\"30\">x</font> <i>y</i>"
        << "{\\c&H0000FF&\\fnDejaVu Sans Mono\\fs#}x{\\c&H%&\\fn\\fs} {\\i1}y{\\i0}";
}

// SubRip's <font face size> come in as the caption's tags, go out again as they came, as
// \fn and \fs in ASS, and WebVTT says it has no place for them.
void TestSubtitles::fontTags()
{
    QFETCH(QString, markup);
    QFETCH(QString, ass);
    // The text a viewer sees, tags removed.
    const QString text = kxa::markup::visibleText(markup);
    const QString path =
        writeFile(m_dir, QStringLiteral("fonts-%1.srt").arg(QTest::currentDataTag()),
                  "1\n00:00:01,000 --> 00:00:02,500\n" + markup.toUtf8() +
                      "\n\n2\n00:00:03,000 --> 00:00:04,000\nplain after\n");
    subtitles::ReadResult read;
    QString error;
    QVERIFY2(subtitles::read(path, QString(), &read, &error), qPrintable(error));
    QCOMPARE(int(read.cues.size()), 2);
    QCOMPARE(read.cues[0].markup, markup);
    QCOMPARE(read.cues[0].text, text);
    // SubRip font tags become tags, not a whole-cue look.
    QVERIFY(!read.cues[0].look->styled);

    const int fps = 25;
    const auto tmpl = templateCaption(m_prototypeObject->user);
    const auto captions =
        subtitles::toCaptions(read.cues, *tmpl, fps, QSize(1280, 720), nullptr, 0.9);
    QCOMPARE(int(captions.size()), 2);
    QCOMPARE(
        QString::fromUtf8(captions[0]->get_data(kxa::Key::Content, kxa::Value(), false).bytes()),
        markup);
    std::vector<Cue> cues;
    for (const auto &o : captions)
        cues.push_back(subtitles::toCue(*o, fps));
    QCOMPARE(cues[0].markup, markup);

    // SubRip: the same tags, read so by us and by the ffmpeg tool.
    const QString srt =
        m_dir.filePath(QStringLiteral("fonts-out-%1.srt").arg(QTest::currentDataTag()));
    QVERIFY2(subtitles::write(srt, subtitles::Format::SubRip, cues, QSize(1280, 720), &error),
             qPrintable(error));
    subtitles::ReadResult back;
    QVERIFY2(subtitles::read(srt, QString(), &back, &error), qPrintable(error));
    QCOMPARE(back.cues[0].markup, markup);
    QStringList tool;
    QString messages;
    QVERIFY2(ffmpegStyledTexts(srt, &tool, &messages), qPrintable(messages));
    // The tool reads our SubRip's first cue as exactly the markup that went in.
    QCOMPARE(tool.value(0), markup);

    // WebVTT: no faces, sizes or colours; the export says so.
    const QString vtt =
        m_dir.filePath(QStringLiteral("fonts-out-%1.vtt").arg(QTest::currentDataTag()));
    std::vector<subtitles::Skipped> altered;
    QVERIFY2(subtitles::write(vtt, subtitles::Format::WebVtt, cues, QSize(1280, 720), &error,
                              nullptr, &altered),
             qPrintable(error));
    // One report for the one cue with font tags; the plain second cue gives none.
    QCOMPARE(int(altered.size()), 1);
    QVERIFY2(altered[0].reason.contains(QLatin1String("no font faces or sizes")),
             qPrintable(altered[0].reason));
    QVERIFY2(subtitles::read(vtt, QString(), &back, &error), qPrintable(error));
    QCOMPARE(back.cues[0].text, text);
    QVERIFY(!back.cues[0].markup.contains(QLatin1String("font")));

    // ASS: \fn and \fs, the size in the caption's pixels as the style's is.
    const QString assPath =
        m_dir.filePath(QStringLiteral("fonts-out-%1.ass").arg(QTest::currentDataTag()));
    QVERIFY2(subtitles::write(assPath, subtitles::Format::Ass, cues, QSize(1280, 720), &error),
             qPrintable(error));
    QFile f(assPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    const QRegularExpression size(QStringLiteral("size=\"([0-9.]+)\""));
    // The size attribute in points, or 0 when the row has none; then the ASS row has no '#' to
    // replace.
    const double points =
        size.match(markup).hasMatch() ? size.match(markup).captured(1).toDouble() : 0;
    QString expected = ass;
    // Points become caption pixels by the font's height per point and are written to two decimals
    // with trailing zeros and any bare point removed: "36.50" becomes "36.5", "48.00" becomes
    // "48".
    expected.replace(QLatin1Char('#'), QString::number(points * cues[0].canvas->fontHeight /
                                                           cues[0].canvas->font.pointSizeF(),
                                                       'f', 2)
                                           .remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
    // '%' becomes the caption colour's ASS form from its fifth character on.
    expected.replace(QLatin1Char('%'),
                     QString::fromLatin1(subtitles::assColour(cues[0].canvas->color).mid(4)));
    // The expected text must appear right after a closing brace and end its line.
    QVERIFY2(script.contains(QLatin1Char('}') + expected + QLatin1Char('\n')), qPrintable(script));
}

void TestSubtitles::assFontRuns_data()
{
    // The text of a Default event, in a 30-unit style.
    QTest::addColumn<QByteArray>("event"); // the text of a Default event, a 30-unit style
    QTest::addColumn<QString>("text");
    // The caption's tags; "#N" stands for the points that make the caption's font N script units
    // tall: twice N pixels on a canvas twice the script's height. Empty: no tags.
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("family"); // of the whole cue
    // size is in script units, where the script is 360 units tall.
    QTest::addColumn<double>("size");    // of the whole cue, in script units

    const QString serif = QStringLiteral("DejaVu Serif");
    QTest::newRow("\\fs over a word")
        << QByteArray("Small {\\fs45}big{\\fs} small") << "Small big small"
        << "Small <font size=\"#45\">big</font> small"
        << "DejaVu Sans" << 30.0;
    QTest::newRow("\\fs0 goes back to the style's")
        << QByteArray("{\\fs45}big{\\fs0} small") << "big small"
        << "<font size=\"#45\">big</font> small"
        << "DejaVu Sans" << 30.0;
    QTest::newRow("\\fn over a word")
        << QByteArray("{\\fnDejaVu Serif}Serif{\\fn} sans") << "Serif sans"
        << "<font face=\"DejaVu Serif\">Serif</font> sans"
        << "DejaVu Sans" << 30.0;
    QTest::newRow("\\fn and \\fs together, ended by \\r")
        << QByteArray("a {\\fnDejaVu Serif\\fs20\\i1}b{\\r} c") << "a b c"
        << "a <font face=\"DejaVu Serif\" size=\"#20\"><i>b</i></font> c"
        << "DejaVu Sans" << 30.0;
    QTest::newRow("\\fs inside \\fn")
        << QByteArray("{\\fnDejaVu Serif}x {\\fs40}y{\\fs} z{\\fn} w") << "x y z w"
        << "<font face=\"DejaVu Serif\">x </font><font face=\"DejaVu Serif\" size=\"#40\">y</font>"
           "<font face=\"DejaVu Serif\"> z</font> w"
        << "DejaVu Sans" << 30.0;
    // \fs45 over all of the text is the cue's size rather than a run.
    QTest::newRow("\\fs over the whole cue is its size")
        << QByteArray("{\\fs45}All {\\fs45}big") << "All big" << QString() << "DejaVu Sans" << 45.0;
    QTest::newRow("\\fn over the whole cue is its font")
        << QByteArray("{\\fnDejaVu Serif}All serif") << "All serif" << QString() << serif << 30.0;
    QTest::newRow("the whole cue's font, one word larger")
        << QByteArray("{\\fnDejaVu Serif}A {\\fs45}large{\\fs} word") << "A large word"
        << "A <font size=\"#45\">large</font> word" << serif << 30.0;
    // \fs30 and the DejaVu Sans face only repeat the style, so no run and no tags come of them.
    QTest::newRow("the style's own size and face are none of a run's")
        << QByteArray("a {\\fs30\\fnDejaVu Sans}b") << "a b" << QString() << "DejaVu Sans" << 30.0;
}

// An ASS script's \fn and \fs over part of a cue become runs in the caption's tags, their sizes
// scaled to the canvas as the cue's own; over all of it they are the cue's look. Exported, they
// are \fn and \fs again, and read back the same.
void TestSubtitles::assFontRuns()
{
    QFETCH(QByteArray, event);
    QFETCH(QString, text);
    QFETCH(QString, markup);
    QFETCH(QString, family);
    QFETCH(double, size);

    const QByteArray style = "Style: Default,DejaVu Sans,30,&H00FFFFFF,&H000000FF,&H00000000,"
                             "&H00000000,0,0,0,0,100,100,0,0,1,2,0,2,20,20,15,1\n";
    const QString path = writeFile(
        m_dir, QStringLiteral("fontruns-%1.ass").arg(QTest::currentDataTag()).remove(' '),
        assScript(style, "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,," + event +
                             "\nDialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,plain after\n"));
    subtitles::ReadResult read;
    QString error;
    QVERIFY2(subtitles::read(path, QString(), &read, &error), qPrintable(error));
    QCOMPARE(int(read.cues.size()), 2);
    QCOMPARE(read.cues[0].text, text);
    QCOMPARE(read.cues[0].look->family, family);
    // The look's size is a fraction of the script height: 30 units is 30/360.
    QVERIFY2(qAbs(read.cues[0].look->size * 360 - size) < 1e-6,
             qPrintable(QString::number(read.cues[0].look->size * 360)));

    const int fps = 25;
    const QSize canvas(1280, 720);
    const auto tmpl = templateCaption(m_prototypeObject->user);
    const auto captions = subtitles::toCaptions(read.cues, *tmpl, fps, canvas, nullptr, 0.9);
    QCOMPARE(int(captions.size()), 2);
    const kxa::DObject &o = *captions[0];
    QFont font;
    font.fromString(QString::fromUtf8(o.get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
    QCOMPARE(font.family(), family);
    // ASS sizes letters by their full height, ascent and descent.
    auto pointsFor = [&font](double pixels) {
        QFont large = font;
        large.setPointSizeF(400);
        const QFontMetricsF fm(large);
        return 400 * pixels / (fm.ascent() + fm.descent());
    };
    // The cue's size in script units doubles in pixels on a canvas twice as tall.
    QVERIFY2(qAbs(font.pointSizeF() - pointsFor(size * 2)) < 0.01,
             qPrintable(QString::number(font.pointSizeF())));
    QString expected = markup;
    const QRegularExpression unit(QStringLiteral("#([0-9]+)"));
    // Each "#N" becomes the points for 2N pixels; matching again after each replacement handles
    // several placeholders as the text shifts.
    for (QRegularExpressionMatch m = unit.match(expected); m.hasMatch(); m = unit.match(expected))
        expected.replace(m.capturedStart(), m.capturedLength(),
                         QString::number(pointsFor(m.captured(1).toDouble() * 2), 'g', 6));
    const QString content =
        QString::fromUtf8(o.get_data(kxa::Key::Content, kxa::Value(), false).bytes());
    QCOMPARE(content, expected.isEmpty() ? text : expected);
    // Markup is on only where tags remain; its absence reads as false.
    QCOMPARE(o.get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool(),
             !expected.isEmpty());
    // The box holds the runs as they are drawn, larger letters included.
    const drawnlines::Layout laidOut = drawnlines::ofCaption(o);
    QVERIFY2(!laidOut.overflows, qPrintable(QStringLiteral("%1x%2 %3x%4 %5 %6")
                                                .arg(o.rect.width())
                                                .arg(o.rect.height())
                                                .arg(laidOut.width)
                                                .arg(laidOut.height)
                                                .arg(laidOut.lines.join('|'))
                                                .arg(font.toString())));

    // Out as ASS and in again: the same runs, faces and sizes.
    std::vector<Cue> cues;
    for (const auto &c : captions)
        cues.push_back(subtitles::toCue(*c, fps));
    const QString out =
        m_dir.filePath(QStringLiteral("fontruns-out-%1.ass").arg(QTest::currentDataTag()))
            .remove(' ');
    QVERIFY2(subtitles::write(out, subtitles::Format::Ass, cues, canvas, &error),
             qPrintable(error));
    subtitles::ReadResult back;
    QVERIFY2(subtitles::read(out, QString(), &back, &error), qPrintable(error));
    QCOMPARE(int(back.cues.size()), 2);
    // Read back and turned into captions again, the font and runs must match what the first import
    // made.
    const auto again = subtitles::toCaptions(back.cues, *tmpl, fps, canvas, nullptr, 0.9);
    QCOMPARE(int(again.size()), 2);
    QFont backFont;
    backFont.fromString(
        QString::fromUtf8(again[0]->get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
    QCOMPARE(backFont.family(), font.family());
    QVERIFY2(qAbs(backFont.pointSizeF() - font.pointSizeF()) < 0.05,
             qPrintable(QString::number(backFont.pointSizeF())));
    const std::vector<kxa::markup::Run> before = kxa::markup::parse(content);
    const std::vector<kxa::markup::Run> after = kxa::markup::parse(
        QString::fromUtf8(again[0]->get_data(kxa::Key::Content, kxa::Value(), false).bytes()));
    QCOMPARE(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].text, before[i].text);
        QCOMPARE(after[i].format.face, before[i].format.face);
        QCOMPARE(after[i].format.italic, before[i].format.italic);
        // Sizes match within 0.05 points, allowing for the rounding of written sizes.
        QVERIFY2(qAbs(after[i].format.size - before[i].format.size) < 0.05,
                 qPrintable(QString::number(after[i].format.size)));
    }

    // The ffmpeg tool reads the same faces and sizes in our export as in the original, where they
    // cover part of the cue (one over all of it goes into our style).
    if (markup.isEmpty())
        return;
    QStringList theirs, ours;
    QString messages;
    QVERIFY2(ffmpegStyledTexts(path, &theirs, &messages), qPrintable(messages));
    QVERIFY2(ffmpegStyledTexts(out, &ours, &messages), qPrintable(messages));
    QCOMPARE(ours.size(), theirs.size());
    const std::vector<kxa::markup::Run> original = kxa::markup::parse(theirs.value(0));
    const std::vector<kxa::markup::Run> exported = kxa::markup::parse(ours.value(0));
    QCOMPARE(exported.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) {
        QCOMPARE(exported[i].text, original[i].text);
        // A face over the whole cue is our style's.
        QCOMPARE(exported[i].format.face,
                 original[i].format.face == family ? QString() : original[i].format.face);
        // The script's units: 360 lines against our export's 720.
        QVERIFY2(qAbs(exported[i].format.size - 2 * original[i].format.size) < 0.02,
                 qPrintable(theirs.value(0) + QLatin1String(" / ") + ours.value(0)));
    }
}

// An ASS export names one style per look the captions have, and each event says only what its
// style does not.
void TestSubtitles::assStylesPerLook()
{
    const int fps = 25;
    const auto tmpl = templateCaption(m_prototypeObject->user);
    struct Row
    {
        const char *name;
        QRgb color;
        bool bold;
        bool boxed;
    };
    // Two identical looks share a style; the same name with another colour gets "subtitle 2"; the
    // comma in "in a box, ok" goes, since commas divide a Style line's fields; an empty name
    // becomes Default.
    const Row rows[] = {
        {"subtitle", 0xFFFFFFFFu, false, false},    {"subtitle", 0xFFFFFFFFu, false, false},
        {"Title", 0xFFFFFF00u, true, false},        {"subtitle", 0xFF00FF00u, false, false},
        {"in a box, ok", 0xFFFFFFFFu, false, true}, {"", 0xFF0000FFu, false, false},
    };
    std::vector<Cue> cues;
    int i = 0;
    for (const Row &r : rows) {
        kxa::DObject o(*tmpl);
        o.name = QString::fromUtf8(r.name);
        QFont f;
        f.fromString(QString::fromUtf8(o.get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
        f.setBold(r.bold);
        o.properties.insert_data(kxa::Key::Font,
                                 kxa::Value::text(f.toString().toUtf8(), kxa::Value::Font), true);
        o.properties.insert_data(kxa::Key::Color, kxa::Value::color(r.color), true);
        if (r.boxed)
            o.properties.insert_data(kxa::Key::BoxColor, kxa::Value::color(0xFF202020u), true);
        o.properties.insert_data(
            kxa::Key::Content, kxa::Value::text(QByteArray("Cue ") + QByteArray::number(i)), true);
        // Captions 40 px apart and one second apart, so each event needs its own position.
        o.position = QPointF(640, 600 - 40 * i);
        o.user->startPts = fps * (1 + i);
        o.user->duration = fps;
        cues.push_back(subtitles::toCue(o, fps));
        ++i;
    }
    const QString path = m_dir.filePath(QStringLiteral("looks.ass"));
    QString error;
    QVERIFY2(subtitles::write(path, subtitles::Format::Ass, cues, QSize(1280, 720), &error),
             qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(!bytes.contains('\r'));
    // Scaled borders and kerning are asked for in the script header.
    QVERIFY(bytes.contains("\nScaledBorderAndShadow: yes\n"));
    QVERIFY(bytes.contains("\nKerning: yes\n"));
    QStringList styles, used;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.startsWith("Style: ")) {
            styles << QString::fromUtf8(line.mid(7)).section(QLatin1Char(','), 0, 0);
        } else if (line.startsWith("Dialogue: ")) {
            const QString text = QString::fromUtf8(line.mid(10)).section(QLatin1Char(','), 9);
            used << QString::fromUtf8(line.mid(10)).section(QLatin1Char(','), 3, 3);
            // Only the place is the event's own; the look is its style's.
            QVERIFY2(
                QRegularExpression(QStringLiteral("^\\{\\\\pos\\([0-9.]+,[0-9.]+\\)\\}Cue \\d$"))
                    .match(text)
                    .hasMatch(),
                qPrintable(text));
        }
    }
    // One style per look in first-use order, and each event names its look's style.
    QCOMPARE(styles, (QStringList{"subtitle", "Title", "subtitle 2", "in a box ok", "Default"}));
    QCOMPARE(used, (QStringList{"subtitle", "subtitle", "Title", "subtitle 2", "in a box ok",
                                "Default"}));

    // Read back, each cue has its look again.
    subtitles::ReadResult back;
    QVERIFY2(subtitles::read(path, QString(), &back, &error), qPrintable(error));
    QCOMPARE(back.cues.size(), cues.size());
    for (size_t k = 0; k < cues.size(); ++k) {
        // Read back, each cue has its colour, boldness and box again.
        QCOMPARE(back.cues[k].look->primary.rgba(), cues[k].canvas->color.rgba());
        QCOMPARE(back.cues[k].bold, cues[k].bold);
        QCOMPARE(back.cues[k].look->box, rows[k].boxed);
    }
}

// ASS and SSA scripts are read by their Format lines, as players read them, and agree with the
// ffmpeg tool wherever its reader follows those lines too.
void TestSubtitles::assEventsAsPlayersRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ExpectedList>("expected");
    // true where the ffmpeg tool reads the same times and texts as our reader.
    QTest::addColumn<bool>("asTool"); // the ffmpeg tool reads the same

    // Commas in text, a Comment line, out-of-order events, a named actor, a layer of 1 with
    // zero-padded margins, and an effect field.
    const QByteArray ass =
        assScript("Style: Default,DejaVu Sans,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,"
                  "0,0,0,100,100,0,0,1,2,0,2,20,20,15,1\n"
                  "Style: Slanted,DejaVu Sans,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,"
                  "-1,0,0,100,100,0,0,1,2,0,2,20,20,15,1\n",
                  "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Later, with, commas\n"
                  "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a comment\n"
                  "Dialogue: 0,0:00:01.00,0:00:02.50,Slanted,Anna,0,0,0,,First: Anna's\n"
                  "Dialogue: 1,0:00:01.00,0:00:02.50,Default,,0010,0010,0010,Banner;,{\\b1}"
                  "Also first{\\b0}, at once\n");
    // Cues come out in time order, those that start together in file order: Anna's line, then the
    // layer-1 line, then the 3 s line.
    QTest::newRow("ASS: commas, comments, order")
        << ass
        << ExpectedList{{1000, 2500, QStringLiteral("First: Anna's"), false, true},
                        {1000, 2500, QStringLiteral("Also first, at once")},
                        {3000, 4000, QStringLiteral("Later, with, commas")}}
        << true;
    // SSA v4 with CRLF line endings: "Marked=" before the first field, numeric colours, and a
    // "*Default" style name that must resolve to Default, bold by its −1.
    const QByteArray ssa =
        "[Script Info]\r\nScriptType: v4.00\r\nPlayResY: 288\r\n\r\n[V4 Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, "
        "BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
        "MarginV, AlphaLevel, Encoding\r\n"
        "Style: Default,Arial,20,16777215,65535,65535,0,-1,0,1,2,0,2,10,10,10,0,0\r\n\r\n"
        "[Events]\r\n"
        "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,SSA, bold by its "
        "style\r\n"
        "Dialogue: Marked=1,0:00:02.00,0:00:03.00,*Default,,0000,0000,0000,,{\\i1}marked{\\i0} "
        "line\r\n";
    QTest::newRow("SSA v4") << ssa
                            << ExpectedList{{1000, 2000, QStringLiteral("SSA, bold by its style"),
                                             true},
                                            {2000, 3000, QStringLiteral("marked line"), true}}
                            << true;
    // With no Format line the events are read in the usual column order.
    QByteArray noFormat = ass;
    noFormat.replace("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                     "Effect, Text\n",
                     "");
    QTest::newRow("ASS without an events Format line")
        << noFormat
        << ExpectedList{{1000, 2500, QStringLiteral("First: Anna's"), false, true},
                        {1000, 2500, QStringLiteral("Also first, at once")},
                        {3000, 4000, QStringLiteral("Later, with, commas")}}
        << true;
    // Start and End come first and Layer fourth; each event's fields are reordered to match.
    QByteArray reordered = ass;
    reordered.replace("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                      "Effect, Text\n",
                      "Format: Start, End, Style, Layer, Name, MarginL, MarginR, MarginV, "
                      "Effect, Text\n");
    reordered.replace("Dialogue: 0,0:00:03.00,0:00:04.00,Default,",
                      "Dialogue: 0:00:03.00,0:00:04.00,Default,0,");
    reordered.replace("Comment: 0,0:00:01.00,0:00:02.00,Default,",
                      "Comment: 0:00:01.00,0:00:02.00,Default,0,");
    reordered.replace("Dialogue: 0,0:00:01.00,0:00:02.50,Slanted,",
                      "Dialogue: 0:00:01.00,0:00:02.50,Slanted,0,");
    reordered.replace("Dialogue: 1,0:00:01.00,0:00:02.50,Default,",
                      "Dialogue: 0:00:01.00,0:00:02.50,Default,1,");
    // FFmpeg's reader takes the columns in their usual order whatever the Format line says.
    QTest::newRow("ASS with its columns in another order")
        << reordered
        << ExpectedList{{1000, 2500, QStringLiteral("First: Anna's"), false, true},
                        {1000, 2500, QStringLiteral("Also first, at once")},
                        {3000, 4000, QStringLiteral("Later, with, commas")}}
        << false;
}

void TestSubtitles::assEventsAsPlayersRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ExpectedList, expected);
    QFETCH(bool, asTool);

    // Letters only from the data tag, so the file name holds no spaces or punctuation.
    const QString path = writeFile(m_dir,
                                   QStringLiteral("events-%1.ass")
                                       .arg(QString::fromLatin1(QTest::currentDataTag())
                                                .remove(QRegularExpression("[^A-Za-z]"))),
                                   bytes);
    subtitles::ReadResult result;
    QString error;
    QVERIFY2(subtitles::read(path, QString(), &result, &error), qPrintable(error));
    QVERIFY(result.skipped.empty());
    QCOMPARE(int(result.cues.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const Cue &c = result.cues[size_t(i)];
        const Expected &e = expected[i];
        QCOMPARE(c.startMs, e.startMs);
        QCOMPARE(c.endMs, e.endMs);
        QCOMPARE(c.text, e.text);
        QCOMPARE(c.bold, e.bold);
        QCOMPARE(c.italic, e.italic);
        QVERIFY(c.line > 0);
    }
    std::vector<Cue> tool;
    QString messages;
    QVERIFY2(ffmpegCues(path, &tool, &messages), qPrintable(messages));
    // Sorted by start like our results, so the comparison ignores the order of the tool's output.
    std::stable_sort(tool.begin(), tool.end(),
                     [](const Cue &a, const Cue &b) { return a.startMs < b.startMs; });
    // The rows only say whether the two readers agree, and for the reordered script that must be
    // false.
    bool same = tool.size() == result.cues.size();
    for (size_t i = 0; same && i < tool.size(); ++i)
        same = tool[i].startMs == result.cues[i].startMs && tool[i].endMs == result.cues[i].endMs &&
               tool[i].text == result.cues[i].text;
    QCOMPARE(same, asTool);
}

void TestSubtitles::readability_data()
{
    using readability::Rule;
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("nextStart"); // -1: no caption after it
    QTest::addColumn<QList<int>>("rules");
    // Turns rules into their int values, the form the test compares.
    const auto rules = [](std::initializer_list<Rule> list) {
        QList<int> out;
        for (Rule r : list)
            out.append(int(r));
        return out;
    };
    // 25 frames per second.
    QTest::newRow("fine") << "A short caption." << 0 << 50 << 100 << rules({});
    // 36 characters in 2 s is 18 a second, over the limit.
    QTest::newRow("too fast") << "Far too many words for two seconds!!" << 0 << 50 << -1
                              << rules({Rule::CharsPerSecond});
    // 17 characters in one second is exactly the limit and passes.
    QTest::newRow("exactly 17 cps") << "abcdefghijklmnopq" << 0 << 25 << -1 << rules({});
    QTest::newRow("line too long")
        << "This single line is definitely longer than forty-two characters" << 0 << 125 << -1
        << rules({Rule::LineLength});
    QTest::newRow("42 on a line") << QString(42, QLatin1Char('x')) << 0 << 100 << -1 << rules({});
    QTest::newRow("three lines") << "one\ntwo\nthree" << 0 << 50 << -1 << rules({Rule::Lines});
    // 8 + 9 = 17 characters: the break is no character, so the row passes at 17 a second.
    QTest::newRow("line breaks are no characters")
        << "abcdefgh\nabcdefghi" << 0 << 25 << -1 << rules({});
    // Tags of either form are not counted: the same 17 visible characters.
    QTest::newRow("markup is no characters")
        << "<i>abcdefgh</i>{\\b1}abcdefghi{\\b0}" << 0 << 25 << -1 << rules({});
    // 18 CJK characters in one second: one each, over the limit.
    QTest::newRow("CJK each character once")
        << QString(18, QChar(0x5b57)) << 0 << 25 << -1 << rules({Rule::CharsPerSecond});
    // 43 CJK characters on a line over 7 s: too long for the line, though only about 6 a second.
    QTest::newRow("CJK long line")
        << QString(43, QChar(0x5b57)) << 0 << 175 << -1 << rules({Rule::LineLength});
    // 24 frames is under a second; 176 frames in the next row is over 7 s.
    QTest::newRow("too short") << "Hi" << 0 << 24 << -1 << rules({Rule::TooShort});
    QTest::newRow("too long") << "Hi" << 0 << 176 << -1 << rules({Rule::TooLong});
    // The cue ends at frame 50, so a next start at 51 leaves a gap of one frame, flagged; at 52
    // there are two.
    QTest::newRow("gap of one frame") << "Hi" << 0 << 50 << 51 << rules({Rule::Gap});
    QTest::newRow("gap of two frames") << "Hi" << 0 << 50 << 52 << rules({});
    QTest::newRow("overlap") << "Hi" << 0 << 50 << 40 << rules({Rule::Overlap});
    // All five rules at once, listed in the order the check gives them.
    QTest::newRow("several at once")
        << "one\ntwo\nthree and a very long line that goes on and on" << 0 << 10 << 11
        << rules({Rule::CharsPerSecond, Rule::LineLength, Rule::Lines, Rule::TooShort, Rule::Gap});
}

void TestSubtitles::readability()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(int, nextStart);
    QFETCH(QList<int>, rules);

    std::vector<readability::Caption> captions{{start, duration, text}};
    if (nextStart >= 0)
        captions.push_back({nextStart, 50, QStringLiteral("Next one.")});
    const auto problems = readability::check(captions, readability::Thresholds(), 25);
    QList<int> got;
    for (const auto &p : problems) {
        // Only the first caption's problems are compared, in the order given.
        if (p.caption != 0)
            continue;
        got.append(int(p.rule));
        QVERIFY(!p.message.isEmpty());
    }
    QCOMPARE(got, rules);
    // The overlap shows on both captions.
    if (rules.contains(int(readability::Rule::Overlap)))
        QVERIFY(std::any_of(problems.begin(), problems.end(),
                            [](const readability::Problem &p) { return p.caption == 1; }));
}

void TestSubtitles::thresholdsKeptInSettings()
{
    QTemporaryDir dir;
    // An INI file in a directory of its own, so no real settings are touched.
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // An empty file gives the defaults.
    QCOMPARE(readability::Thresholds::load(settings), readability::Thresholds());
    readability::Thresholds t;
    t.maxCharsPerSecond = 20;
    t.maxLineLength = 37;
    t.maxLines = 3;
    t.minSeconds = 0.8;
    t.maxSeconds = 6;
    t.minGapFrames = 3;
    t.save(settings);
    // Saved values read back equal.
    QCOMPARE(readability::Thresholds::load(settings), t);
    // A non-number and a negative value fall back to their defaults each, while the valid line
    // length of 37 stays.
    settings.setValue(QStringLiteral("readability/maxLines"), QStringLiteral("many"));
    settings.setValue(QStringLiteral("readability/maxCharsPerSecond"), -4);
    const readability::Thresholds mended = readability::Thresholds::load(settings);
    QCOMPARE(mended.maxLines, readability::Thresholds().maxLines);
    QCOMPARE(mended.maxCharsPerSecond, readability::Thresholds().maxCharsPerSecond);
    QCOMPARE(mended.maxLineLength, 37);
}

void TestSubtitles::importFitsTheCanvas_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("640x360") << QSize(640, 360);
    QTest::newRow("1280x720") << QSize(1280, 720);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("portrait 1080x1920") << QSize(1080, 1920);
}

void TestSubtitles::importFitsTheCanvas()
{
    QFETCH(QSize, canvas);
    Editor editor(loadedModule());
    editor.newProject();
    editor.setVideoFormat(canvas, 0);
    // Too wide for one line at any of these canvas widths, so it must wrap.
    const QString longLine = QStringLiteral(
        "This is a rather long line of dialogue, as films carry them, much too wide for one line");
    const QString path =
        writeFile(m_dir, QStringLiteral("fit.srt"),
                  "1\n00:00:01,000 --> 00:00:04,000\n" + longLine.toUtf8() +
                      "\n\n2\n00:00:02,000 --> 00:00:03,000\n<b>Shouted at the same time</b>\n\n"
                      "3\n00:00:05,000 --> 00:00:06,000\nplain\n");
    subtitlefiles::ImportReport report;
    QString error;
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), -1, nullptr, &report, &error),
             qPrintable(error));
    QCOMPARE(report.added, 3);
    // Title-safe area, 5 % in from each side: on 1280 x 720 that is (64, 36, 1152, 648), bottom at
    // 684.
    const QRectF safe(canvas.width() * 0.05, canvas.height() * 0.05, canvas.width() * 0.9,
                      canvas.height() * 0.9);
    QHash<QString, QRectF> boxes;
    for (int i = 0; i < editor.captionCount(); ++i) {
        const kxa::DObject &o = *editor.captionObject(i);
        const QString text =
            QString::fromUtf8(o.get_data(kxa::Key::Content, kxa::Value(), false).bytes());
        const QRectF box(o.position - QPointF(o.rect.width(), o.rect.height()) / 2, o.rect.size());
        boxes.insert(text, box);
        // Half a pixel of slack for rounding.
        QVERIFY2(safe.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box), qPrintable(text));
        const drawnlines::Layout drawn = drawnlines::ofCaption(o);
        QVERIFY2(!drawn.overflows, qPrintable(text));
        QVERIFY(o.get_data(kxa::Key::TextWrap, kxa::Value(), false).toBool());
        // Text align 1 is centred.
        QCOMPARE(o.get_data(kxa::Key::TextAlign, kxa::Value(), false).toInt(), qint64(1));
        QFont font;
        font.fromString(QString::fromUtf8(o.get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
        // Bold only where the cue is bold.
        QCOMPARE(font.bold(), text.startsWith(QLatin1String("Shouted")));
        const qreal lineHeight = QFontMetricsF(font).lineSpacing();
        // Line spacing near one eighteenth of the height, within 15 %: 40 px on 720.
        QVERIFY2(qAbs(lineHeight - canvas.height() / 18.0) < canvas.height() / 18.0 * 0.15,
                 qPrintable(QString::number(lineHeight)));
        if (text == longLine)
            QVERIFY(drawn.lines.size() >= 2);
    }
    // The last line on the title-safe bottom; the cue shown at the same time above the first.
    QCOMPARE(qRound(boxes.value(longLine).bottom()), qRound(safe.bottom()));
    QCOMPARE(qRound(boxes.value(QStringLiteral("plain")).bottom()), qRound(safe.bottom()));
    // The overlapping cue sits wholly above the long line, with half a pixel of slack.
    QVERIFY(boxes.value(QStringLiteral("Shouted at the same time")).bottom() <=
            boxes.value(longLine).top() + 0.5);
    // Burned in, inside the picture.
    CaptionOverlay overlay(&editor);
    QPoint at;
    // Frame 62 lies where the first two cues both show at 25 frames a second, so the stacked pair
    // is burned in together.
    const QImage burned = overlay.render(62, &at);
    QVERIFY(!burned.isNull());
    // The burned image lies wholly inside the picture.
    QVERIFY(QRect(QPoint(0, 0), canvas).contains(QRect(at, burned.size())));
}

void TestSubtitles::editorImportIsOneStep()
{
    Editor editor(loadedModule());
    QString error;
    QVERIFY(editor.openBytes(sampleFile(), &error));
    const int before = editor.captionCount();
    // An italic cue, an overlapping two-line cue, and a 10 ms cue.
    const QString path = writeFile(m_dir, QStringLiteral("step.srt"),
                                   "1\n00:00:01,000 --> 00:00:03,000\n<i>first</i>\n\n"
                                   "2\n00:00:02,000 --> 00:00:04,000\nsecond\nline\n\n"
                                   "3\n00:00:05,000 --> 00:00:05,010\nshort\n");
    subtitlefiles::ImportReport report;
    // The import uses template tile 1, whose name and font the captions are checked against.
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), 1, nullptr, &report, &error),
             qPrintable(error));
    QCOMPARE(report.added, 3);
    QVERIFY(report.skipped.empty());
    QCOMPARE(editor.captionCount(), before + 3);
    // All three captions come from one undo command.
    QCOMPARE(editor.undoStack()->count(), 1);
    QCOMPARE(editor.undoStack()->text(0), QStringLiteral("Import Subtitles"));

    const QByteArray templateFont =
        editor.templateTile(1)->dataObject()->get_data(kxa::Key::Font, kxa::Value(), false).bytes();
    const int starts[] = {25, 50, 125};
    // At 25 fps the cues start at 1, 2 and 5 s; 10 ms rounds to no frame, but a caption lasts at
    // least one.
    const int durations[] = {50, 50, 1}; // the 10 ms cue still lasts a frame
    for (int i = 0; i < 3; ++i) {
        // On the canvas while the playhead is in its span.
        editor.playhead()->seek(starts[i]);
        editor.playFrame();
        kxa::KXObjectItem *caption = editor.caption(before + i);
        const kxa::DObject *o = caption->dataObject();
        QCOMPARE(o->user->startPts, starts[i]);
        QCOMPARE(o->user->duration, durations[i]);
        QCOMPARE(o->name, editor.templateTile(1)->dataObject()->name);
        // The second cue shows with the first: it stacks above it.
        if (i != 1)
            QCOMPARE(o->position, QPointF(editor.canvasSize().width() / 2.0,
                                          editor.canvasSize().height() * 5.0 / 6.0));
        else
            QCOMPARE(o->position.y() + o->rect.height() / 2,
                     editor.caption(before)->dataObject()->position.y() -
                         editor.caption(before)->dataObject()->rect.height() / 2);
        QVERIFY(caption->scene() == editor.canvasScene());
        // Each caption also has a clip in the timeline's scene.
        QVERIFY(TimelineScene::of(&editor)->clip(before + i)->scene() ==
                TimelineScene::of(&editor)->scene());
        QFont expected, got;
        expected.fromString(QString::fromUtf8(templateFont));
        got.fromString(QString::fromUtf8(o->get_data(kxa::Key::Font, kxa::Value(), false).bytes()));
        QCOMPARE(got.family(), expected.family());
        // The cue's styles, never the template's.
        QCOMPARE(got.italic(), i == 0);
    }
    QCOMPARE(QString::fromUtf8(editor.caption(before + 1)
                                   ->dataObject()
                                   ->get_data(kxa::Key::Content, kxa::Value(), false)
                                   .bytes()),
             QStringLiteral("second\nline"));
    // The overlapping second cue asks for a track of its own.
    QCOMPARE(editor.caption(before)->dataObject()->leading, 0u);
    // The second cue overlaps the first, so it needs a track of its own.
    QCOMPARE(editor.caption(before + 1)->dataObject()->leading, 1u);

    // Undo removes all three captions at once, and redo brings them back on the same frames.
    editor.undoStack()->undo();
    QCOMPARE(editor.captionCount(), before);
    editor.undoStack()->redo();
    QCOMPARE(editor.captionCount(), before + 3);
    QCOMPARE(editor.caption(before + 2)->dataObject()->user->startPts, 125);
}

// Imported captions hold what they share with their template once: an edit of one caption, of a
// key it shares or not, reaches neither the others nor the template, undoes and redoes exactly,
// and the project reads back to the same bytes.
void TestSubtitles::importedCaptionsEditApart_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("key");
    // A None value means the edit removes the key.
    QTest::addColumn<kxa::Value>("value"); // type None: the key is removed

    // The action and code name the kind of undo snapshot the edit is recorded as.
    QTest::newRow("text") << int(kxa::Undo_Property) << int(kxa::Undo_Text)
                          << QByteArray(kxa::Key::Content) << kxa::Value::text("changed");
    QTest::newRow("shared font")
        << int(kxa::Undo_Property) << int(kxa::Undo_FontFamily) << QByteArray(kxa::Key::Font)
        << kxa::Value::text(QFont(QStringLiteral("DejaVu Serif"), 30).toString().toUtf8(),
                            kxa::Value::Font);
    QTest::newRow("colour") << int(kxa::Undo_Geometry) << int(kxa::Undo_NoCode)
                            << QByteArray(kxa::Key::Color) << kxa::Value::color(0x8000ff00);
    // Removes a key the captions share with each other.
    QTest::newRow("shared key removed") << int(kxa::Undo_Property) << int(kxa::Undo_OutlineWidth)
                                        << QByteArray(kxa::Key::TextWrap) << kxa::Value();
    // Sets a key the caption did not have before.
    QTest::newRow("own key") << int(kxa::Undo_Property) << int(kxa::Undo_Floating)
                             << QByteArray(kxa::Key::DesktopText) << kxa::Value::boolean(true);
}

void TestSubtitles::importedCaptionsEditApart()
{
    QFETCH(int, action);
    QFETCH(int, code);
    QFETCH(QByteArray, key);
    QFETCH(kxa::Value, value);

    Editor editor(loadedModule());
    const QString path = writeFile(m_dir, QStringLiteral("apart.srt"),
                                   "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
                                   "2\n00:00:03,000 --> 00:00:04,000\nsecond\n\n"
                                   "3\n00:00:05,000 --> 00:00:06,000\nthird\n");
    subtitlefiles::ImportReport report;
    QString error;
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), -1, nullptr, &report, &error),
             qPrintable(error));
    QCOMPARE(editor.captionCount(), 3);
    // Captions from one import share their property storage.
    QVERIFY(editor.captionObject(0)->properties.sharesWith(editor.captionObject(2)->properties));
    // A removal needs the key to be there.
    QVERIFY(editor.captionObject(1)->properties.contains(key.constData()) ||
            value.type() != kxa::Value::None);

    std::vector<kxa::ValueMap> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(editor.captionObject(i)->properties);
    std::vector<kxa::ValueMap> templates;
    // Templates' payloads, to show an edit of one caption does not reach them.
    for (int t = 0; t < editor.templateCount(); ++t)
        templates.push_back(editor.templateTile(t)->dragPayload()->properties);
    const QByteArray bytesBefore = projectfile::write(editor.projectData());

    kxa::KXObjectItem *edited = editor.caption(1);
    // The snapshot before the change is what undo goes back to; applyValues then records the edit.
    edited->snapshot(kxa::Undo_UpdateAction(action), code);
    if (value.type() == kxa::Value::None)
        QVERIFY(edited->dataObject()->properties.remove(key.constData()));
    else
        edited->dataObject()->properties.insert_data(key.constData(), value, true);
    edited->applyValues();
    // Two commands: the import and the edit.
    QCOMPARE(editor.undoStack()->count(), 2);

    auto check = [&](bool done) {
        for (int i = 0; i < 3; ++i) {
            const kxa::ValueMap &now = editor.captionObject(i)->properties;
            // Every caption but the edited one, and the edited one before the edit, must equal its
            // first state.
            if (i != 1 || !done) {
                QVERIFY2(now == before[size_t(i)], qPrintable(QString::number(i)));
                continue;
            }
            const kxa::Value *found = now.find(key.constData());
            if (value.type() == kxa::Value::None) {
                QVERIFY(!found);
                // A removal leaves exactly one key fewer.
                QCOMPARE(now.size(), before[1].size() - 1);
            } else {
                QVERIFY(found && *found == value);
            }
        }
        for (int t = 0; t < editor.templateCount(); ++t)
            QVERIFY(editor.templateTile(t)->dragPayload()->properties == templates[size_t(t)]);
    };
    check(true);
    const QByteArray bytesAfter = projectfile::write(editor.projectData());
    // The edit changes the saved project.
    QVERIFY(bytesAfter != bytesBefore);
    // Read back and written again, the project is the same bytes.
    Editor reopened(loadedModule());
    QVERIFY2(reopened.openBytes(bytesAfter, &error), qPrintable(error));
    // Written, read and written again, the project gives the same bytes.
    QCOMPARE(projectfile::write(reopened.projectData()), bytesAfter);

    editor.undoStack()->undo();
    check(false);
    // Undo brings the project back to its bytes before the edit; redo to those after.
    QCOMPARE(projectfile::write(editor.projectData()), bytesBefore);
    editor.undoStack()->redo();
    check(true);
    QCOMPARE(projectfile::write(editor.projectData()), bytesAfter);
}

void TestSubtitles::editorUsesTheProjectFrameRate_data()
{
    QTest::addColumn<int>("fps");
    for (int fps : {24, 30, 60})
        QTest::addRow("%d fps", fps) << fps;
}

// Cues land on the project's frames, and go out at the times they came in.
void TestSubtitles::editorUsesTheProjectFrameRate()
{
    QFETCH(int, fps);
    Editor editor(loadedModule());
    editor.newProject();
    // The rate is set before the import, so the cue's times go onto these frames.
    editor.setFrameRate(fps);
    const QString path = writeFile(m_dir, QStringLiteral("rate-%1.srt").arg(fps),
                                   "1\n00:00:01,000 --> 00:00:03,000\nat one second\n");
    subtitlefiles::ImportReport report;
    QString error;
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), 0, nullptr, &report, &error),
             qPrintable(error));
    QCOMPARE(editor.captionCount(), 1);
    // One second is fps frames and two seconds 2·fps.
    QCOMPARE(editor.captionObject(0)->user->startPts, fps);
    QCOMPARE(editor.captionObject(0)->user->duration, 2 * fps);

    const QString out = m_dir.filePath(QStringLiteral("rate-%1-out.srt").arg(fps));
    QVERIFY2(subtitlefiles::exportFile(&editor, out, nullptr, &error), qPrintable(error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The export gives the input's times exactly at every rate.
    QVERIFY(file.readAll().contains("00:00:01,000 --> 00:00:03,000"));
}

void TestSubtitles::editorRefusalLeavesProject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseSize");
    QByteArray binary(4096, 0);
    QRandomGenerator random(7);
    for (char &b : binary)
        b = char(random.bounded(256));
    QTest::newRow("binary") << "refused-binary.srt" << binary << qint64(0);
    QTest::newRow("zero bytes") << "refused-empty.srt" << QByteArray() << qint64(0);
    // Only zeros grown to 100 MB.
    QTest::newRow("100 MB") << "refused-huge.srt" << QByteArray() << qint64(100) * 1024 * 1024;
    QTest::newRow("only broken cues")
        << "refused-broken.srt" << QByteArray("1\n00:00:05,000 --> 00:00:04,000\nbad\n")
        << qint64(0);
    // An empty name stands for a file that was never written.
    QTest::newRow("missing file") << "" << QByteArray() << qint64(0);
}

void TestSubtitles::editorRefusalLeavesProject()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QString path = m_dir.filePath(QStringLiteral("does-not-exist.srt"));
    if (!name.isEmpty()) {
        path = writeFile(m_dir, name, bytes);
        QVERIFY(!path.isEmpty());
        if (sparseSize)
            QVERIFY(QFile::resize(path, sparseSize));
    }
    Editor editor(loadedModule());
    QString error;
    QVERIFY(editor.openBytes(sampleFile(), &error));
    const QByteArray before = projectfile::write(editor.projectData());
    subtitlefiles::ImportReport report;
    // Every row must be refused, with the file named in the error.
    QVERIFY(!subtitlefiles::importFile(&editor, path, QString(), 0, nullptr, &report, &error));
    QVERIFY2(error.contains(QFileInfo(path).fileName()), qPrintable(error));
    // Nothing reaches the undo stack and the saved project is unchanged.
    QCOMPARE(editor.undoStack()->count(), 0);
    QCOMPARE(projectfile::write(editor.projectData()), before);
}

void TestSubtitles::checksMarkClipsAndGoToCaption()
{
    // Test mode gives QSettings a location of its own for this run.
    QStandardPaths::setTestModeEnabled(true);
    // Removes stored limits, so the checks use the defaults.
    QSettings().remove(QStringLiteral("readability"));
    Editor editor(loadedModule());
    QString error;
    QVERIFY(editor.openBytes(sampleFile(), &error));
    const int before = editor.captionCount();
    const QString path =
        writeFile(m_dir, QStringLiteral("checks.srt"),
                  "1\n00:01:00,000 --> 00:01:02,000\nEasy to read.\n\n"
                  "2\n00:01:03,000 --> 00:01:04,000\nFar too many words for one second\n");
    subtitlefiles::ImportReport report;
    QVERIFY2(subtitlefiles::importFile(&editor, path, QString(), 0, nullptr, &report, &error),
             qPrintable(error));
    MainWindow window(&editor);
    ChecksDock *dock = window.checksDock();
    dock->recheck();
    auto *list = dock->findChild<QTreeWidget *>(QLatin1String(ObjectName::ChecksList));
    QVERIFY(list);
    // One list row per problem the dock found.
    QCOMPARE(list->topLevelItemCount(), dock->problemCount());

    // Whether the caption's timeline clip carries a check mark.
    auto markOf = [&](int i) { return CheckMarks::isMarked(TimelineScene::of(&editor)->clip(i)); };
    const int easy = before, fast = before + 1;
    QVERIFY(!markOf(easy));
    QVERIFY(markOf(fast));
    // The marked clip's tool tip gives the reason.
    QVERIFY2(TimelineScene::of(&editor)->clip(fast)->toolTip().contains(
                 QLatin1String("characters per second")),
             qPrintable(TimelineScene::of(&editor)->clip(fast)->toolTip()));

    // A double click (a click, then the second press) on its row selects the caption and puts the
    // playhead at its start.
    window.show();
    // Real mouse clicks need the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Checked again once shown, so the list's rows are laid out.
    dock->recheck();
    QTreeWidgetItem *row = nullptr;
    for (int r = 0; r < list->topLevelItemCount() && !row; ++r)
        if (list->topLevelItem(r)->text(1).startsWith(QLatin1String("Far too many")))
            row = list->topLevelItem(r);
    QVERIFY(row);
    list->scrollToItem(row);
    const QPoint at = list->visualItemRect(row).center();
    // A click outside the viewport would miss the row.
    QVERIFY2(list->viewport()->rect().contains(at), "the row is out of sight");
    QSignalSpy spy(dock, &ChecksDock::captionActivated);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // A click then a double-click gives the full press and release order of a real double-click.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(spy.count(), 1);
    // 63 s at 25 fps is frame 1575, the second cue's start.
    QCOMPARE(editor.currentTime(), 63 * 25);
    QVERIFY(editor.caption(fast)->isSelected());

    // Fixed in the caption's own panel, the mark goes.
    auto *text = editor.caption(fast)->menuForEdit()->findChild<QPlainTextEdit *>(
        QLatin1String(PanelName::PlainTextEdit));
    QVERIFY(text);
    text->setPlainText(QStringLiteral("Short."));
    dock->recheck();
    QVERIFY(!markOf(fast));
    QVERIFY(TimelineScene::of(&editor)->clip(fast)->toolTip().isEmpty());

    // Looser limits are kept for the next session.
    readability::Thresholds loose;
    loose.maxCharsPerSecond = 100;
    loose.maxSeconds = 1000;
    loose.minSeconds = 0;
    loose.minGapFrames = 0;
    // New limits go into settings and read back equal.
    dock->setThresholds(loose);
    QSettings stored;
    QCOMPARE(readability::Thresholds::load(stored), loose);
    // Leaves no limits behind for other runs.
    stored.remove(QStringLiteral("readability"));
}

void TestSubtitles::headless_data()
{
    QTest::addColumn<QByteArray>("subtitles");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // true passes the subtitle file where the project goes, with no --import before it.
    QTest::addColumn<bool>("asProject"); // given in the project's place, as a file manager does
    QTest::newRow("SubRip to WebVTT") << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n")
                                      << "out.vtt" << 0 << QString() << false;
    QTest::newRow("SubRip opened as the project")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n") << "out.srt" << 0 << QString()
        << true;
    QTest::newRow("skipped cues reported, not success")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n"
                      "2\n00:00:05,000 --> 00:00:04,000\nbad\n")
        << "out.ass" << 1 << "1 cue(s) left out" << false;
    QTest::newRow("Windows-1252 without an encoding")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n"
                      "2\n00:00:03,000 --> 00:00:04,000\n") +
               QTextCodec::codecForName("windows-1252")
                   ->fromUnicode(QStringLiteral("Où étiez-vous, Hélène ? Ça m'étonne, garçon."))
        << "out.srt" << 0 << "read as " << false;
    QTest::newRow("unreadable") << QByteArray() << "out.srt" << 2 << "headless-in.srt" << false;
    // An unknown output suffix is refused, naming the output.
    QTest::newRow("unknown format") << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n")
                                    << "out.txt" << 2 << "out.txt" << false;
}

void TestSubtitles::headless()
{
    QFETCH(QByteArray, subtitles);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, asProject);
    QTemporaryDir dir;
    const QString in = writeFile(dir, QStringLiteral("headless-in.srt"), subtitles);
    const QString out = dir.filePath(output);
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the host run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    QStringList arguments{in, QStringLiteral("--export-subtitles"), out};
    if (!asProject)
        arguments.prepend(QStringLiteral("--import"));
    // HOST_PATH is fixed at build time and names the host program.
    host.start(QStringLiteral(HOST_PATH), arguments);
    // Sixty seconds at most.
    QVERIFY(host.waitForFinished(60000));
    const QString stderrText = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitCode(), exitCode);
    QVERIFY2(stderrText.contains(message), qPrintable(stderrText));
    // Cues left out still leave the rest exported.
    QCOMPARE(QFile::exists(out), exitCode != 2);
    if (exitCode != 2) {
        subtitles::ReadResult back;
        QString error;
        QVERIFY2(subtitles::read(out, QString(), &back, &error), qPrintable(error));
        QVERIFY(!back.cues.empty());
        QCOMPARE(back.cues[0].text, QStringLiteral("Hello"));
        // Our export needs no named encoding to read back.
        QCOMPARE(back.characterEncoding, QString());
    }
}

void TestSubtitles::headlessOverVideo_data()
{
    QTest::addColumn<bool>("namedByProject"); // else given with --video
    QTest::addColumn<bool>("importing");
    QTest::newRow("project's video, import and export") << true << true;
    QTest::newRow("project's video, export") << true << false;
    QTest::newRow("video given, import and export") << false << true;
}

// Captions come in and go out on the video's own canvas, however the video is given.
void TestSubtitles::headlessOverVideo()
{
    QFETCH(bool, namedByProject);
    QFETCH(bool, importing);
    const QSize videoSize(640, 360);
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    QString messages;
    // Two seconds of black video at 640 x 360 and 25 fps, made by the ffmpeg tool.
    QVERIFY2(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=%1x%2:d=2:r=25")
                         .arg(videoSize.width())
                         .arg(videoSize.height()),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video},
                    &messages),
             qPrintable(messages));
    const QString in =
        writeFile(dir, QStringLiteral("in.srt"), "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
    const QString out = dir.filePath(QStringLiteral("out.ass"));

    QStringList arguments;
    // A project file is written when it names the video or when the caption to export must already
    // be in it.
    if (namedByProject || !importing) {
        ProjectData data;
        data.video = video;
        if (!importing) {
            // A caption already in the project, in the middle of the video's canvas.
            auto caption = std::make_unique<kxa::DObject>(*m_prototypeObject);
            // The copy gets an id of its own, so it differs from the prototype.
            caption->id = QUuid::createUuid();
            caption->properties.insert_data(kxa::Key::Content, kxa::Value::text("Hello"), true);
            // The middle of the video's picture, 320 by 180.
            caption->position = QPointF(videoSize.width() / 2.0, videoSize.height() / 2.0);
            // Frame 12 for 25 frames: about 0.5 to 1.5 s at 25 fps, within the two-second video.
            caption->user->startPts = 12;
            caption->user->duration = 25;
            data.captions.push_back(std::move(caption));
        }
        const QString project = dir.filePath(QStringLiteral("film.textitem"));
        QString error;
        QVERIFY2(projectfile::save(project, data, &error), qPrintable(error));
        arguments << project;
    }
    // Without a project naming the video, it is given with --video.
    if (!namedByProject)
        arguments << QStringLiteral("--video") << video;
    if (importing)
        arguments << QStringLiteral("--import") << in;
    arguments << QStringLiteral("--export-subtitles") << out;

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(HOST_PATH), arguments);
    QVERIFY(host.waitForFinished(60000));
    const QString stderrText = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitCode() == 0, qPrintable(stderrText));

    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray ass = written.readAll();
    // The export's play resolution is the video's own size, not a default canvas.
    QVERIFY2(ass.contains("PlayResX: " + QByteArray::number(videoSize.width()) + '\n') &&
                 ass.contains("PlayResY: " + QByteArray::number(videoSize.height()) + '\n'),
             ass.constData());
    subtitles::ReadResult back;
    QString error;
    QVERIFY2(subtitles::read(out, QString(), &back, &error), qPrintable(error));
    QCOMPARE(int(back.cues.size()), 1);
    QCOMPARE(back.cues[0].text, QStringLiteral("Hello"));
}

// Makes main() create the application and run every slot of this test object; the moc include
// follows because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
