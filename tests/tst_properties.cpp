// Property tests with fixed seeds: long random sequences where a single case would miss the
// interaction.
#include "data/dtextuser.h"
#include "host/project/projectfile.h"
#include "item/kx_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "menu/kxtextmenu.h"
#include "menu/panelnames.h"
#include "tests/panelfixture.h"
#include "plugin/prototype.h"
#include "tests/captionfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>
#include <climits>

namespace {

// Text as a file may hold it; typed text has no control characters (a text box cannot hold
// them as they are), so the panel edits use the printable ranges only.
QString randomText(QRandomGenerator &rng, int maxLength, bool typed = false)
{
    // Inclusive code point ranges; the control range is last so that typed mode can drop it by
    // drawing from one fewer entry.
    static const QVector<QPair<uint, uint>> ranges = {{0x20, 0x7e},     {0x4e00, 0x9fff},
                                                      {0xe9, 0xff},     {0x1f600, 0x1f64f},
                                                      {0x3000, 0x303f}, {0x00, 0x1f}};
    QVector<uint> ucs4;
    // Length runs from 0 to maxLength inclusive, so empty strings occur.
    const int n = int(rng.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i) {
        const auto &r = ranges[int(rng.bounded(ranges.size() - (typed ? 1 : 0)))];
        // bounded(width + 1) lets both ends of a range be drawn; for 0x20 to 0x7e that is 95
        // possible characters.
        ucs4 << r.first + rng.bounded(r.second - r.first + 1);
    }
    // Code points above the 16-bit range, such as the emoji range, become surrogate pairs, so the
    // QString may be longer than n.
    return QString::fromUcs4(ucs4.constData(), ucs4.size());
}

qint64 extremeInt(QRandomGenerator &rng)
{
    static const qint64 values[] = {0, 1, -1, INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX, 128, 255};
    // One call in three gives a raw random 64-bit value; otherwise one of the nine edge values,
    // including both 64-bit limits.
    return rng.bounded(3) == 0 ? qint64(rng.generate64()) : values[rng.bounded(9)];
}

double extremeDouble(QRandomGenerator &rng)
{
    // Edge values include signed zero, values near overflow and the smallest subnormal.
    static const double values[] = {0.0, -0.0, 1e308, -1e-308, 5e-324, 0.1, 1280, -360};
    // Half the time an edge value, otherwise uniform in [-5e5, 5e5).
    return rng.bounded(2) ? values[rng.bounded(8)] : (rng.generateDouble() - 0.5) * 1e6;
}

kxa::Value randomValue(QRandomGenerator &rng)
{
    // Eight cases, the last giving either an empty Map or a None value.
    switch (rng.bounded(8)) {
    case 0:
        return kxa::Value::integer(extremeInt(rng));
    case 1:
        // A random address that is only stored in the value, never followed here.
        return kxa::Value::pointer(reinterpret_cast<void *>(quintptr(rng.generate64())));
    case 2:
        return kxa::Value::text(randomText(rng, 30).toUtf8());
    case 3:
        return kxa::Value::boolean(rng.bounded(2));
    case 4:
        return kxa::Value::rectangle(
            QRectF(extremeDouble(rng), extremeDouble(rng), extremeDouble(rng), extremeDouble(rng)));
    case 5:
        return kxa::Value::text(randomText(rng, 20).toUtf8(), kxa::Value::Font);
    case 6:
        return kxa::Value::color(rng.generate());
    default:
        return kxa::Value(rng.bounded(2) ? kxa::Value::Map : kxa::Value::None);
    }
}

std::unique_ptr<kxa::DObject> randomObject(QRandomGenerator &rng, bool caption)
{
    // Every field gets a random, often extreme, value, so the file writer and reader must carry
    // each one through unchanged.
    auto o = std::make_unique<kxa::DObject>();
    o->leading = rng.generate();
    // Captions get kind 2 and templates kind 3.
    o->kind = caption ? 2 : 3;
    o->type = rng.generate();
    o->rect =
        QRectF(extremeDouble(rng), extremeDouble(rng), extremeDouble(rng), extremeDouble(rng));
    o->position = QPointF(extremeDouble(rng), extremeDouble(rng));
    o->rotation = extremeDouble(rng);
    o->further = extremeDouble(rng);
    o->transparency = qint32(extremeInt(rng));
    // About one object in four has a null id.
    o->id = rng.bounded(4) ? QUuid::createUuid() : QUuid();
    // filePath is empty but non-null one time in three and name is null one time in four, so both
    // states go through the file.
    o->filePath = rng.bounded(3) ? randomText(rng, 40) : QStringLiteral("");
    o->name = rng.bounded(4) ? randomText(rng, 20) : QString();
    o->debug = rng.bounded(2);
    const int keys = int(rng.bounded(8));
    for (int k = 0; k < keys; ++k) {
        // NUL bytes in random keys are replaced so constData() passes the whole key; the other
        // half reuse "content", so one key can be inserted more than once.
        const QByteArray key = rng.bounded(2) ? randomText(rng, 10).toUtf8().replace('\0', 'x')
                                              : QByteArray(kxa::Key::Content);
        // A zero-length random key is skipped.
        if (!key.isEmpty())
            o->properties.insert_data(key.constData(), randomValue(rng), true);
    }
    // Only captions get user data, with start and duration cut to 32 bits from extreme 64-bit
    // values.
    if (caption) {
        o->user = new kx::DText_User;
        o->user->startPts = qint32(extremeInt(rng));
        o->user->duration = qint32(extremeInt(rng));
    }
    return o;
}

struct Captions
{
    // One scene model shared by every caption, so all their edits land on a single undo stack.
    kxa::SceneModel model;
    std::vector<fixture::Caption> captions;
};

using fixture::child;

// One random edit through the real widgets of the panel showing caption.
void randomEdit(QRandomGenerator &rng, kx::KX_TextItem *caption)
{
    // Opening the panel for this caption first makes the widgets below act on it.
    caption->menuForEdit();
    switch (rng.bounded(12)) {
    // Never empty: replaying an empty caption fills in the default text, which is the item's
    // documented behaviour, not an undo fault.
    case 0:
        // The leading '>' keeps the text non-empty even when the random part has length zero.
        child<QPlainTextEdit>(PanelName::PlainTextEdit)
            ->setPlainText(QLatin1Char('>') + randomText(rng, 12, true));
        break;
    case 1:
        child<QToolButton>(PanelName::BoldButton)->click();
        break;
    case 2:
        child<QToolButton>(PanelName::ItalicButton)->click();
        break;
    case 3:
        child<QToolButton>(PanelName::UnderlineButton)->click();
        break;
    case 4:
        child<QToolButton>(PanelName::StrikeOutButton)->click();
        break;
    case 5:
        // Sizes from 8 to 119.
        child<QComboBox>(PanelName::ComboBoxFontSize)
            ->setEditText(QString::number(rng.bounded(8, 120)));
        break;
    case 6:
        child<QCheckBox>(PanelName::CheckBoxFloatText)->click();
        break;
    case 7:
        child<QLineEdit>(PanelName::LineEditName)->setText(randomText(rng, 8, true));
        break;
    case 8: {
        // One of the four geometry boxes is given a value from its own range; editingFinished is
        // invoked by hand because setValue does not emit it.
        static const char *boxes[] = {PanelName::SpinBoxX, PanelName::SpinBoxY, PanelName::SpinBoxW,
                                      PanelName::SpinBoxH};
        auto *box = child<QSpinBox>(boxes[rng.bounded(4)]);
        box->setValue(int(rng.bounded(box->minimum(), box->maximum() + 1)));
        QMetaObject::invokeMethod(box, "editingFinished");
        break;
    }
    case 9:
        // Angles from -360 to 360 inclusive.
        child<QSpinBox>(PanelName::SpinBoxRotate)->setValue(int(rng.bounded(-360, 361)));
        break;
    case 10:
        // Values from 0 to 255.
        child<QSpinBox>(PanelName::SpinBoxTransparent)->setValue(int(rng.bounded(256)));
        break;
    default: {
        // Sends activated with a family name taken from the box itself, as a user's choice would.
        auto *families = child<QFontComboBox>(PanelName::FontComboBox);
        QMetaObject::invokeMethod(
            families, "activated",
            Q_ARG(QString, families->itemText(int(rng.bounded(families->count())))));
        break;
    }
    }
}

} // namespace

class TestProperties : public QObject
{
    Q_OBJECT
private slots:
    void panelEditsUndoAndRedo_data();
    void panelEditsUndoAndRedo();
    void randomProjectsResaveIdentically_data();
    void randomProjectsResaveIdentically();
    void storedTextsNeverCrash_data();
    void storedTextsNeverCrash();
};

void TestProperties::panelEditsUndoAndRedo_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make every failing run repeat the same edits.
    for (quint32 seed : {1u, 2u, 3u, 42u, 2026u})
        QTest::addRow("seed %u", seed) << seed;
}

void TestProperties::panelEditsUndoAndRedo()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    Captions c;
    // Three captions with different widths and rotations, so a command undone on the wrong caption
    // shows up.
    for (int i = 0; i < 3; ++i) {
        auto object = fixture::captionObject();
        object->rect = QRectF(0, 0, 300 + 10 * i, 80);
        object->rotation = 12.7 * i;
        c.captions.push_back(fixture::bindCaption(std::move(object), &c.model));
    }
    // What loading into the panel may store once (an absent "content" is stored as read).
    for (auto &caption : c.captions)
        caption.item->menuForEdit();
    // Cleared after the panels' first load, so undoing everything returns to this state rather
    // than before it.
    c.model.undoStack()->clear();
    std::vector<kxa::DObject> initial;
    for (auto &caption : c.captions)
        initial.push_back(*caption.object);

    // Sixty edits over random captions, interleaving their commands on the shared stack.
    for (int step = 0; step < 60; ++step)
        randomEdit(rng, c.captions[rng.bounded(int(c.captions.size()))].item.get());
    std::vector<kxa::DObject> final;
    for (auto &caption : c.captions)
        final.push_back(*caption.object);
    // Guards against edits that never reach the stack, which would let the undo and redo checks
    // pass without testing anything.
    QVERIFY(c.model.undoStack()->count() > 20);

    // Undoing everything must restore each caption's state from before the edits, and redoing
    // everything must restore the state after them.
    while (c.model.undoStack()->canUndo())
        c.model.undoStack()->undo();
    for (size_t i = 0; i < c.captions.size(); ++i)
        QVERIFY2(kxa::sameState(*c.captions[i].object, initial[i]), qPrintable(QString::number(i)));
    while (c.model.undoStack()->canRedo())
        c.model.undoStack()->redo();
    for (size_t i = 0; i < c.captions.size(); ++i)
        QVERIFY2(kxa::sameState(*c.captions[i].object, final[i]), qPrintable(QString::number(i)));
    // Detaches the shared panel before the captions are destroyed at the end of the test.
    kx::KX_TextItem::s_menu->loadItem(nullptr);
}

void TestProperties::randomProjectsResaveIdentically_data()
{
    QTest::addColumn<quint32>("seed");
    // Twenty seeds, from 100 to 119.
    for (quint32 seed = 100; seed < 120; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestProperties::randomProjectsResaveIdentically()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    ProjectData project;
    // Zero to four captions and zero to two templates, so an empty project is covered.
    for (int i = int(rng.bounded(5)); i > 0; --i)
        project.captions.push_back(randomObject(rng, true));
    for (int i = int(rng.bounded(3)); i > 0; --i)
        project.templates.push_back(randomObject(rng, false));
    // Writing, reading back and writing again must give identical bytes, so a round trip neither
    // loses nor reorders anything.
    const QByteArray first = projectfile::write(project);
    const kx::DText_User prototype;
    ProjectData back;
    QString error;
    QVERIFY2(projectfile::read(first, &prototype, &back, &error), qPrintable(error));
    QCOMPARE(projectfile::write(back), first);
    // Beyond the bytes, each caption's name, properties and duration must match field by field.
    QCOMPARE(back.captions.size(), project.captions.size());
    for (size_t i = 0; i < back.captions.size(); ++i) {
        QCOMPARE(back.captions[i]->name, project.captions[i]->name);
        QVERIFY(back.captions[i]->properties == project.captions[i]->properties);
        // user can be dereferenced because randomObject gives every caption user data.
        QCOMPARE(back.captions[i]->user->duration, project.captions[i]->user->duration);
    }
}

void TestProperties::storedTextsNeverCrash_data()
{
    QTest::addColumn<QByteArray>("font");
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<int>("colourType");
    // Each row stores a broken or unusual font text and a colour word under an explicit type code;
    // the last two rows store the colour under different codes.
    QTest::newRow("garbage font") << QByteArray("not a font at all") << 0xff00ff00u << 18;
    QTest::newRow("empty font") << QByteArray("") << 0u << 18;
    QTest::newRow("negative size") << QByteArray("Sans,-5,-1,5,50,0,0,0,0,0") << 0x00ffffffu << 18;
    QTest::newRow("pixel font") << QByteArray("Sans,-1,40,5,50,0,0,0,0,0") << 0x80ff0000u << 18;
    QTest::newRow("huge size") << QByteArray("Sans,4000,-1,5,50,0,0,0,0,0") << 0xffffffffu << 18;
    QTest::newRow("absurd weight") << QByteArray("Sans,12,-1,5,99999,1,1,1,1,1") << 0u << 18;
    QTest::newRow("colour as text") << QByteArray("Sans,12") << 0xff0000ffu << 8;
    QTest::newRow("non-UTF-8 font") << QByteArray("\xff\xfe,12") << 0u << 2;
}

void TestProperties::storedTextsNeverCrash()
{
    QFETCH(QByteArray, font);
    QFETCH(quint32, colour);
    QFETCH(int, colourType);
    auto object = fixture::captionObject();
    kxa::DObject *o = object.get();
    o->properties.insert_data(kxa::Key::Font, kxa::Value::text(font, kxa::Value::Font), true);
    // Built from the row's raw type code and word, so the colour may not have the type the item
    // expects.
    kxa::Value stored(colourType);
    stored.setWord(colour);
    o->properties.insert_data(kxa::Key::Color, stored, true);
    const fixture::Caption bound = fixture::bindCaption(std::move(object));
    kx::KX_TextItem *caption = bound.item.get();
    // Scaling, drawing and opening the panel each read the stored font and colour; the row passes
    // if none of them crashes and the store is left as it was.
    caption->setScaleAble(true);
    caption->update();
    caption->menuForEdit();
    // The store is read as it is, never rewritten by showing it.
    QCOMPARE(o->get_data(kxa::Key::Font, kxa::Value(), false).bytes(), font);
    // Detaches the shared panel before the bound caption is destroyed.
    kx::KX_TextItem::s_menu->loadItem(nullptr);
}

QTEST_MAIN(TestProperties)
#include "tst_properties.moc"
