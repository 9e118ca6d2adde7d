// Loads the built module as a host does and reaches it only through its entry points and the
// framework's virtual interface. Codes and keys are spelled out here as stored projects and other
// hosts know them.
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QGraphicsTextItem>
#include <QImageReader>
#include <QLibrary>
#include <QtTest>
#include <dlfcn.h>

namespace {
using Factory = void *(*)();
using ResourceCall = int (*)();
using ResourceData = bool (*)(int, const uchar *, const uchar *, const uchar *);

// What reached Qt's resource system, in order.
struct Registration
{
    // True for a call through qRegisterResourceData, false for one through
    // qUnregisterResourceData.
    bool registering;
    // The resource format version passed as the first argument; every call made during load must
    // carry 2.
    int version;
    // Address of the bundle's tree table, kept so that a later unregister and register pair can be
    // matched to a bundle seen at load.
    const uchar *tree;
};

// Never destroyed: the module unregisters its bundles while the process exits.
QVector<Registration> &registrations()
{
    // Allocated and never deleted, so the vector outlives static destruction and the reference
    // stays valid for the unregister calls made as the process exits.
    static auto *list = new QVector<Registration>;
    return *list;
}

// Appends the call to the log, then finds the next definition of the symbol after this program
// with dlsym(RTLD_NEXT), which is Qt's own, and passes all four arguments on. If no definition is
// found it returns false, as a refused registration would.
bool forward(bool registering, const char *symbol, int version, const uchar *tree,
             const uchar *names, const uchar *data)
{
    // Logged before forwarding, so a call that Qt rejects still shows up.
    registrations().append({registering, version, tree});
    // The symbol is looked up by its C++ mangled name because the Qt functions are not declared
    // extern "C"; the plain name would not match.
    const auto qt = reinterpret_cast<ResourceData>(dlsym(RTLD_NEXT, symbol));
    return qt && qt(version, tree, names, data);
}

// An item made by one of the module's factories, together with the data object it exposes, each
// held by its own owning pointer.
struct Prototype
{
    std::unique_ptr<kxa::KXObjectItem> item;
    std::unique_ptr<kxa::DObject> object;
};
} // namespace

// The module's bundles reach Qt through these two functions. Exported from this program, they
// come first in the process's symbol lookup, so every call is recorded and then passed on.
Q_DECL_EXPORT bool qRegisterResourceData(int version, const uchar *tree, const uchar *names,
                                         const uchar *data)
{
    // Passes true and the mangled name of Qt's register function, so the call is logged as a
    // registration and then handed to Qt.
    return forward(true, "_Z21qRegisterResourceDataiPKhS0_S0_", version, tree, names, data);
}

Q_DECL_EXPORT bool qUnregisterResourceData(int version, const uchar *tree, const uchar *names,
                                           const uchar *data)
{
    // Same path with false, so unregistrations land in the same log as registrations, in call
    // order.
    return forward(false, "_Z23qUnregisterResourceDataiPKhS0_S0_", version, tree, names, data);
}

class TestPlugin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bundlesRegisteredInFormat2OnLoad();
    void imagesRegisteredOnLoad_data();
    void imagesRegisteredOnLoad();
    void resourceCalls();
    void factories_data();
    void factories();
    void canvasCaptionShowsStoredValues();
    void namesForStoredValues_data();
    void namesForStoredValues();

private:
    // Resolves the named factory in the loaded module, calls it and takes both the item and its
    // data object; returns an empty Prototype when the module has no such export.
    Prototype make(const char *factory);
    // Loaded once in initTestCase and kept loaded for every later test.
    QLibrary m_module{QStringLiteral(TEXTITEM_MODULE_PATH)};
    // Snapshot of the calls made while the module loaded, taken before any test clears the log.
    QVector<Registration> m_atLoad;
};

void TestPlugin::initTestCase()
{
    // Clearing first keeps calls made before this load out of the snapshot.
    registrations().clear();
    // A failed load stops the run, with the loader's own message as the reason.
    QVERIFY2(m_module.load(), qPrintable(m_module.errorString()));
    m_atLoad = registrations();
}

void TestPlugin::bundlesRegisteredInFormat2OnLoad()
{
    // At least one bundle must register during load, and each logged call must be a registration
    // in format 2.
    QVERIFY(!m_atLoad.isEmpty());
    for (const Registration &r : qAsConst(m_atLoad)) {
        QVERIFY(r.registering);
        QCOMPARE(r.version, 2);
    }
}

Prototype TestPlugin::make(const char *factory)
{
    // resolve gives null for a missing export; the empty Prototype returned then fails the
    // caller's check on item.
    auto f = reinterpret_cast<Factory>(m_module.resolve(factory));
    if (!f)
        return {};
    Prototype p;
    // The factory returns void*, so it is cast to the framework's item interface and owned from
    // here.
    p.item.reset(static_cast<kxa::KXObjectItem *>(f()));
    p.object.reset(p.item->dataObject());
    return p;
}

void TestPlugin::imagesRegisteredOnLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    // Each path must already resolve through Qt's resource system after load, with no explicit
    // init call made by this test.
    QTest::newRow("bold") << ":/textItem/images/textbold.png" << QSize(32, 32);
    QTest::newRow("italic") << ":/textItem/images/textitalic.png" << QSize(32, 32);
    QTest::newRow("underline") << ":/textItem/images/textunder.png" << QSize(32, 32);
    QTest::newRow("strike-out") << ":/textItem/images/strikeout.png" << QSize(18, 24);
    QTest::newRow("colour") << ":/textItem/images/color.png" << QSize(17, 17);
    QTest::newRow("clip icon") << ":/modules/textItem/images/text_icon.png" << QSize(16, 16);
    QTest::newRow("thumbnail") << ":/modules/textItem/images/res_text.png" << QSize(96, 54);
}

void TestPlugin::imagesRegisteredOnLoad()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QImageReader reader(path);
    // Checking the format first makes a missing resource fail here, with an empty format, rather
    // than later as a null image.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
}

void TestPlugin::resourceCalls()
{
    // These exports follow the naming rcc uses for a resource's init and cleanup functions, and a
    // host may call them directly.
    auto cleanup = reinterpret_cast<ResourceCall>(m_module.resolve("qCleanupResources_images"));
    auto init = reinterpret_cast<ResourceCall>(m_module.resolve("qInitResources_images"));
    QVERIFY(cleanup && init);
    // Clears the log so that only the two calls below are counted.
    registrations().clear();
    // After cleanup the icon no longer loads, which shows the image bundle was really removed.
    QCOMPARE(cleanup(), 1);
    QVERIFY(QImage(QStringLiteral(":/modules/textItem/images/text_icon.png")).isNull());
    // Init returns 1 and brings the icon back at its original 16 by 16 size.
    QCOMPARE(init(), 1);
    QCOMPARE(QImage(QStringLiteral(":/modules/textItem/images/text_icon.png")).size(),
             QSize(16, 16));

    // Both calls hand over the image bundle's own tables, in the format used at load.
    const QVector<Registration> calls = registrations();
    // Exactly one unregister followed by one register.
    QCOMPARE(calls.size(), 2);
    QVERIFY(!calls[0].registering && calls[1].registering);
    QCOMPARE(calls[0].version, 2);
    QCOMPARE(calls[1].version, 2);
    // The same tree pointer in both calls, matching a tree registered at load, means init put back
    // the very bundle cleanup took away.
    QCOMPARE(calls[0].tree, calls[1].tree);
    QVERIFY(std::any_of(m_atLoad.cbegin(), m_atLoad.cend(),
                        [&](const Registration &r) { return r.tree == calls[1].tree; }));
}

void TestPlugin::factories_data()
{
    QTest::addColumn<QByteArray>("factory");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("userData");
    // Each row gives an exported factory, the kind its data object must hold, and whether it
    // carries user data; only the canvas item does.
    QTest::newRow("canvas") << QByteArray("get_kx_mvedit_object_item") << 2 << true;
    QTest::newRow("timeline") << QByteArray("get_kx_mvedit_timeline_item") << 1 << false;
    QTest::newRow("library") << QByteArray("get_kx_mvedit_resource_item") << 3 << false;
}

void TestPlugin::factories()
{
    QFETCH(QByteArray, factory);
    QFETCH(int, kind);
    QFETCH(bool, userData);

    // Two calls to one factory must give separate objects with distinct, non-null ids.
    Prototype a = make(factory.constData());
    Prototype b = make(factory.constData());
    QVERIFY(a.item && b.item);
    QVERIFY(a.object && b.object && a.object != b.object);
    QVERIFY(a.object->id != b.object->id);
    QVERIFY(!a.object->id.isNull());
    // Once the ids match, sameState compares all the rest, so two fresh prototypes may differ only
    // by id.
    b.object->id = a.object->id;
    QVERIFY(kxa::sameState(*a.object, *b.object));

    const kxa::DObject &o = *a.object;
    // Every field of a fresh object must hold its default as stored projects expect it.
    QCOMPARE(o.leading, 0u);
    QCOMPARE(int(o.kind), kind);
    QCOMPARE(o.type, 3u);
    QCOMPARE(o.rect, QRectF(0, 0, 0, 0));
    QCOMPARE(o.position, QPointF(0, 0));
    QCOMPARE(o.rotation, 0.0);
    QCOMPARE(o.further, 0.0);
    QCOMPARE(o.transparency, 255);
    // filePath must be empty but non-null while name stays null, so both QString states are
    // checked apart.
    QVERIFY(!o.filePath.isNull() && o.filePath.isEmpty());
    QVERIFY(o.name.isNull());
    QVERIFY(!o.debug);
    QCOMPARE(o.properties.size(), 0);
    // Properties start as an empty Map, and reading "font" with a None default gives None back.
    QCOMPARE(o.properties.type(), int(kxa::Value::Map));
    QCOMPARE(o.get_data("font", kxa::Value(), false).type(), int(kxa::Value::None));
    QCOMPARE(bool(o.user), userData);
    // When user data is present, its flag is set and its start and duration are zero.
    if (o.user) {
        QVERIFY(o.user->flag);
        QCOMPARE(o.user->startPts, 0);
        QCOMPARE(o.user->duration, 0);
    }
    // A prototype comes unattached: no scene, parent, children or scene model.
    QVERIFY(!a.item->scene());
    QVERIFY(!a.item->parentItem());
    QVERIFY(a.item->childItems().isEmpty());
    QVERIFY(!a.item->sceneModel());
}

void TestPlugin::canvasCaptionShowsStoredValues()
{
    Prototype proto = make("get_kx_mvedit_object_item");
    // The class name shows the concrete type behind the framework interface.
    QCOMPARE(proto.item->metaObject()->className(), "kx::KX_TextItem");

    // Edits go to a clone and to a copy of the prototype's object, so the prototype itself is left
    // untouched.
    std::unique_ptr<kxa::ObjectItem> item(proto.item->clone());
    QVERIFY(item);
    kxa::DObject object(*proto.object);
    QFont font(QStringLiteral("DejaVu Sans"), 30);
    font.setUnderline(true);
    object.properties.insert_data("content", kxa::Value::text("Hello 字幕"), true);
    // The font is stored as its toString() text in UTF-8, with the type code written out as a
    // number.
    object.properties.insert_data("font", kxa::Value::text(font.toString().toUtf8(), 17), true);
    object.properties.insert_data("color", kxa::Value::color(0xff0000ffu), true);
    kxa::SceneModel model;
    // Binding the model and object comes before applyValues, which reads the stored properties
    // into the item.
    item->setSceneModel(&model, &object);
    item->applyValues();
    item->update();

    // The item must build a single QGraphicsTextItem child that shows the stored content,
    // non-Latin characters included, with the stored font and colour.
    QCOMPARE(item->childItems().size(), 1);
    auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item->childItems().constFirst());
    QVERIFY(text);
    QCOMPARE(text->toPlainText(), QStringLiteral("Hello 字幕"));
    QCOMPARE(text->font(), font);
    QCOMPARE(text->defaultTextColor(), QColor(Qt::blue));
}

void TestPlugin::namesForStoredValues_data()
{
    QTest::addColumn<QByteArray>("named");
    QTest::addColumn<QByteArray>("stored");
    // Each constant becomes its decimal text, so numbers and key strings compare as bytes in one
    // column.
    const auto n = [](qint64 v) { return QByteArray::number(v); };
    // Pairs each named constant with the value stored projects and other hosts use, so a renamed
    // or renumbered constant fails under its own row name.
    const struct
    {
        const char *name;
        QByteArray named;
        QByteArray stored;
    } rows[] = {
        {"canvas kind", n(kxa::CanvasKind), "2"},
        {"timeline kind", n(kxa::TimelineKind), "1"},
        {"library kind", n(kxa::LibraryKind), "3"},
        {"caption type", n(kxa::CaptionType), "3"},
        {"geometry action", n(kxa::Undo_Geometry), "1"},
        {"property action", n(kxa::Undo_Property), "2"},
        {"no code", n(kxa::Undo_NoCode), "0"},
        {"font family", n(kxa::Undo_FontFamily), "1"},
        {"font size", n(kxa::Undo_FontSize), "2"},
        {"bold", n(kxa::Undo_Bold), "3"},
        {"italic", n(kxa::Undo_Italic), "4"},
        {"underline", n(kxa::Undo_Underline), "5"},
        {"strike-out", n(kxa::Undo_StrikeOut), "6"},
        {"text", n(kxa::Undo_Text), "11"},
        {"floating", n(kxa::Undo_Floating), "12"},
        {"rotation", n(kxa::Undo_Rotation), "101"},
        {"transparency", n(kxa::Undo_Transparency), "102"},
        {"volume", n(kxa::Undo_Volume), "103"},
        {"name", n(kxa::Undo_Name), "104"},
        {"tile attributes", n(qint64(kxa::ResourceItemAttributes)), "18"},
        {"clip attributes", n(qint64(kxa::TimeLineItemAttributes)), "8"},
        {"default colour", n(kxa::DefaultTextColor), n(0xFFFF0000u)},
        {"default point size", n(kxa::DefaultFontPointSize), "22"},
        {"volume range", n(kxa::MaxVolume), "128"},
        {"content key", kxa::Key::Content, "content"},
        {"font key", kxa::Key::Font, "font"},
        {"color key", kxa::Key::Color, "color"},
        {"desktoptext key", kxa::Key::DesktopText, "desktoptext"},
        {"volume key", kxa::Key::Volume, "volume"},
        {"silence key", kxa::Key::Silence, "silence"},
        {"Config property", kxa::AppProperty::Config, "Config"},
        {"dpi property", kxa::AppProperty::Dpi, "dpi"},
        {"CanvasItem key", kxa::ConfigKey::CanvasItem, "CanvasItem"},
        {"CanvasRect key", kxa::ConfigKey::CanvasRect, "CanvasRect"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.named << row.stored;
}

void TestPlugin::namesForStoredValues()
{
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, stored);
    QCOMPARE(named, stored);
}

// initTestCase runs before the other slots, so the module is loaded when each of them starts.
QTEST_MAIN(TestPlugin)
#include "tst_plugin.moc"
