// A host written in C++ that links the module and registers its images the way Qt's own macros
// do, by the C++ names of the bundle's functions.
#include <QImage>
#include <QtTest>

class TestLinkedHost : public QObject
{
    Q_OBJECT
private slots:
    void resourceMacros();
};

void TestLinkedHost::resourceMacros()
{
    const QString icon = QStringLiteral(":/modules/textItem/images/text_icon.png");
    const QString bold = QStringLiteral(":/textItem/images/textbold.png");
    // Registered when the module was loaded with the program.
    QCOMPARE(QImage(icon).size(), QSize(16, 16));

    Q_CLEANUP_RESOURCE(images);
    QVERIFY(QImage(icon).isNull());
    QVERIFY(QImage(bold).isNull());

    Q_INIT_RESOURCE(images);
    QCOMPARE(QImage(icon).size(), QSize(16, 16));
    QCOMPARE(QImage(bold).size(), QSize(32, 32));
}

QTEST_MAIN(TestLinkedHost)
#include "tst_linkedhost.moc"
