// Which folder may include which: the framework only itself, the module never the host, the
// host never the module, and nothing in the host but main.cpp and the headless modes the main
// window's folder.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    void includesPointOneWay_data();
    void includesPointOneWay();
};

void TestLayout::includesPointOneWay_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("allowed"); // folders its files may include from
    const QStringList module{"kxalib/",    "data/", "plugin/", "item/",
                             "floattext/", "menu/", "demo/"};
    QTest::newRow("framework") << "kxalib" << QStringList{"kxalib/"};
    // The framework links the records kept here.
    QTest::newRow("records") << "data" << QStringList{"kxalib/", "data/"};
    for (const char *folder : {"plugin", "item", "floattext", "menu", "demo"})
        QTest::addRow("module: %s", folder) << folder << module;
    QTest::newRow("host below the window")
        << "host" << QStringList{"kxalib/",        "host/project/",   "host/edit/",
                                 "host/timeline/", "host/transport/", "host/subtitles/",
                                 "host/video/",    "host/audio/",     "host/media/"};
    // Each room of the host, and the rooms it may use; the arrows point one way.
    QTest::newRow("host project")
        << "host/project"
        << QStringList{"kxalib/", "host/project/",
                       // A project keeps the guidelines its captions are checked against.
                       "host/subtitles/readability.h"};
    QTest::newRow("host media") << "host/media" << QStringList{"host/media/", "host/project/"};
    // Subtitle files know the project and FFmpeg, never the editor, the timeline or the window.
    QTest::newRow("host subtitles")
        << "host/subtitles"
        << QStringList{"kxalib/", "host/project/", "host/media/", "host/subtitles/"};
    // The film's sound is read with FFmpeg alone: it knows nothing of captions or the editor.
    QTest::newRow("host audio") << "host/audio"
                                << QStringList{"host/audio/", "host/media/ffmpeg.h",
                                               "host/project/jobrunner.h"};
    QTest::newRow("host edit") << "host/edit"
                               << QStringList{
                                      "kxalib/", "host/project/", "host/subtitles/", "host/edit/",
                                      // The project holds a play position and names its video; the
                                      // transport and the video room do the rest.
                                      "host/transport/playhead.h", "host/video/projectvideo.h"};
    QTest::newRow("host timeline")
        << "host/timeline" << QStringList{"kxalib/",     "host/project/", "host/media/",
                                          "host/audio/", "host/edit/",    "host/timeline/"};
    QTest::newRow("host transport")
        << "host/transport"
        << QStringList{"kxalib/", "host/project/", "host/media/", "host/edit/", "host/transport/"};
    QTest::newRow("host video") << "host/video"
                                << QStringList{"kxalib/",         "host/project/",   "host/media/",
                                               "host/audio/",     "host/subtitles/", "host/edit/",
                                               "host/transport/", "host/video/"};
    QTest::newRow("host window") << "host/window" << QStringList{"kxalib/", "host/"};
    // The headless modes sit at the top with main.cpp: a screenshot shows the main window.
    QTest::newRow("host command line") << "host/cli" << QStringList{"kxalib/", "host/"};
}

void TestLayout::includesPointOneWay()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, allowed);
    const QString root = QStringLiteral(SOURCE_DIR "/");
    const QRegularExpression include(QStringLiteral("^#include \"([^\"]+)\""),
                                     QRegularExpression::MultilineOption);
    QStringList wrong;
    int files = 0;
    QDirIterator it(root + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(root.size());
        // The window's folder, the headless modes and main.cpp are checked as the top of the host.
        if (folder == QLatin1String("host") &&
            (path.startsWith(QLatin1String("host/window/")) ||
             path.startsWith(QLatin1String("host/cli/")) || path == QLatin1String("host/main.cpp")))
            continue;
        QFile f(it.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        ++files;
        auto matches = include.globalMatch(QString::fromUtf8(f.readAll()));
        while (matches.hasNext()) {
            const QString header = matches.next().captured(1);
            // Generated headers: forms and moc output sit beside their sources.
            if (!header.contains(QLatin1Char('/')))
                continue;
            if (std::none_of(allowed.begin(), allowed.end(),
                             [&](const QString &a) { return header.startsWith(a); }))
                wrong << path + QLatin1String(": ") + header;
        }
    }
    QVERIFY(files > 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
