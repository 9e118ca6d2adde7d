/*
 * Tests the host editor as a whole: the project file format (writing, reading back, refusing bad
 * input, and saving without harming the old file when storage runs out), editing with undo across
 * the canvas and the timeline, the template library, the command-line program run as a child
 * process, and recovery copies. initTestCase loads the module once and builds a shared Editor.
 * Several tests reuse that editor, and each of them first opens the sample or its own bytes with
 * openBytes, so it does not depend on what earlier tests left behind. Helpers build projects in
 * memory (richObject with extreme values, captionProject sized in bytes, film with thousands of
 * captions in sequence) and make storage fail on purpose (SmallFileSystem, FileSizeLimit).
 * Child-process tests go through runHost, which clears the display variables so results do not
 * depend on the session the tests run in.
 */
#include "host/edit/builtintexts.h"
#include "host/edit/editor.h"
#include "host/edit/templatelibrary.h"
#include "host/project/moduleloader.h"
#include "host/project/projectfile.h"
#include "host/project/recovery.h"
#include "host/timeline/timelinescene.h"
#include "host/window/mainwindow.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dragdata.h"
#include "kxalib/kxobjectitem.h"
#include "menu/panelnames.h"
#include "tests/fifo.h"
#include "tests/hostwindow.h"
#include "tests/isolatedhome.h"

#include <QFile>
#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Built at namespace scope, so its constructor runs before any test slot in this file, and its
// destructor runs after all of them.
const IsolatedHome home;

// Fills every field with an extreme or awkward value so that a write/read round trip shows any
// loss. The values include signed zero, a subnormal, the largest double, a sum with no exact
// binary form, NaN, integer limits, mixed scripts, XML metacharacters, control characters, invalid
// UTF-8, and empty and map values. Variant 0 and variant 1 differ in transparency (INT_MAX or
// INT_MIN), name (text or a null QString), debug and startPts (0 or INT_MIN). roundTrip takes one
// of each, so both ends of every range are covered.
std::unique_ptr<kxa::DObject> richObject(const kxa::DObj_User *userPrototype, int variant)
{
    auto o = std::make_unique<kxa::DObject>();
    // All 32 bits set: the largest value of an unsigned 32-bit field.
    o->leading = 0xFFFFFFFFu;
    o->kind = kxa::CanvasKind;
    o->type = kxa::CaptionType;
    // x is -0.0, which equals 0.0 under ==, so sameProject also compares its sign bit. The height
    // 0.1 + 0.2 is 0.30000000000000004, which survives only if the writer prints enough digits.
    o->rect = QRectF(-0.0, 1e-300, 1.7976931348623157e308, 0.1 + 0.2);
    // 3.0e-320 is below the smallest normal double (about 2.2e-308), so it only survives if
    // subnormals are written and parsed exactly.
    o->position = QPointF(-123456.789, 3.0e-320);
    o->rotation = -359.999999999;
    // NaN never compares equal to itself, so sameProject replaces it with 0 on both sides before
    // comparing the two objects.
    o->further = std::nan("");
    o->transparency = variant ? INT_MIN : INT_MAX;
    o->id = QUuid::createUuid();
    // Backslashes, CJK characters, angle brackets, an ampersand and both kinds of quote:
    // everything XML must escape in text and in attributes.
    o->filePath = QStringLiteral("C:\\媒体\\<a & b> \"q\" 'x'.png");
    // Variant 1 leaves the name as a null QString; roundTrip checks that it reads back as null,
    // not merely as empty.
    o->name = variant ? QString() : QStringLiteral("名字 ñ 😀 \t tab");
    o->debug = variant != 0;
    auto &p = o->properties;
    // CRLF, the control bytes 0x01 and 0x7f, and trailing spaces. XML 1.0 cannot carry 0x01 as a
    // literal character, so this value only comes back if the writer encodes it some other way.
    p.insert_data(kxa::Key::Content, kxa::Value::text("行一\r\n行二\x01\x7f end  "), true);
    p.insert_data(kxa::Key::Font,
                  kxa::Value::text(QFont(QStringLiteral("DejaVu Sans"), 36).toString().toUtf8(),
                                   kxa::Value::Font),
                  true);
    p.insert_data(kxa::Key::Color, kxa::Value::color(0x80FF0000u), true);
    p.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(true), true);
    // The most negative 64-bit integer here, and the most positive one in "big" below.
    p.insert_data(kxa::Key::Volume, kxa::Value::integer(LLONG_MIN), true);
    p.insert_data("big", kxa::Value::integer(LLONG_MAX), true);
    // A pointer value with every bit set.
    p.insert_data("pointer", kxa::Value::pointer(reinterpret_cast<void *>(~quintptr(0))), true);
    // A rectangle with zero width and negative height, which must be stored as given rather than
    // normalised.
    p.insert_data("rect", kxa::Value::rectangle(QRectF(-1e9, 2.5, 0, -7)), true);
    // The bytes are not valid UTF-8: 0xff and 0xfe never occur in UTF-8, and the final 0xc3 is a
    // lead byte with nothing after it.
    p.insert_data("bytes", kxa::Value::text(QByteArray("\xff\xfe not utf-8 \xc3")), true);
    // An empty Value and an empty Map, so that both typeless and container values take part in the
    // round trip.
    p.insert_data("none", kxa::Value(), true);
    p.insert_data("map", kxa::Value(kxa::Value::Map), true);
    // The key itself needs escaping, and its value is empty text.
    p.insert_data("key with <xml> & \"quotes\"", kxa::Value::text(""), true);
    // Each object gets its own clone of the prototype's user part; roundTrip deletes a template's
    // user directly, so each object owns this pointer.
    o->user = userPrototype->clone();
    o->user->startPts = variant ? INT_MIN : 0;
    o->user->duration = INT_MAX;
    return o;
}

// exitCode stays -1 unless the child ends normally within the timeout. A crash or a hang therefore
// never matches an expected exit code.
struct HostRun
{
    int exitCode = -1;
    QString stderrText;
    QString stdoutText;
};

// Runs the host application headless with args, as a person would from a shell; without a
// display at all when display is false.
HostRun runHost(const QStringList &args, bool display = true)
{
    // Separate channels keep the error messages apart from --help and --version output, although
    // commandLine searches both.
    QProcess host;
    host.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing all three variables keeps the child from reaching the session's X or Wayland
    // display, or from inheriting a platform choice.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // With display set, Qt's offscreen platform gives the child a screen with no server behind it.
    // Without it no platform is named at all, so the child has no display, and commandLine rows
    // check that parsing and errors still work then.
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(HOST_PATH), args);
    HostRun run;
    // Waits at most 30 seconds. After the wait both channels are read whole, including when the
    // process timed out or crashed.
    if (host.waitForFinished(30000) && host.exitStatus() == QProcess::NormalExit)
        run.exitCode = host.exitCode();
    run.stderrText = QString::fromUtf8(host.readAllStandardError());
    run.stdoutText = QString::fromUtf8(host.readAllStandardOutput());
    return run;
}

// Sizes are compared first so the index loops below stay in range for both projects.
bool sameProject(const ProjectData &a, const ProjectData &b)
{
    if (a.captions.size() != b.captions.size() || a.templates.size() != b.templates.size())
        return false;
    auto same = [](const kxa::DObject &x, const kxa::DObject &y) {
        // NaN never equals itself; compare the rest field by field.
        kxa::DObject xc(x), yc(y);
        // The objects are copied so that neutralising NaN in further does not change the projects
        // being compared.
        if (std::isnan(x.further) && std::isnan(y.further))
            xc.further = yc.further = 0;
        // The extra check on rect.x catches a -0.0 that came back as +0.0, because == alone treats
        // them as equal.
        return kxa::sameState(xc, yc) && x.rect.x() == y.rect.x() &&
               std::signbit(x.rect.x()) == std::signbit(y.rect.x());
    };
    for (size_t i = 0; i < a.captions.size(); ++i)
        if (!same(*a.captions[i], *b.captions[i]))
            return false;
    for (size_t i = 0; i < a.templates.size(); ++i)
        if (!same(*a.templates[i], *b.templates[i]))
            return false;
    return true;
}

// A caption with no user part and no explicit id; its content is bytes copies of fill, and no
// other property is set.
std::unique_ptr<kxa::DObject> textCaption(int bytes, char fill)
{
    auto o = std::make_unique<kxa::DObject>();
    o->kind = kxa::CanvasKind;
    o->type = kxa::CaptionType;
    o->name = QStringLiteral("caption");
    o->properties.insert_data(kxa::Key::Content, kxa::Value::text(QByteArray(bytes, fill)), true);
    return o;
}

// Captions whose texts make the written project about that many bytes.
ProjectData captionProject(int bytes, char fill = 'x')
{
    // Splits the requested size into captions of at most MaxTextBytes each, so that every text
    // stays readable. With a limit L, n bytes give ceil(n / L) captions, the last one holding the
    // rest. For n at or below zero the do-while still adds one empty caption. XML markup adds to
    // the written size, which is why the file is only about n bytes.
    ProjectData project;
    do {
        const int text = qMin(bytes, projectfile::MaxTextBytes);
        project.captions.push_back(textCaption(text, fill));
        bytes -= text;
    } while (bytes > 0);
    return project;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // Returns the marker text rather than an empty array when the file cannot be opened, so the
    // failure message shows that the file was missing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A small tmpfs mounted for one test; mounting needs root and a system that allows it.
class SmallFileSystem
{
public:
    // Mounts a tmpfs of kib KiB over the temporary directory, so its size is exact and a full disk
    // can be made on purpose. Without root, or when mount fails, m_why keeps the reason for QSKIP
    // and nothing is mounted. For 256 the option string is "size=256k".
    explicit SmallFileSystem(int kib)
    {
        if (geteuid() != 0) {
            m_why = QStringLiteral("mounting a tmpfs needs root");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        // The mount hides the temporary directory's own contents until it is unmounted; everything
        // written afterwards lives in the tmpfs.
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0)
            m_why = QStringLiteral("cannot mount a tmpfs here: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
    }
    // The destructor body runs before m_dir is destroyed, so the tmpfs is gone before
    // QTemporaryDir removes the directory. MNT_DETACH detaches it at once even while a file in it
    // is still open.
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    // Leaves about that many bytes free.
    void fill(qint64 leave)
    {
        // Writes 4 KiB blocks until free space is at most leave, or until a write fails because
        // the tmpfs is full. Because the check comes between blocks, free space may end up to one
        // block below leave. With leave 0 the loop runs until the write fails.
        QFile filler(filePath(QStringLiteral("filler")));
        // Unbuffered, so each block reaches the file system before free() is asked again.
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'f');
        while (free() > leave && filler.write(block) == block.size()) {
        }
    }

private:
    // Bytes available = available blocks times fragment size. It returns 0 when statvfs fails,
    // which also stops fill's loop.
    qint64 free() const
    {
        struct statvfs s;
        return ::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) == 0
                   ? qint64(s.f_bavail) * qint64(s.f_frsize)
                   : 0;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

// Makes every write beyond a file size fail, as a full disk does, for this process only.
class FileSizeLimit
{
public:
    // Lowers only the soft RLIMIT_FSIZE; the hard limit stays as it was, so the destructor can
    // restore the old value without privilege. A write past the limit raises SIGXFSZ, which ends
    // the process by default. Ignoring the signal makes the write fail with EFBIG instead. Both
    // settings apply to the whole process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the signal handler, so no write can hit the limit while SIGXFSZ
    // is no longer ignored.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int) = nullptr;
};

// A film's captions, one after another, ten frames each, all at the same place.
QByteArray film(const kxa::DObj_User *userPrototype, int count)
{
    // Caption i plays from frame 10 * i for 10 frames, so at frame t exactly caption t / 10 is
    // playing; for example, frame 17 shows caption 1. Each caption's text is its own name, and
    // each has a fresh id.
    ProjectData project;
    for (int i = 0; i < count; ++i) {
        auto o = std::make_unique<kxa::DObject>();
        o->kind = kxa::CanvasKind;
        o->type = kxa::CaptionType;
        o->id = QUuid::createUuid();
        o->name = QStringLiteral("Line %1").arg(i);
        o->rect = QRectF(0, 0, 400, 60);
        o->position = QPointF(640, 600);
        o->properties.insert_data(kxa::Key::Content, kxa::Value::text(o->name.toUtf8()), true);
        o->user = userPrototype->clone();
        o->user->startPts = i * 10;
        o->user->duration = 10;
        project.captions.push_back(std::move(o));
    }
    return projectfile::write(project);
}

} // namespace

// Slots run in declaration order, but each test opens its own project first, so the order does not
// carry state from one test to the next.
class TestHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip();
    void sampleResavesIdentically();
    void badFiles_data();
    void badFiles();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveRefusesWhatCannotBeReopened_data();
    void saveRefusesWhatCannotBeReopened();
    void specialFiles_data();
    void specialFiles();
    void textSurvivesSelectEditUndo();
    void dropFromTemplateThenDeleteAndUndo();
    void renameUndoReachesClip();
    void film();
    void missingModule_data();
    void missingModule();
    void badProjectHeadless();
    void commandLine_data();
    void commandLine();
    void missingProjectIsNewInEveryMode_data();
    void missingProjectIsNewInEveryMode();
    void newProjectHasTheEditorsTemplates();
    void userTemplates();
    void templateTilesShowTheirChanges();
    void windowOverAnEditorWithoutProject();
    void builtInTemplatesSpeakThePanelsLanguage();
    void undoOfADeleteBringsTheDesktopCopyBack();
    void recoveryCopies();
    void recoveryKeepsWhereTheProjectIs();

private:
    // The module's canvas prototype. The data object below supplies the user part that captions
    // clone.
    std::unique_ptr<kxa::KXObjectItem> m_prototype;
    std::unique_ptr<kxa::DObject> m_prototypeObject;
    // Shared by the tests that call m_editor; each of them replaces its project by opening bytes
    // or a file first.
    std::unique_ptr<Editor> m_editor;
};

// Every later test calls loadedModule too, so loading it here first makes a broken module fail the
// run before any test starts.
void TestHost::initTestCase()
{
    // The one module of the whole run; its load failing stops the run.
    loadedModule();
    m_prototype.reset(loadedModule().newCanvasPrototype());
    // The unique_ptr now owns the returned object and deletes it when the test object is
    // destroyed.
    m_prototypeObject.reset(m_prototype->dataObject());
    m_editor = std::make_unique<Editor>(loadedModule());
}

// Two captions (one of each variant) and one template go through write and read. The read must
// give an equal project, null stays null, and the startPts extremes survive. Writing the result
// again must give the first bytes exactly, so the writer is deterministic for equal data.
void TestHost::roundTrip()
{
    const kxa::DObj_User *user = m_prototypeObject->user;
    ProjectData project;
    project.frameRate = 30;
    project.captions.push_back(richObject(user, 0));
    project.captions.push_back(richObject(user, 1));
    auto tile = richObject(user, 0);
    // A template carries no timing, so its user part is deleted and cleared before it joins the
    // templates.
    delete tile->user;
    tile->user = nullptr;
    tile->kind = kxa::LibraryKind;
    project.templates.push_back(std::move(tile));

    const QByteArray first = projectfile::write(project);
    ProjectData back;
    QString error;
    QVERIFY2(projectfile::read(first, user, &back, &error), qPrintable(error));
    QVERIFY(sameProject(project, back));
    QCOMPARE(back.frameRate, 30);
    QVERIFY(back.captions[1]->name.isNull());
    QVERIFY(!back.captions[0]->filePath.isNull());
    QCOMPARE(back.captions[0]->user->startPts, 0);
    QCOMPARE(back.captions[1]->user->startPts, INT_MIN);
    QCOMPARE(projectfile::write(back), first);

    // Files are written whole or not at all.
    QTemporaryDir dir;
    // save and load through a real file must give the same bytes as the in-memory write.
    const QString path = dir.filePath(QStringLiteral("p.textitem"));
    QVERIFY(projectfile::save(path, project, &error));
    ProjectData loaded;
    QVERIFY2(projectfile::load(path, user, &loaded, &error), qPrintable(error));
    QCOMPARE(projectfile::write(loaded), first);
}

void TestHost::sampleResavesIdentically()
{
    QString error;
    // The sample has no frameRate element, so the editor must fall back to DefaultFrameRate.
    QVERIFY2(m_editor->openBytes(sampleFile(), &error), qPrintable(error));
    QVERIFY(!sampleFile().contains("frameRate"));
    QCOMPARE(m_editor->frameRate(), DefaultFrameRate);
    QCOMPARE(m_editor->captionCount(), 3);
    // The sample's templates are built into the editor as well; each shows once.
    QCOMPARE(m_editor->projectData().templates.size(), size_t(3));
    QCOMPARE(m_editor->templateCount(), 6);
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.textitem"));
    const QString b = dir.filePath(QStringLiteral("b.textitem"));
    // Save, reopen, save again: identical bytes mean that opening and saving is a fixed point for
    // the sample.
    QVERIFY(m_editor->save(a, &error));
    QVERIFY(m_editor->open(a, &error));
    QVERIFY(m_editor->save(b, &error));
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    QCOMPARE(fb.readAll(), fa.readAll());
}

void TestHost::badFiles_data()
{
    // An empty reason matches any message, because every string contains the empty string; such
    // rows only require that some error is given.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // part of the message, when it matters
    const QByteArray good = sampleFile();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("truncated") << good.left(good.size() / 2) << QString();
    QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?><project version=\"1\"/>")
                                << QString();
    QTest::newRow("wrong version") << QByteArray("<textitem-project version=\"2\"/>") << QString();
    QTest::newRow("foreign xml") << QByteArray("<html><body>hi</body></html>") << QString();
    // Ten thousand unclosed nested elements; the reader must fail with an error rather than run
    // out of stack.
    QByteArray deep = "<textitem-project version=\"1\"><captions>";
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    QTest::newRow("10,000-deep nest") << deep << QString();
    // a is 10 characters and each entity repeats the one before it ten times, so &d; would expand
    // to 10,000 characters. The open must still fail.
    QTest::newRow("entity bomb")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                      "<textitem-project version=\"1\"><captions>&d;</captions></textitem-project>")
        << QString();
    // The open must fail rather than read the file that the entity names.
    QTest::newRow("external entity")
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
               "<textitem-project version=\"1\">&e;</textitem-project>")
        << QString();
    QByteArray twoGig = good;
    // 2147483648 is INT_MAX + 1, so it cannot be held in an int.
    twoGig.replace("transparency=\"230\"", "transparency=\"2147483648\"");
    QTest::newRow("2 GB number") << twoGig << QString();
    QByteArray malformed = good;
    malformed.replace("<rotation>12</rotation>", "<rotation>1.2.3</rotation>");
    QTest::newRow("malformed number") << malformed << QString();
    QByteArray unknown = good;
    unknown.replace("<further>0</further>", "<further>0</further><surprise/>");
    QTest::newRow("unknown element") << unknown << QString();
    QByteArray badUtf8 = good;
    // The replacement bytes can never occur in UTF-8.
    badUtf8.replace("开场字幕", "\xff\xfe\xfd");
    QTest::newRow("non-UTF-8 bytes") << badUtf8 << QString();
    QByteArray badType = good;
    badType.replace("type=\"17\"", "type=\"99\"");
    QTest::newRow("unknown value type") << badType << QString();
    QByteArray duplicate = good;
    // Renaming the color key makes content appear twice in one property list.
    duplicate.replace("<key>color</key>", "<key>content</key>");
    QTest::newRow("repeated key") << duplicate << QString();
    QTest::newRow("trailing element") << good + "<more/>" << QString();
    // A PNG signature and the start of a header. The embedded zero bytes are why the length 16 is
    // given explicitly.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QString();

    QByteArray latin1 = good;
    latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    // From here on, rows also name a word the message must contain.
    QTest::newRow("declared ISO-8859-1") << latin1 << QStringLiteral("UTF-8");
    QByteArray attributes = "<textitem-project version=\"1\"";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    attributes += "/>";
    QTest::newRow("100,000 attributes") << attributes << QStringLiteral("attributes");
    QByteArray longText = good;
    // One byte past the reader's text limit.
    longText.replace("欢迎使用 TextItem 字幕", QByteArray(projectfile::MaxTextBytes + 1, 'x'));
    QTest::newRow("text over the limit") << longText << QStringLiteral("65536 bytes");
    QByteArray longName = good;
    longName.replace("<name>开场字幕</name>",
                     "<name>" + QByteArray(projectfile::MaxNameLength + 1, 'n') + "</name>");
    QTest::newRow("name over the limit") << longName << QStringLiteral("32767 characters");
    QByteArray longKey = good;
    longKey.replace("<key>color</key>",
                    "<key>" + QByteArray(projectfile::MaxKeyBytes + 1, 'k') + "</key>");
    QTest::newRow("key over the limit") << longKey << QStringLiteral("1024 bytes");

    // A megabyte in one value: the message quotes only its start.
    const QByteArray huge(1024 * 1024, '7');
    QByteArray hugeNumber = good;
    hugeNumber.replace("transparency=\"230\"", "transparency=\"" + huge + "x\"");
    QTest::newRow("1 MB attribute") << hugeNumber << QStringLiteral("transparency");
    QByteArray longElement = good;
    longElement.replace("<further>0</further>",
                        "<further>0</further><x" + QByteArray(3000, 'x') + "/>");
    QTest::newRow("3,000-character element name")
        << longElement << QStringLiteral("unexpected element");
    QByteArray hugeRotation = good;
    hugeRotation.replace("<rotation>12</rotation>", "<rotation>" + huge + "x</rotation>");
    QTest::newRow("1 MB number") << hugeRotation << QStringLiteral("not a number");
    // Each of nan, inf and -inf is placed in a position, a width and a rotation, three rows per
    // word; addRow formats the row names.
    for (const char *word : {"nan", "inf", "-inf"}) {
        QByteArray position = good;
        position.replace("<position x=\"640\"", "<position x=\"" + QByteArray(word) + "\"");
        QTest::addRow("position %s", word) << position << QStringLiteral("not a number");
        QByteArray rect = good;
        rect.replace("width=\"900\"", "width=\"" + QByteArray(word) + "\"");
        QTest::addRow("width %s", word) << rect << QStringLiteral("not a number");
        QByteArray rotation = good;
        rotation.replace("<rotation>12</rotation>",
                         "<rotation>" + QByteArray(word) + "</rotation>");
        QTest::addRow("rotation %s", word) << rotation << QStringLiteral("not a number");
    }
    const QByteArray root = "<textitem-project version=\"1\">";
    // Inserts the element directly after the root start tag, so the frame rate comes before
    // everything else in the sample.
    auto withRate = [&](const QByteArray &element) {
        QByteArray b = good;
        return b.replace(root, root + element);
    };
    QTest::newRow("frame rate 0") << withRate("<frameRate>0</frameRate>") << QString();
    // The values around these rows are just outside what a frame rate may be: zero, above the
    // accepted range, fractional, not a number, given twice, or with children.
    QTest::newRow("frame rate too high") << withRate("<frameRate>241</frameRate>") << QString();
    QTest::newRow("frame rate not whole") << withRate("<frameRate>29.97</frameRate>") << QString();
    QTest::newRow("frame rate words") << withRate("<frameRate>fast</frameRate>") << QString();
    QTest::newRow("frame rate twice")
        << withRate("<frameRate>24</frameRate><frameRate>24</frameRate>") << QString();
    QTest::newRow("frame rate with children")
        << withRate("<frameRate><n>24</n></frameRate>") << QString();
}

void TestHost::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString error;
    // The editor holds the sample with an unsaved name change, and its written form is kept. A
    // failed open must leave this project, edit included, exactly as it was.
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    m_editor->caption(0)->dataObject()->name = QStringLiteral("edited, unsaved");
    const QByteArray before = projectfile::write(m_editor->projectData());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.textitem"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    error.clear();
    // Every row must be refused with a non-empty message that contains the row's reason and stays
    // shorter than 400 characters.
    QVERIFY(!m_editor->open(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.size() < 400, qPrintable(error.left(400)));
    QCOMPARE(projectfile::write(m_editor->projectData()), before);
    QCOMPARE(m_editor->captionCount(), 3);
}

void TestHost::failedSaveKeepsOldFile_data()
{
    // tmpfs rows fill a 256 KiB tmpfs until room bytes are left; the other rows cap file size at
    // room bytes in an ordinary directory.
    QTest::addColumn<bool>("tmpfs");
    QTest::addColumn<qint64>("room"); // bytes left free, or the file size limit
    QTest::addColumn<int>("newBytes");
    QTest::addColumn<int>("errorNumber");
    // 600 KiB cannot fit into 64 KiB of free space, so the save fails with ENOSPC.
    QTest::newRow("600 KB into 64 KB free") << true << qint64(64 * 1024) << 600 * 1024 << ENOSPC;
    QTest::newRow("small project, disk full") << true << qint64(0) << 200 << ENOSPC;
    // 61440 bytes (60 KiB) of a 600 KiB project can be written before the limit refuses the rest
    // with EFBIG.
    QTest::newRow("short write, then refused") << false << qint64(61440) << 600 * 1024 << EFBIG;
    QTest::newRow("first write refused") << false << qint64(0) << 200 << EFBIG;
}

void TestHost::failedSaveKeepsOldFile()
{
    QFETCH(bool, tmpfs);
    QFETCH(qint64, room);
    QFETCH(int, newBytes);
    QFETCH(int, errorNumber);

    std::unique_ptr<SmallFileSystem> fs;
    QTemporaryDir plainDir;
    QString path = plainDir.filePath(QStringLiteral("p.textitem"));
    if (tmpfs) {
        fs = std::make_unique<SmallFileSystem>(256);
        if (!fs->mounted())
            QSKIP(qPrintable(fs->why()));
        path = fs->filePath(QStringLiteral("p.textitem"));
    }
    QString error;
    // The old file of about 3000 bytes is written before any limit is in place.
    QVERIFY2(projectfile::save(path, captionProject(3000, 'o'), &error), qPrintable(error));
    const QByteArray old = contents(path);

    {
        std::unique_ptr<FileSizeLimit> limit;
        if (tmpfs)
            fs->fill(room);
        else
            limit = std::make_unique<FileSizeLimit>(rlim_t(room));
        error.clear();
        QVERIFY(!projectfile::save(path, captionProject(newBytes, 'n'), &error));
    }
    // The message must contain the system's text for the errno, which shows that the real cause
    // reached the user.
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(contents(path), old);
    const QStringList left = tmpfs ? fs->entries() : QDir(plainDir.path()).entryList(QDir::Files);
    // filter keeps every name that contains p.textitem, so a leftover file named after the project
    // would make this list longer than one.
    QCOMPARE(left.filter(QStringLiteral("p.textitem")), QStringList{QStringLiteral("p.textitem")});
}

void TestHost::saveRefusesWhatCannotBeReopened_data()
{
    QTest::addColumn<int>("captions");
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<QString>("reason");
    // One caption whose text is one byte too long; the message names it as caption 1.
    QTest::newRow("text over the limit") << 1 << projectfile::MaxTextBytes + 1 << 10
                                         << QStringLiteral("caption 1 has a text longer");
    // Two captions whose names are too long; the message names caption 1, the first of them.
    QTest::newRow("name over the limit") << 2 << 10 << projectfile::MaxNameLength + 1
                                         << QStringLiteral("caption 1 has a name longer");
    // Every '&' is written as "&amp;": texts within their limit, a file beyond the reader's.
    QTest::newRow("file over the limit")
        << int(projectfile::MaxBytes / 5 / projectfile::MaxTextBytes + 2)
        << projectfile::MaxTextBytes << 10
        << QStringLiteral("%1 MiB").arg(projectfile::MaxBytes / (1024 * 1024));
}

void TestHost::saveRefusesWhatCannotBeReopened()
{
    QFETCH(int, captions);
    QFETCH(int, textBytes);
    QFETCH(int, nameLength);
    QFETCH(QString, reason);
    ProjectData project;
    for (int i = 0; i < captions; ++i) {
        project.captions.push_back(textCaption(textBytes, '&'));
        project.captions.back()->name = QString(nameLength, QLatin1Char('n'));
    }
    QString error;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.textitem"));
    // A small valid file is saved first, so the refused save has something to leave untouched.
    QVERIFY(projectfile::save(path, captionProject(100), &error));
    const QByteArray old = contents(path);
    // The save must refuse before it writes; the old bytes stay as they were.
    QVERIFY(!projectfile::save(path, project, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(contents(path), old);
}

void TestHost::specialFiles_data()
{
    QTest::addColumn<QString>("path"); // empty: a FIFO
    QTest::newRow("FIFO") << QString();
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("folder") << QDir::tempPath();
}

void TestHost::specialFiles()
{
    QFETCH(QString, path);
    // The Fifo is created in every row but only used when path is empty.
    Fifo fifo;
    if (path.isEmpty()) {
        QVERIFY(fifo.made());
        path = fifo.path();
    }
    QString error;
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    // Every row must be refused with the same message, and the open project must keep its 3
    // captions.
    QVERIFY(!m_editor->open(path, &error));
    QCOMPARE(error, QStringLiteral("not a file this editor can open"));
    QCOMPARE(m_editor->captionCount(), 3);
    // The Fifo helper must report that no reader waited on it: the open did not block on the pipe.
    QVERIFY(!fifo.readerWaited());
}

void TestHost::textSurvivesSelectEditUndo()
{
    QString error;
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    // Line breaks and spaces the text box shows differently from how they are stored.
    const QString text = QStringLiteral("第一行\r\n第二行\u2028第三\u00a0行\r\n");
    m_editor->caption(0)->dataObject()->properties.insert_data(
        kxa::Key::Content, kxa::Value::text(text.toUtf8()), true);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.textitem"));
    const QString again = dir.filePath(QStringLiteral("again.textitem"));
    // Saved and reopened, so the comparison below starts from a written file and an empty undo
    // stack.
    QVERIFY(m_editor->save(original, &error));
    QVERIFY(m_editor->open(original, &error));

    kxa::KXObjectItem *caption = m_editor->caption(0);
    // Opening the edit panel shows the text in its box; that alone must not record an undo step or
    // change the stored text.
    QWidget *panel = caption->menuForEdit();
    QCOMPARE(m_editor->undoStack()->count(), 0);
    panel->findChild<QToolButton *>(QLatin1String(PanelName::BoldButton))->click();
    panel->findChild<QSpinBox *>(QLatin1String(PanelName::SpinBoxRotate))->setValue(33);
    // Bold and rotation give exactly two undo steps.
    QCOMPARE(m_editor->undoStack()->count(), 2);
    while (m_editor->undoStack()->canUndo())
        m_editor->undoStack()->undo();
    QVERIFY(m_editor->save(again, &error));
    // After undoing both, the file must match the original byte for byte, CRLF and special spaces
    // included.
    QCOMPARE(contents(again), contents(original));

    // A real edit still writes, as the box has it.
    auto *box = panel->findChild<QPlainTextEdit *>(QLatin1String(PanelName::PlainTextEdit));
    // Typing at the end makes the box's own text the stored text: CRLF and U+2028 become "\n", the
    // no-break space becomes a plain space, and the final line break is followed by "!".
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(QStringLiteral("!"));
    QCOMPARE(QString::fromUtf8(
                 caption->dataObject()->get_data(kxa::Key::Content, kxa::Value(), false).get()),
             QStringLiteral("第一行\n第二行\n第三 行\n!"));
    // Only the new edit counts now; the two undone steps no longer add to the count.
    QCOMPARE(m_editor->undoStack()->count(), 1);
}

void TestHost::dropFromTemplateThenDeleteAndUndo()
{
    QString error;
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    // The playhead is at frame 120, so the dropped caption starts there.
    m_editor->playhead()->seek(120);
    const int before = m_editor->captionCount();
    kxa::KXObjectItem *caption = m_editor->addFromTemplate(1, QPointF(300, 400));
    QVERIFY(caption);
    QCOMPARE(m_editor->captionCount(), before + 1);
    const kxa::DObject *o = caption->dataObject();
    // It starts at the playhead with a 500-frame duration, and it takes its name and font from the
    // tile.
    QCOMPARE(o->user->startPts, 120);
    QCOMPARE(o->user->duration, 500);
    QCOMPARE(o->position, QPointF(300, 400));
    QCOMPARE(o->name, m_editor->templateTile(1)->dataObject()->name);
    QCOMPARE(o->get_data(kxa::Key::Font, kxa::Value(), false).bytes(),
             m_editor->templateTile(1)
                 ->dataObject()
                 ->get_data(kxa::Key::Font, kxa::Value(), false)
                 .bytes());
    // The new caption is the last one, at index before, so its timeline clip has the same index,
    // and each item points at the other.
    kxa::KXObjectItem *clip = TimelineScene::of(m_editor.get())->clip(before);
    QCOMPARE(caption->peerItem(), clip);
    QCOMPARE(clip->peerItem(), caption);
    QVERIFY(clip->scene() == TimelineScene::of(m_editor.get())->scene());
    QVERIFY(caption->scene() == m_editor->canvasScene());
    // The span is 120 to 620 with the end excluded: frame 619 is still working, 620 is not.
    QVERIFY(clip->isWorkingPts(619, true));
    QVERIFY(!clip->isWorkingPts(620, true));
    // A copy of the state, to compare after the delete is undone.
    const kxa::DObject saved = *o;

    // Deleting takes both the caption and its clip out of their scenes.
    m_editor->removeCaption(caption);
    QCOMPARE(m_editor->captionCount(), before);
    QVERIFY(!caption->scene());
    QVERIFY(!clip->scene());
    // Undo must bring back the same objects, at the same index, in their scenes, with unchanged
    // state.
    m_editor->undoStack()->undo();
    QCOMPARE(m_editor->captionCount(), before + 1);
    QCOMPARE(m_editor->caption(before), caption);
    QVERIFY(caption->scene() == m_editor->canvasScene());
    QVERIFY(clip->scene() == TimelineScene::of(m_editor.get())->scene());
    QVERIFY(kxa::sameState(*caption->dataObject(), saved));
    // The second undo removes the dropped caption; redo adds it again.
    m_editor->undoStack()->undo(); // the drop itself
    QCOMPARE(m_editor->captionCount(), before);
    m_editor->undoStack()->redo();
    QCOMPARE(m_editor->captionCount(), before + 1);
}

void TestHost::renameUndoReachesClip()
{
    QString error;
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    kxa::KXObjectItem *caption = m_editor->caption(0);
    const QString old = caption->dataObject()->name;
    // The snapshot is taken before the name changes, so undo can return to the old name.
    caption->snapshot(kxa::Undo_Property, kxa::Undo_Name);
    caption->dataObject()->name = QStringLiteral("renamed");
    m_editor->undoStack()->undo();
    // QTRY polls the event loop until the timeline clip shows the old name, so the update may
    // arrive after undo returns.
    QTRY_COMPARE(TimelineScene::of(m_editor.get())->clip(0)->dataObject()->name, old);
}

void TestHost::film()
{
    // 20,000 captions in sequence: the editor must load them with one projectChanged signal and
    // find the right one for any frame.
    const int count = 20000;
    const QByteArray bytes = ::film(m_prototypeObject->user, count);
    QSignalSpy changed(m_editor.get(), &Editor::projectChanged);
    QString error;
    QVERIFY2(m_editor->openBytes(bytes, &error), qPrintable(error));
    QCOMPARE(m_editor->captionCount(), count);
    // Announced once, each clip at its span; one after the other, they share the first track.
    QCOMPARE(changed.count(), 1);
    for (int i : {0, 1, count / 2, count - 1}) {
        const kxa::DObject *clip = TimelineScene::of(m_editor.get())->clip(i)->dataObject();
        QCOMPARE(clip->name, QStringLiteral("Line %1").arg(i));
        // Each clip is centred on its 10-frame span: caption i covers frames 10i to 10i + 10, so
        // its middle is 10i + 5, and caption 1 sits at 15 frames. Because the spans never overlap,
        // all clips share the first track, half a track height down.
        QCOMPARE(clip->position.x(), (i * 10 + 5) * TimelineScene::PixelsPerFrame);
        QCOMPARE(clip->position.y(), 0.5 * TimelineScene::TrackHeight);
    }

    // Only what plays is on the canvas, and drawn there.
    auto onCanvas = [this] {
        QList<int> shown;
        for (QGraphicsItem *item : m_editor->canvasScene()->items()) {
            const int i = m_editor->indexOf(dynamic_cast<kxa::KXObjectItem *>(item));
            if (i >= 0)
                shown << i;
        }
        return shown;
    };
    QCOMPARE(onCanvas(), QList<int>{0});
    // 5, 17, 123456 and 199999 map to captions 0, 1, 12345 and 19999, the last frame of the last
    // caption; then 40 goes back to caption 4.
    for (int t : {5, 17, 123456, 199999, 40}) {
        m_editor->playhead()->seek(t);
        m_editor->playFrame();
        QCOMPARE(onCanvas(), QList<int>{t / 10});
        QVERIFY(m_editor->caption(t / 10)->isVisible());
    }
    // Draws only caption 4's box onto black and counts pixels with strong red and little green, so
    // the caption on the canvas must have been drawn.
    const QRectF box = m_editor->caption(4)->sceneBoundingRect();
    QImage frame(box.size().toSize(), QImage::Format_ARGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    m_editor->canvasScene()->render(&painter, QRectF(frame.rect()), box);
    painter.end();
    int red = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            red += qRed(frame.pixel(x, y)) > 200 && qGreen(frame.pixel(x, y)) < 80;
    QVERIFY(red > 20);

    // Selecting a clip on the timeline selects its caption on the canvas.
    MainWindow window(m_editor.get());
    // With a main window over the editor, selecting clip 4 on the timeline must select exactly
    // caption 4 on the canvas.
    TimelineScene::of(m_editor.get())->clip(4)->setSelected(true);
    QCOMPARE(m_editor->canvasScene()->selectedItems(),
             QList<QGraphicsItem *>{m_editor->caption(4)});

    // Deleting it and taking that back.
    kxa::KXObjectItem *caption = m_editor->caption(4);
    m_editor->removeCaption(caption);
    QCOMPARE(m_editor->captionCount(), count - 1);
    QVERIFY(onCanvas().isEmpty());
    QCOMPARE(TimelineScene::of(m_editor.get())->clip(4)->dataObject()->name,
             QStringLiteral("Line 5"));
    m_editor->undoStack()->undo();
    QCOMPARE(m_editor->captionCount(), count);
    QCOMPARE(m_editor->caption(4), caption);
    QCOMPARE(onCanvas(), QList<int>{4});
    // The restored clip returns to 4 * 10 + 5 = 45 frames; QTRY waits for the timeline to catch
    // up.
    QTRY_COMPARE(TimelineScene::of(m_editor.get())->clip(4)->dataObject()->position.x(),
                 45 * TimelineScene::PixelsPerFrame);
    QCOMPARE(TimelineScene::of(m_editor.get())->clip(4)->dataObject()->position.y(),
             0.5 * TimelineScene::TrackHeight);
}

void TestHost::missingModule_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("message");
    // A module path that does not exist; the message must quote the path.
    QTest::newRow("no file") << QStringLiteral("/no/such/libtextItem.so")
                             << QStringLiteral("/no/such/libtextItem.so");
    // A real library that lacks the named entry point; the message must name it.
    QTest::newRow("no entry points")
        << QStringLiteral(KXA_LIBRARY_PATH) << QStringLiteral("get_kx_mvedit_object_item");
}

void TestHost::missingModule()
{
    QFETCH(QString, module);
    QFETCH(QString, message);
    // Exit code 2 and exactly one line starting with the program's prefix: the failure is reported
    // once.
    const HostRun run = runHost(
        {QStringLiteral("--module"), module, QStringLiteral("--screenshot"), QDir::tempPath()});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.stderrText.contains(message), qPrintable(run.stderrText));
    const QStringList ours = run.stderrText.split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("^textitem-host: ")));
    QCOMPARE(ours.size(), 1);
}

void TestHost::badProjectHeadless()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.textitem"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first 300 bytes of the sample, so the file breaks off in the middle.
    f.write(sampleFile().left(300));
    f.close();
    const HostRun run = runHost({QStringLiteral("--module"), QStringLiteral(TEXTITEM_MODULE_PATH),
                                 QStringLiteral("--screenshot"), dir.path(), path});
    // The host must name the unreadable file and exit with 2 without writing a screenshot.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.stderrText.contains(QStringLiteral("cannot open ")) &&
                 run.stderrText.contains(path),
             qPrintable(run.stderrText));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("editor.png"))));
}

void TestHost::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    // Nothing here needs a display; without one, the program must still answer.
    QTest::newRow("help") << QStringList{"--help"} << false << 0 << "[options] [project]";
    QTest::newRow("version") << QStringList{"--version"} << false << 0 << "textitem-host 1.0";
    // An unknown option exits with 1; the other argument errors exit with 2.
    QTest::newRow("unknown option")
        << QStringList{"--frobnicate"} << false << 1 << "Unknown option 'frobnicate'";
    QTest::newRow("two projects") << QStringList{"a.textitem", "b.textitem"} << false << 2
                                  << "one project at a time";
    QTest::newRow("bad autosave") << QStringList{"--autosave", "soon"} << false << 2
                                  << "--autosave takes a number of seconds";
    // A folder given as the project, with an offscreen display, must be refused by name.
    QTest::newRow("not a project")
        << QStringList{"--screenshot", QDir::tempPath(), QDir::tempPath()} << true << 2
        << "cannot open " + QDir::tempPath();
}

void TestHost::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    const HostRun run = runHost(QStringList{"--module", TEXTITEM_MODULE_PATH} + arguments, display);
    // Output is searched in both streams together, so a row need not say which stream it expects.
    const QString all = run.stdoutText + run.stderrText;
    QVERIFY2(all.contains(output), qPrintable(all));
    QCOMPARE(run.exitCode, exitCode);
}

// As --help says: a path that does not exist starts a new project, whatever else is asked.
void TestHost::missingProjectIsNewInEveryMode_data()
{
    QTest::addColumn<QStringList>("arguments"); // IN: a SubRip file, OUT: a folder to write in
    QTest::addColumn<QString>("written");
    QTest::newRow("export subtitles")
        << QStringList{"--export-subtitles", "OUT/out.srt"} << "out.srt";
    QTest::newRow("import and export")
        << QStringList{"--import", "IN", "--export-subtitles", "OUT/out.vtt"} << "out.vtt";
}

void TestHost::missingProjectIsNewInEveryMode()
{
    // Replacement works on substrings: "OUT/out.srt" becomes the temporary directory followed by
    // "/out.srt".
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.srt")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    // One SubRip cue, enough for an import to find a subtitle.
    in.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    in.close();
    arguments.replaceInStrings(QStringLiteral("IN"), in.fileName());
    arguments.replaceInStrings(QStringLiteral("OUT"), dir.path());
    const QString project = dir.filePath(QStringLiteral("new.textitem"));
    const HostRun run =
        runHost(QStringList{"--module", TEXTITEM_MODULE_PATH} + arguments + QStringList{project});
    // The project path does not exist. The run must still succeed, write the export, and leave no
    // project file behind.
    QVERIFY2(run.exitCode == 0, qPrintable(run.stderrText));
    QVERIFY(QFile::exists(dir.filePath(written)));
    QVERIFY(!QFile::exists(project));
}

void TestHost::newProjectHasTheEditorsTemplates()
{
    // A fresh editor shows the 6 built-in templates before and after newProject, while the project
    // itself holds none.
    Editor editor(loadedModule());
    QCOMPARE(editor.templateCount(), 6);
    editor.newProject();
    QCOMPARE(editor.captionCount(), 0);
    QCOMPARE(editor.templateCount(), 6);
    QVERIFY(editor.projectData().templates.empty());
    QVERIFY(editor.addFromTemplate(3, QPointF(640, 600)));
    // Template 3 gives its name to the caption made from it.
    QCOMPARE(editor.caption(0)->dataObject()->name, QStringLiteral("白色字幕"));
    for (int i = 0; i < editor.templateCount(); ++i)
        QCOMPARE(editor.library()->origin(i), TemplateLibrary::Origin::BuiltIn);

    // A project's own templates come after the editor's and are saved with it.
    QString error;
    QVERIFY(editor.openBytes(sampleFile(), &error));
    ProjectData project = editor.projectData();
    // A new id keeps this template from matching a built-in one, so it appears as a seventh tile,
    // after the built-ins, with Project origin. The project still holds all 3 templates.
    project.templates.front()->id = QUuid::createUuid();
    QVERIFY(editor.openBytes(projectfile::write(project), &error));
    QCOMPARE(editor.templateCount(), 7);
    QCOMPARE(editor.library()->origin(6), TemplateLibrary::Origin::Project);
    QCOMPARE(editor.projectData().templates.size(), size_t(3));
}

void TestHost::builtInTemplatesSpeakThePanelsLanguage()
{
    // A new Editor on each call builds the built-in templates under whatever translator is
    // installed at that moment.
    auto names = [this] {
        Editor editor(loadedModule());
        QStringList all;
        for (int i = 0; i < editor.templateCount(); ++i)
            all << editor.templateTile(i)->dataObject()->name;
        return all;
    };
    const QStringList chinese = names();
    BuiltInTexts english;
    QCoreApplication::installTranslator(&english);
    const QStringList translated = names();
    QCoreApplication::removeTranslator(&english);
    QVERIFY(chinese.contains(QStringLiteral("标题模板")));
    QCOMPARE(translated.size(), chinese.size());
    // U+2E80 begins the CJK Radicals Supplement block, so no translated name may keep a character
    // from that block or any above it.
    for (const QString &name : translated)
        QVERIFY2(
            std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x2e80; }),
            qPrintable(name));
    QVERIFY(translated.contains(QStringLiteral("Title")));
    QVERIFY(translated.contains(QStringLiteral("subtitle")));
}

void TestHost::userTemplates()
{
    QTemporaryDir dir;
    // The file's folder does not exist yet, and neither does the file; loading must still succeed.
    const QString file = dir.filePath(QStringLiteral("mine/templates.textitem"));
    QString error;
    auto editor = std::make_unique<Editor>(loadedModule());
    const int builtIn = editor->templateCount();
    QVERIFY2(editor->library()->loadUserTemplates(file, &error), qPrintable(error));
    QVERIFY(editor->openBytes(sampleFile(), &error));
    const kxa::DObject caption = *editor->caption(1)->dataObject();
    QVERIFY2(editor->library()->saveAsTemplate(caption, QStringLiteral("mine"), &error),
             qPrintable(error));
    // A saved template is added after the built-ins with User origin and written to the file,
    // folder included.
    QCOMPARE(editor->templateCount(), builtIn + 1);
    QCOMPARE(editor->library()->origin(builtIn), TemplateLibrary::Origin::User);
    QCOMPARE(editor->templateTile(builtIn)->dataObject()->name, QStringLiteral("mine"));
    QVERIFY(QFile::exists(file));
    // Index 0 is built in, so renaming it is refused.
    QVERIFY(!editor->library()->renameUserTemplate(0, QStringLiteral("x"), &error));
    QVERIFY2(editor->library()->renameUserTemplate(builtIn, QStringLiteral("my look"), &error),
             qPrintable(error));

    // In the next session, and in a new project: the look without the text.
    editor = std::make_unique<Editor>(loadedModule());
    QVERIFY(editor->library()->loadUserTemplates(file, &error));
    // newProject must keep the user template.
    editor->newProject();
    QCOMPARE(editor->templateCount(), builtIn + 1);
    QCOMPARE(editor->templateTile(builtIn)->dataObject()->name, QStringLiteral("my look"));
    kxa::KXObjectItem *made = editor->addFromTemplate(builtIn, QPointF(100, 100));
    QVERIFY(made);
    // The caption's box comes with its look.
    QCOMPARE(made->dataObject()->rect.size(), caption.rect.size());
    QCOMPARE(made->dataObject()->name, QStringLiteral("my look"));
    // A caption made from the template copies font, colour and desktop flag, but its content
    // differs from the caption the template was saved from.
    for (const char *key : {kxa::Key::Font, kxa::Key::Color, kxa::Key::DesktopText})
        QVERIFY2(made->dataObject()->get_data(key, kxa::Value(), false) ==
                     caption.get_data(key, kxa::Value(), false),
                 key);
    QVERIFY(made->dataObject()->get_data(kxa::Key::Content, kxa::Value(), false).bytes() !=
            caption.get_data(kxa::Key::Content, kxa::Value(), false).bytes());

    // Removing a built-in is refused. Removing the user template shrinks the list, and reloading
    // the file shows that the removal was saved.
    QVERIFY(!editor->library()->removeUserTemplate(0, &error));
    QVERIFY2(editor->library()->removeUserTemplate(builtIn, &error), qPrintable(error));
    QCOMPARE(editor->templateCount(), builtIn);
    QVERIFY(editor->library()->loadUserTemplates(file, &error));
    QCOMPARE(editor->templateCount(), builtIn);

    // A broken file is reported and leaves the built-in templates.
    QFile broken(file);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A file cut off inside its root tag must be refused, and the list keeps only the built-ins.
    broken.write("<textitem-project");
    broken.close();
    QVERIFY(!editor->library()->loadUserTemplates(file, &error));
    QCOMPARE(editor->templateCount(), builtIn);
}

// Tiles keep their pictures between paints; a template that changes shows the change in its
// tile at once.
void TestHost::templateTilesShowTheirChanges()
{
    // User templates come from an empty temporary folder, so the red template is the only one
    // after the built-ins and takes index mine.
    QTemporaryDir dir;
    QString error;
    Editor editor(loadedModule());
    QVERIFY2(editor.library()->loadUserTemplates(dir.filePath(QStringLiteral("templates.textitem")),
                                                 &error),
             qPrintable(error));
    QVERIFY(editor.openBytes(sampleFile(), &error));
    const int mine = editor.templateCount();
    kxa::DObject look = *editor.caption(0)->dataObject();
    look.properties.insert_data(kxa::Key::Color, kxa::Value::color(0xFFFF0000u), true);
    QVERIFY2(editor.library()->saveAsTemplate(look, QStringLiteral("red"), &error),
             qPrintable(error));
    QGraphicsView view(editor.libraryScene());
    view.resize(400, 1200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Maps the tile's scene rectangle into viewport pixels and grabs only that region, as RGB32 so
    // pixels compare without alpha.
    auto tile = [&](int i) {
        const QRect r =
            view.mapFromScene(editor.templateTile(i)->sceneBoundingRect()).boundingRect();
        return view.viewport()->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Counts pixels within 40 of the given colour on every channel.
    auto pixelsLike = [](const QImage &image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qAbs(qRed(p) - qRed(colour)) < 40 && qAbs(qGreen(p) - qGreen(colour)) < 40 &&
                     qAbs(qBlue(p) - qBlue(colour)) < 40;
            }
        return n;
    };
    const QImage red = tile(mine);
    QVERIFY(pixelsLike(red, qRgb(255, 0, 0)) > 10);
    // A second grab with no change in between must give the same picture.
    QCOMPARE(tile(mine), red);

    // Renamed: its label.
    QVERIFY(editor.library()->renameUserTemplate(mine, QStringLiteral("a longer name"), &error));
    // The new name changes the label, so the picture differs, but the red sample stays.
    const QImage renamed = tile(mine);
    QVERIFY(renamed != red);
    QVERIFY(pixelsLike(renamed, qRgb(255, 0, 0)) > 10);

    // The project's template of the same id in another colour: its sample words.
    auto projectTemplate = [&](QRgb colour) {
        auto t = std::make_unique<kxa::DObject>(look);
        t->kind = kxa::LibraryKind;
        t->id = QUuid(QStringLiteral("{5e0c1d1e-0000-4000-8000-000000000001}"));
        t->name = QStringLiteral("project");
        t->properties.remove(kxa::Key::Content);
        t->properties.insert_data(kxa::Key::Color, kxa::Value::color(colour), true);
        std::vector<std::unique_ptr<kxa::DObject>> templates;
        templates.push_back(std::move(t));
        editor.library()->setProjectTemplates(std::move(templates));
    };
    projectTemplate(0xFF00C000u);
    // The project template comes after the built-in and user ones, so it is the last tile.
    const int project = editor.templateCount() - 1;
    QVERIFY(pixelsLike(tile(project), qRgb(0, 0xC0, 0)) > 10);
    projectTemplate(0xFF0000FFu);
    const QImage blue = tile(project);
    // Not one pixel of the old green may remain: the tile must repaint for the new colour under
    // the same id.
    QCOMPARE(pixelsLike(blue, qRgb(0, 0xC0, 0)), 0);
    QVERIFY(pixelsLike(blue, qRgb(0, 0, 255)) > 10);
}

// The window shown before any project is opened, as the host starts for an import: its
// timeline has a size of its own and paints.
void TestHost::windowOverAnEditorWithoutProject()
{
    // With no project opened, the timeline scene must already have a non-empty rectangle, and the
    // window must show and grab.
    Editor editor(loadedModule());
    QVERIFY(!TimelineScene::of(&editor)->scene()->sceneRect().isEmpty());
    MainWindow window(&editor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.grab().isNull());
}

void TestHost::undoOfADeleteBringsTheDesktopCopyBack()
{
    // Counts visible top-level widgets flagged as transparent for input, which here stand for
    // captions floating on the desktop.
    auto floating = [] {
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            shown += w->isVisible() && w->windowFlags().testFlag(Qt::WindowTransparentForInput);
        return shown;
    };
    Editor editor(loadedModule());
    QString error;
    QVERIFY(editor.openBytes(sampleFile(), &error));
    // The sample's second caption floats from frame 50 for 200 frames.
    editor.playhead()->seek(100);
    editor.playFrame();
    QCOMPARE(floating(), 1);
    // Deleting the caption takes its desktop copy away; undoing through the model brings it back,
    // visible.
    editor.removeCaption(editor.caption(1));
    QCOMPARE(floating(), 0);
    editor.model()->undo();
    QCOMPARE(floating(), 1);
    QVERIFY(editor.caption(1)->isVisible());
    // Out of its span it stays off the desktop and the canvas.
    editor.removeCaption(editor.caption(1));
    // At frame 300 the caption is outside its span, so the restored caption stays hidden and
    // nothing floats.
    editor.playhead()->seek(300);
    editor.model()->undo();
    QCOMPARE(floating(), 0);
    QVERIFY(!editor.caption(1)->isVisible());
}

void TestHost::recoveryCopies()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QString error;
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    const QByteArray expected = projectfile::write(m_editor->projectData());

    auto running = std::make_unique<Recovery>(folder);
    // A new folder has no copy. After write there is one, together with the project path given to
    // it.
    QVERIFY(!running->hasCopy());
    QVERIFY2(running->write(m_editor->projectData(), QStringLiteral("/work/p.textitem"), &error),
             qPrintable(error));
    QVERIFY(running->hasCopy());
    // Another editor leaves a running one's copy alone.
    Recovery other(folder);
    // Another Recovery on the same folder must not list the copy of an editor that is still
    // running.
    QVERIFY(other.leftBehind().isEmpty());

    // An editor that crashed leaves its copy without a lock holder.
    const QString crashed = QDir(folder).filePath(QStringLiteral("crashed.textitem"));
    QVERIFY(QFile::copy(running->copyFile(), crashed));
    QFile path(QDir(folder).filePath(QStringLiteral("crashed.path")));
    QVERIFY(path.open(QIODevice::WriteOnly));
    path.write("/work/p.textitem");
    path.close();
    const QList<Recovery::Copy> left = other.leftBehind();
    // The listed copy is the crashed file with its project path; opening it gives the saved
    // project byte for byte.
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().file, crashed);
    QCOMPARE(left.first().project, QStringLiteral("/work/p.textitem"));
    QVERIFY(m_editor->open(left.first().file, &error));
    QCOMPARE(projectfile::write(m_editor->projectData()), expected);
    // remove takes away both files of the copy, so nothing is left to list.
    Recovery::remove(left.first());
    QVERIFY(other.leftBehind().isEmpty());

    // A normal end takes the copy away.
    running.reset();
    // Destroying the running Recovery removes its own copy; no file of any kind remains in the
    // folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

void TestHost::recoveryKeepsWhereTheProjectIs()
{
    // A project opened by a relative path, through a link, and one not saved yet; the editor
    // restarts in another folder.
    QTemporaryDir dir;
    // The canonical path resolves any links in the temporary folder's path, so the expected paths
    // compare equal to the resolved ones.
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir(real).mkpath(QStringLiteral("work/sub")));
    QVERIFY(QDir(real).mkpath(QStringLiteral("elsewhere")));
    // link is a symbolic link to work, so a path through it must be kept as the real path under
    // work.
    QVERIFY(QFile::link(real + QStringLiteral("/work"), real + QStringLiteral("/link")));
    QFile project(real + QStringLiteral("/work/p.textitem"));
    QVERIFY(project.open(QIODevice::WriteOnly));
    project.close();
    const QString before = QDir::currentPath();
    // Relative paths in the rows are taken from work/sub.
    QVERIFY(QDir::setCurrent(real + QStringLiteral("/work/sub")));
    const QString folder = real + QStringLiteral("/recovery");
    QString error;
    QVERIFY(m_editor->openBytes(sampleFile(), &error));
    struct Row
    {
        QString given;
        QString kept;
    };
    // "../p.textitem" from work/sub is work/p.textitem; "../../link/p.textitem" reaches the same
    // file through the link; "new.textitem" does not exist and is kept in work/sub.
    const Row rows[] = {
        {QStringLiteral("../p.textitem"), real + QStringLiteral("/work/p.textitem")},
        {QStringLiteral("../../link/p.textitem"), real + QStringLiteral("/work/p.textitem")},
        {QStringLiteral("new.textitem"), real + QStringLiteral("/work/sub/new.textitem")},
    };
    for (const Row &row : rows) {
        auto running = std::make_unique<Recovery>(folder);
        QVERIFY2(running->write(m_editor->projectData(), row.given, &error), qPrintable(error));
        const QString crashed = QDir(folder).filePath(QStringLiteral("crashed.textitem"));
        QVERIFY(QFile::copy(running->copyFile(), crashed));
        // The path file has the copy's name with .path in place of .textitem; replace changes only
        // the returned string, not the copy's name.
        QVERIFY(QFile::copy(
            running->copyFile().replace(QStringLiteral(".textitem"), QStringLiteral(".path")),
            QDir(folder).filePath(QStringLiteral("crashed.path"))));
        // Ending the running Recovery removes its own copy, so only the simulated crash is left to
        // list.
        running.reset();
        // The current folder changes before reading, so the kept path must already have been
        // absolute when it was written.
        QVERIFY(QDir::setCurrent(real + QStringLiteral("/elsewhere")));
        const QList<Recovery::Copy> left = Recovery(folder).leftBehind();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().project, row.kept);
        Recovery::remove(left.first());
        // The working folder is restored for the next row, and after the loop the original folder
        // is restored for later tests.
        QVERIFY(QDir::setCurrent(real + QStringLiteral("/work/sub")));
    }
    QVERIFY(QDir::setCurrent(before));
}

QTEST_MAIN(TestHost)
#include "tst_host.moc"
