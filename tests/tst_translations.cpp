/*
 * Checks the English translation in three ways: lupdate runs over the sources into a copy of the
 * English .ts file, and every message must end up with finished text; the text panel is built with
 * the compiled English catalogue installed, and named widgets must show the expected label or
 * accessible name; and a bound default caption and two direct lookups must come out in English.
 * installEnglish loads the catalogue once, and each test that needs it calls it, since the
 * translator stays installed on the application for the rest of the run.
 */
#include "item/kx_restextitem.h"
#include "item/kx_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "menu/kxtextmenu.h"
#include "menu/panelnames.h"
#include "tests/captionfixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void everySourceStringHasEnglish();
    void panelsShowEnglish_data();
    void panelsShowEnglish();
    void defaultCaptionAndTemplateInEnglish();

private:
    void installEnglish();
    // The application keeps only the translator's address, so it is a member that outlives every
    // test using it.
    QTranslator m_translator;
    // Guards installEnglish so the catalogue is loaded and installed once, even though
    // panelsShowEnglish runs once per data row.
    bool m_installed = false;
};

void TestTranslations::everySourceStringHasEnglish()
{
    // lupdate over today's sources, into a copy: what it marks unfinished has no English yet.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("textitem_en.ts"));
    // lupdate rewrites the file it is given, so it works on a copy and the checked-in file stays
    // untouched.
    QVERIFY(QFile::copy(QStringLiteral(SOURCE_DIR "/translations/textitem_en.ts"), copy));
    // QFile::copy keeps the source's permissions, which may be read-only; owner write lets lupdate
    // rewrite the copy.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(SOURCE_DIR));
    // "-locations none" keeps file and line references out of the output; the listed directories,
    // relative to SOURCE_DIR, are the trees scanned for strings.
    lupdate.start(QStringLiteral(LUPDATE),
                  {QStringLiteral("-I"), QStringLiteral("."), QStringLiteral("-locations"),
                   QStringLiteral("none"), QStringLiteral("item"), QStringLiteral("floattext"),
                   QStringLiteral("menu"), QStringLiteral("demo"), QStringLiteral("plugin"),
                   QStringLiteral("data"), QStringLiteral("-ts"), copy});
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);

    QFile ts(copy);
    QVERIFY(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&ts);
    QStringList untranslated;
    QString context, source;
    int messages = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        // In a .ts file, a context's name comes before its messages, and a message's source comes
        // before its translation, so context and source are current when a translation is read.
        if (r.name() == QLatin1String("name")) {
            context = r.readElementText();
        } else if (r.name() == QLatin1String("source")) {
            source = r.readElementText();
        } else if (r.name() == QLatin1String("translation")) {
            ++messages;
            const QString type = r.attributes().value(QStringLiteral("type")).toString();
            const QString text = r.readElementText();
            // lupdate marks new or changed messages with a type attribute, so any type at all, or
            // empty text, counts as missing English.
            if (!type.isEmpty() || text.isEmpty())
                untranslated << context + QLatin1String(": ") + source;
        }
    }
    QVERIFY(!r.hasError());
    // A floor on the count catches a run that scanned nothing, where an empty untranslated list
    // would otherwise pass.
    QVERIFY(messages >= 40);
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
}

void TestTranslations::installEnglish()
{
    if (m_installed)
        return;
    QVERIFY(m_translator.load(QStringLiteral(":/textItem/translations/textitem_en.qm")));
    QVERIFY(qApp->installTranslator(&m_translator));
    m_installed = true;
}

void TestTranslations::panelsShowEnglish_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("size label") << PanelName::SizeLabel << "Size:" << QByteArray("text");
    QTest::newRow("floating switch")
        << PanelName::CheckBoxFloatText << "Float the text on the desktop" << QByteArray("text");
    QTest::newRow("colour button") << PanelName::TextColorButton << "Colour" << QByteArray("text");
    QTest::newRow("mute box") << PanelName::CheckBoxSilence << "Mute" << QByteArray("text");
    QTest::newRow("volume label") << PanelName::VolumeLabel << "Volume:" << QByteArray("text");
    QTest::newRow("refresh button")
        << PanelName::PushButtonDebugRefresh << "Refresh" << QByteArray("text");
    // A path with a slash, here the common panel then its name label, is resolved in two steps by
    // panelsShowEnglish.
    QTest::newRow("name label") << QStringLiteral("%1/%2").arg(
                                       QLatin1String(PanelName::CommonPanel),
                                       QLatin1String(PanelName::NameLabel))
                                << "Name:" << QByteArray("text");
    // What a screen reader says of the controls that show an icon, a value or nothing.
    const char *const names[][2] = {{PanelName::BoldButton, "Bold"},
                                    {PanelName::ItalicButton, "Italic"},
                                    {PanelName::UnderlineButton, "Underline"},
                                    {PanelName::StrikeOutButton, "Strikeout"},
                                    {PanelName::TextColorButton, "Text colour"},
                                    {PanelName::ComboBoxFontSize, "Font size"},
                                    {PanelName::FontComboBox, "Font"},
                                    {PanelName::PlainTextEdit, "Caption text"},
                                    {PanelName::OutlineColorButton, "Outline colour"},
                                    {PanelName::SpinBoxShadowX, "Shadow offset to the right"},
                                    {PanelName::SpinBoxX, "Position x"},
                                    {PanelName::SpinBoxW, "Width"},
                                    {PanelName::SpinBoxTransparent, "Transparency"},
                                    {PanelName::LineEditName, "Name"}};
    // Each row's title is "name of" followed by the widget's object name, so a failure names the
    // control.
    for (const auto &row : names)
        QTest::addRow("name of %s", row[0]) << row[0] << row[1] << QByteArray("accessibleName");
}

void TestTranslations::panelsShowEnglish()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);
    QFETCH(QByteArray, property);
    installEnglish();
    kx::KXTextMenu panel;
    QObject *parent = &panel;
    QString name = widget;
    // For "CommonPanel/NameLabel", section 0 finds the common panel under the panel, and section 1
    // is the name searched for inside it.
    if (widget.contains(QLatin1Char('/'))) {
        parent = panel.findChild<QWidget *>(widget.section(QLatin1Char('/'), 0, 0));
        name = widget.section(QLatin1Char('/'), 1);
    }
    QVERIFY(parent);
    QObject *w = parent->findChild<QObject *>(name);
    QVERIFY2(w, qPrintable(name));
    // An unknown property gives an invalid QVariant whose text is empty, so a wrong property name
    // fails the compare.
    QCOMPARE(w->property(property).toString(), text);
}

void TestTranslations::defaultCaptionAndTemplateInEnglish()
{
    installEnglish();
    const fixture::Caption caption = fixture::bindCaption(fixture::captionObject());
    // The default caption text is stored already translated, so it only reads in English if
    // installEnglish ran before binding.
    QCOMPARE(fixture::storedText(*caption.object, kxa::Key::Content),
             QStringLiteral("DAze caption"));
    // translate matches on context and source exactly, so these pairs must be identical to the
    // strings lupdate extracted.
    QCOMPARE(QCoreApplication::translate("QGraphicsObject", "字幕模板"),
             QStringLiteral("Caption template"));
    QCOMPARE(QCoreApplication::translate("kx::KXTextMenu", "选择颜色"),
             QStringLiteral("Choose a colour"));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
