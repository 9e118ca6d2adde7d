/*
 * Drives the caption editing panels through their widgets and checks what each user action writes:
 * the value in the caption's data object, the undo snapshots the scene model records, what the
 * canvas item shows and what the widgets display afterwards. Captions binds caption items to one
 * scene model and collects every snapshotTaken signal, so a test can clear the list, act and
 * compare. Table-driven tests describe an action as an Edit carried out by fire(), with the
 * expected results held in a FontRow, KeyRow or FieldRow. The remaining tests set values straight
 * into the store and check that loading fills widgets without writing or recording anything,
 * including for null items, extreme geometry, deleted captions and undo.
 */
#include "item/fl_textitem.h"
#include "item/kx_textitem.h"
#include "item/kx_timelinetextitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "menu/itemcommonmenu.h"
#include "menu/kxtextmenu.h"
#include "menu/panelnames.h"
#include "tests/panelfixture.h"
#include "plugin/prototype.h"
#include "tests/captionfixture.h"
#include "tests/tablerows.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <limits>

using Snapshot = QPair<int, int>;
using Snapshots = QList<Snapshot>;
// Registers the snapshot list as a metatype so it can travel inside a QVariant.
Q_DECLARE_METATYPE(Snapshots)

namespace {

// Captions bound to one scene model, with the snapshots the model records.
struct Captions
{
    // Declared before the captions so it is destroyed after them; every caption item is bound to
    // this model.
    kxa::SceneModel model;
    std::vector<fixture::Caption> captions;
    // Each (action, code) pair the model reports, in order; tests clear it right before the action
    // they check.
    Snapshots snapshots;

    Captions()
    {
        // The lambda captures this, so the list fills only while this Captions object is alive.
        QObject::connect(&model, &kxa::SceneModel::snapshotTaken,
                         [this](int action, int code) { snapshots << Snapshot(action, code); });
    }

    // Builds a fresh caption object, binds it to the model and keeps the binding; the returned
    // pointer comes from the entry's owning handle, so it stays valid when later calls grow the
    // vector.
    kx::KX_TextItem *add(const QString &name = QStringLiteral("caption"))
    {
        auto object = fixture::captionObject();
        object->name = name;
        captions.push_back(fixture::bindCaption(std::move(object), &model));
        return captions.back().item.get();
    }
};

using fixture::child;
using fixture::panel;

// Parses the font text stored under the Font key; a missing or unparsable entry leaves the default
// QFont.
QFont storedFont(const kxa::DObject *o)
{
    QFont f;
    f.fromString(fixture::storedText(*o, kxa::Key::Font));
    return f;
}

// Answers the colour dialog the panel is about to open.
void answerColourDialog(const QColor &color)
{
    // The zero-delay timer runs once control reaches an event loop, which is the modal dialog's
    // own loop when the caller clicks the colour button next. An invalid colour means cancel.
    QTimer::singleShot(0, [color] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        // With no colour dialog open, the queued call does nothing.
        if (!dialog)
            return;
        if (color.isValid()) {
            dialog->setCurrentColor(color);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

// A plain framework item, for the common panel on its own.
class PlainItem final : public kxa::KXObjectItem
{
public:
    using kxa::KXObjectItem::KXObjectItem;
    // Fixed text that commonGroups expects in the diagnostics box after a refresh.
    QString debugMsg() const override { return QStringLiteral("diagnostics"); }
};

} // namespace

// Each private slot is one test, run in declaration order after initTestCase; a row-driven test
// runs once per row of its _data slot.
class TestPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fontControls_data();
    void fontControls();
    void storedKeys_data();
    void storedKeys();
    void objectFields_data();
    void objectFields();
    void loadingWritesNothing_data();
    void loadingWritesNothing();
    void loadingFillsWidgets();
    void unknownSizeInsertedInOrder();
    void loadingNull();
    void commonGroups();
    void truncation();
    void extremeGeometry_data();
    void extremeGeometry();
    void transparency_data();
    void transparency();
    void mute();
    void loadingFillsVolumeSilently_data();
    void loadingFillsVolumeSilently();
    void renameReachesClip();
    void emptyNameBorrowsPeers();
    void validator_data();
    void validator();
    void typingSizeUpdatesPerKey();
    void colourDialogWithoutChange_data();
    void colourDialogWithoutChange();
    void captionDeletedWhileColourDialogOpen();
    void wheelChangesNothing();
    void undoRestoresStoreCanvasAndPanel();
    void destroyingCaptions();
};

namespace {

// How a row reaches its widget: the signal a user's action makes it emit.
enum class Fire {
    // Emits activated with the row's text, as a choice from the font list would.
    Activate,
    SetEditText,
    Click,
    SetPlain,
    SetText,
    SetValue,
    // Sets a spin box value and then raises editingFinished by hand.
    FinishEditing,
    // Queues an answer to the colour dialog, then clicks the button that opens it.
    ColourDialog
};

// Returns false only when a signal invoked by name cannot be called, so a wrong row fails the
// edit. The casts assume the row names a widget of the matching class.
bool fire(QWidget *w, Fire how, const QVariant &input)
{
    switch (how) {
    case Fire::Activate:
        // invokeMethod looks the signal up by name and QString argument, and returns false if the
        // widget has no such signal.
        return QMetaObject::invokeMethod(w, "activated", Q_ARG(QString, input.toString()));
    case Fire::SetEditText:
        static_cast<QComboBox *>(w)->setEditText(input.toString());
        break;
    case Fire::Click:
        static_cast<QAbstractButton *>(w)->click();
        break;
    case Fire::SetPlain:
        static_cast<QPlainTextEdit *>(w)->setPlainText(input.toString());
        break;
    case Fire::SetText:
        static_cast<QLineEdit *>(w)->setText(input.toString());
        break;
    case Fire::SetValue:
        // Goes through the value property, so one case serves both the volume slider and the spin
        // boxes, and each emits its own valueChanged.
        w->setProperty("value", input.toInt());
        break;
    case Fire::FinishEditing:
        static_cast<QSpinBox *>(w)->setValue(input.toInt());
        // setValue alone does not emit editingFinished, so the signal is raised after the value is
        // in place and its handler reads the new value.
        return QMetaObject::invokeMethod(w, "editingFinished");
    case Fire::ColourDialog:
        // The answer must be queued before the click, because the click opens the dialog modally
        // and only the dialog's loop runs the queued timer.
        answerColourDialog(input.value<QColor>());
        static_cast<QAbstractButton *>(w)->click();
        break;
    }
    return true;
}

// A stored value as the variant a row expects: text as a string, colours as their ARGB word.
QVariant asVariant(const kxa::Value &v)
{
    switch (v.type()) {
    case kxa::Value::Text:
        return QString::fromUtf8(v.get());
    case kxa::Value::Boolean:
        return v.toBool();
    case kxa::Value::Color:
        return v.toRgba();
    default:
        // Every other stored type, such as Integer, is compared as an int.
        return v.toInt();
    }
}

QFont defaultCaptionFont()
{
    QFont f;
    f.setPointSize(kxa::DefaultFontPointSize);
    return f;
}

Snapshot propertyEdit(int code)
{
    // The snapshot a property edit records: the property action paired with the row's code.
    return {kxa::Undo_Property, code};
}
// Geometry snapshots carry no code, so every geometry row expects this one pair.
const Snapshot GeometryEdit{kxa::Undo_Geometry, kxa::Undo_NoCode};

// A user's action on one of the panel's widgets.
struct Edit
{
    const char *widget;
    Fire fire;
    QVariant input;
};

// Shows caption in the panel, forgets the snapshots taken so far and makes the edit.
bool edit(Captions &c, kx::KX_TextItem *caption, const Edit &e)
{
    // Loads the caption into the shared panel first. Clearing the list afterwards keeps any
    // snapshot taken while loading from counting against the edit.
    caption->menuForEdit();
    c.snapshots.clear();
    QWidget *w = child<QWidget>(e.widget);
    // False when the named widget is missing or its signal could not be fired, so
    // QVERIFY(edit(...)) also catches a wrong row.
    return w && fire(w, e.fire, e.input);
}

// A font control: one snapshot with its code, then the stored font is the caption's default
// font with that one change.
struct FontRow
{
    const char *name;
    Edit edit;
    // Undo code expected in the single property snapshot.
    int code;
    // Applied to a copy of the default caption font to build the expected stored font.
    void (*change)(QFont &);
};

// A control stored under a property key.
struct KeyRow
{
    const char *name;
    Edit edit;
    // The one snapshot expected; the colour and mute rows expect a geometry snapshot here.
    Snapshot snapshot;
    const char *key;
    // Expected kxa::Value type of the stored entry, compared before its contents.
    qint32 type;
    // The stored value as asVariant renders it; colours are compared as their ARGB word.
    QVariant stored;
    QVariant (*shown)(kx::KX_TextItem *); // what the caption shows of it, or null
};

// A control of a data-object field, or of none.
struct FieldRow
{
    const char *name;
    Edit edit;
    // Exact list expected, in order; an empty list means the action must record nothing.
    Snapshots snapshots;
    // Reads the value to compare with stored; the debug row reads a widget instead of a field.
    QVariant (*field)(const kxa::DObject &);
    QVariant stored;
    QVariant (*shown)(kx::KX_TextItem *); // what the caption shows of it, or null
};

} // namespace

// Lets the row structs travel inside QVariant, so QFETCH can read each one from the column named
// row.
Q_DECLARE_METATYPE(FontRow)
Q_DECLARE_METATYPE(KeyRow)
Q_DECLARE_METATYPE(FieldRow)

void TestPanels::initTestCase()
{
    // Loading a first caption creates the shared panel; menuForEdit must hand back the same panel
    // that panel() finds.
    Captions c;
    QVERIFY(c.add()->menuForEdit() == panel());
    QVERIFY(panel());
    QVERIFY(panel()->commonPanel());
    QCOMPARE(panel()->commonPanel()->parentWidget()->objectName(),
             QLatin1String(PanelName::ScrollAreaTextMenu));
}

void TestPanels::fontControls_data()
{
    // Static, because the captureless lambdas below must convert to plain function pointers and
    // cannot capture it. value(1) gives an empty string when fewer than two families are
    // installed.
    static const QString family = QFontDatabase().families().value(1);
    const QVariant none;
    const FontRow rows[] = {
        {"family",
         {PanelName::FontComboBox, Fire::Activate, family},
         kxa::Undo_FontFamily,
         [](QFont &f) { f.setFamily(family); }},
        {"size",
         {PanelName::ComboBoxFontSize, Fire::SetEditText, "48"},
         kxa::Undo_FontSize,
         [](QFont &f) { f.setPointSize(48); }},
        {"bold",
         {PanelName::BoldButton, Fire::Click, none},
         kxa::Undo_Bold,
         [](QFont &f) { f.setBold(true); }},
        {"italic",
         {PanelName::ItalicButton, Fire::Click, none},
         kxa::Undo_Italic,
         [](QFont &f) { f.setItalic(true); }},
        {"underline",
         {PanelName::UnderlineButton, Fire::Click, none},
         kxa::Undo_Underline,
         [](QFont &f) { f.setUnderline(true); }},
        {"strike-out",
         {PanelName::StrikeOutButton, Fire::Click, none},
         kxa::Undo_StrikeOut,
         [](QFont &f) { f.setStrikeOut(true); }},
    };
    // One test row per entry, named after the row's name field.
    fixture::addRows(rows);
}

void TestPanels::fontControls()
{
    QFETCH(FontRow, row);
    Captions c;
    kx::KX_TextItem *caption = c.add();
    QVERIFY(edit(c, caption, row.edit));

    // Exactly one property snapshot, carrying the row's own code.
    QCOMPARE(c.snapshots, Snapshots{propertyEdit(row.code)});
    const kxa::DObject *o = caption->dataObject();
    // The font is stored as text tagged with the Font type rather than as plain Text.
    QCOMPARE(o->get_data(kxa::Key::Font, kxa::Value(), false).type(), kxa::Value::Font);
    QFont expected = defaultCaptionFont();
    row.change(expected);
    // Compared as strings, so every attribute QFont serialises must match, not only the one the
    // row changed.
    QCOMPARE(storedFont(o).toString(), expected.toString());
    // The canvas item must show the same font as the store, not only the panel.
    QCOMPARE(caption->innerTextItem()->font(), storedFont(o));
}

void TestPanels::storedKeys_data()
{
    const QVariant none;
    const KeyRow rows[] = {
        {"text",
         {PanelName::PlainTextEdit, Fire::SetPlain, "新字幕"},
         propertyEdit(kxa::Undo_Text),
         kxa::Key::Content,
         kxa::Value::Text,
         "新字幕",
         [](kx::KX_TextItem *i) { return QVariant(i->innerTextItem()->toPlainText()); }},
        {"floating",
         {PanelName::CheckBoxFloatText, Fire::Click, none},
         propertyEdit(kxa::Undo_Floating),
         kxa::Key::DesktopText,
         kxa::Value::Boolean,
         true,
         [](kx::KX_TextItem *i) { return QVariant(i->isFloattextEnabled()); }},
        {"colour",
         {PanelName::TextColorButton, Fire::ColourDialog, QColor(0, 0, 255)},
         GeometryEdit,
         kxa::Key::Color,
         kxa::Value::Color,
         QColor(0, 0, 255).rgba(),
         [](kx::KX_TextItem *i) {
             return QVariant(i->innerTextItem()->defaultTextColor().rgba());
         }},
        {"volume",
         {PanelName::HorizontalSliderVolume, Fire::SetValue, 60},
         propertyEdit(kxa::Undo_Volume),
         kxa::Key::Volume,
         kxa::Value::Integer,
         qint64(60),
         nullptr},
        {"mute",
         {PanelName::CheckBoxSilence, Fire::Click, none},
         GeometryEdit,
         kxa::Key::Silence,
         kxa::Value::Boolean,
         true,
         nullptr},
    };
    fixture::addRows(rows);
}

void TestPanels::storedKeys()
{
    QFETCH(KeyRow, row);
    Captions c;
    kx::KX_TextItem *caption = c.add();
    QVERIFY(edit(c, caption, row.edit));

    // Exactly one snapshot; a second write or an extra geometry record fails the row.
    QCOMPARE(c.snapshots, Snapshots{row.snapshot});
    const kxa::Value v = caption->dataObject()->get_data(row.key, kxa::Value(), false);
    QCOMPARE(v.type(), row.type);
    QCOMPARE(asVariant(v), row.stored);
    // Rows with a null shown have nothing on the canvas to check.
    if (row.shown)
        QCOMPARE(row.shown(caption), row.stored);
}

void TestPanels::objectFields_data()
{
    using O = const kxa::DObject &;
    using I = kx::KX_TextItem *;
    // Each geometry row expects a single geometry snapshot.
    const Snapshots geometry{GeometryEdit};
    // The x unchanged row re-enters the current x of 0 and still expects one snapshot, so
    // finishing an edit records even when the value stays the same. The transparency row
    // round-trips through opacity: 100 becomes 100/255, and qRound(100/255 * 255) gives 100 back.
    const FieldRow rows[] = {
        {"name",
         {PanelName::LineEditName, Fire::SetText, "新名字"},
         Snapshots{propertyEdit(kxa::Undo_Name)},
         [](O o) { return QVariant(o.name); },
         "新名字",
         nullptr},
        {"x",
         {PanelName::SpinBoxX, Fire::FinishEditing, -30},
         geometry,
         [](O o) { return QVariant(o.position.x()); },
         -30.0,
         [](I i) { return QVariant(i->QGraphicsItem::pos().x()); }},
        {"x unchanged",
         {PanelName::SpinBoxX, Fire::FinishEditing, 0},
         geometry,
         [](O o) { return QVariant(o.position.x()); },
         0.0,
         [](I i) { return QVariant(i->QGraphicsItem::pos().x()); }},
        {"y",
         {PanelName::SpinBoxY, Fire::FinishEditing, 44},
         geometry,
         [](O o) { return QVariant(o.position.y()); },
         44.0,
         [](I i) { return QVariant(i->QGraphicsItem::pos().y()); }},
        {"w",
         {PanelName::SpinBoxW, Fire::FinishEditing, 321},
         geometry,
         [](O o) { return QVariant(o.rect.width()); },
         321.0,
         [](I i) { return QVariant(i->boundingRect().width()); }},
        {"h",
         {PanelName::SpinBoxH, Fire::FinishEditing, 77},
         geometry,
         [](O o) { return QVariant(o.rect.height()); },
         77.0,
         nullptr},
        {"rotation",
         {PanelName::SpinBoxRotate, Fire::SetValue, -45},
         Snapshots{propertyEdit(kxa::Undo_Rotation)},
         [](O o) { return QVariant(o.rotation); },
         -45.0,
         [](I i) { return QVariant(i->rotation()); }},
        {"transparency",
         {PanelName::SpinBoxTransparent, Fire::SetValue, 100},
         Snapshots{propertyEdit(kxa::Undo_Transparency)},
         [](O o) { return QVariant(o.transparency); },
         100,
         [](I i) { return QVariant(qRound(i->opacity() * 255)); }},
        // Not a field: the diagnostics box shows the caption's debug text, which is empty.
        {"debug refresh",
         {PanelName::PushButtonDebugRefresh, Fire::Click, QVariant()},
         Snapshots(),
         [](O) {
             // Reads the panel's diagnostics box rather than the data object.
             return QVariant(child<QPlainTextEdit>(PanelName::PlainTextEditDebug)->toPlainText());
         },
         QString(),
         [](I i) { return QVariant(i->debugMsg()); }},
    };
    fixture::addRows(rows);
}

void TestPanels::objectFields()
{
    QFETCH(FieldRow, row);
    Captions c;
    // A named caption, so the name row's new text is a real change.
    kx::KX_TextItem *caption = c.add(QStringLiteral("原名"));
    QVERIFY(edit(c, caption, row.edit));

    QCOMPARE(c.snapshots, row.snapshots);
    QCOMPARE(row.field(*caption->dataObject()), row.stored);
    if (row.shown)
        QCOMPARE(row.shown(caption), row.stored);
}

void TestPanels::loadingWritesNothing_data()
{
    QTest::addColumn<QString>("content");
    // Each row holds line breaks or spaces that could be altered on the way into the text box and
    // back.
    QTest::newRow("LF") << QStringLiteral("第一行\n second line");
    // The text box gives these back changed; what it shows is still the stored text.
    QTest::newRow("CR LF") << QStringLiteral("第一行\r\n second line\r\n");
    QTest::newRow("lone CR") << QStringLiteral("a\rb");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b");
    QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b");
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b\u00a0");
}

void TestPanels::loadingWritesNothing()
{
    QFETCH(QString, content);
    Captions c;
    kx::KX_TextItem *caption = c.add();
    kxa::DObject *o = caption->dataObject();
    QFont font(QStringLiteral("DejaVu Sans"), 36);
    font.setItalic(true);
    font.setStrikeOut(true);
    // Writes go straight into the store, bypassing the panel, so the panel only ever reads these
    // values.
    o->properties.insert_data(kxa::Key::Content, kxa::Value::text(content.toUtf8()), true);
    o->properties.insert_data(kxa::Key::Font,
                              kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    o->properties.insert_data(kxa::Key::Color, kxa::Value::color(0x8000FF00u), true);
    o->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(false), true);
    // Fractional values that the whole-number spin boxes cannot hold; writing back what they show
    // would lose the fraction, which the rotation check below catches.
    o->rotation = 12.7;
    o->position = QPointF(-3.9, 8.2);
    o->transparency = 128;
    // Pushes the stored values onto the canvas before the panel loads them.
    caption->applyValues();
    // Copy taken after all setup, so any later write by the panel shows up in sameState.
    const kxa::DObject before = *o;
    c.snapshots.clear();

    // Once from another caption, once from the same: both fills must stay silent.
    c.add()->menuForEdit();
    caption->menuForEdit();
    // A second load of the caption already shown must stay silent as well.
    caption->menuForEdit();
    QCOMPARE(c.snapshots, Snapshots{});
    QVERIFY(kxa::sameState(*o, before));
    QCOMPARE(o->rotation, 12.7);

    // A real edit still writes.
    QPlainTextEdit *box = child<QPlainTextEdit>(PanelName::PlainTextEdit);
    // Moves to the end so the inserted character is appended, giving a stored text that ends in
    // '!'.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(QStringLiteral("!"));
    QCOMPARE(c.snapshots, Snapshots{propertyEdit(kxa::Undo_Text)});
    QVERIFY(fixture::storedText(*o, kxa::Key::Content).endsWith(QLatin1Char('!')));
}

void TestPanels::loadingFillsWidgets()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("名字"));
    kxa::DObject *o = caption->dataObject();
    QFont font(QStringLiteral("DejaVu Serif"), 48);
    font.setBold(true);
    font.setUnderline(true);
    o->properties.insert_data(kxa::Key::Font,
                              kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    caption->applyValues();
    caption->menuForEdit();

    // QFontInfo gives the family actually resolved, which is what the combo box can show when the
    // requested family is substituted.
    QCOMPARE(child<QFontComboBox>(PanelName::FontComboBox)->currentFont().family(),
             QFontInfo(font).family());
    QCOMPARE(child<QComboBox>(PanelName::ComboBoxFontSize)->currentText(), QStringLiteral("48"));
    QVERIFY(child<QToolButton>(PanelName::BoldButton)->isChecked());
    QVERIFY(!child<QToolButton>(PanelName::ItalicButton)->isChecked());
    QVERIFY(child<QToolButton>(PanelName::UnderlineButton)->isChecked());
    QVERIFY(!child<QToolButton>(PanelName::StrikeOutButton)->isChecked());
    // No colour stored: the button shows red. No switch stored: off.
    QCOMPARE(child<QToolButton>(PanelName::TextColorButton)->palette().color(QPalette::Button),
             QColor::fromRgba(kxa::DefaultTextColor));
    QVERIFY(!child<QCheckBox>(PanelName::CheckBoxFloatText)->isChecked());
    QCOMPARE(child<QPlainTextEdit>(PanelName::PlainTextEdit)->toPlainText(),
             QStringLiteral("DAze-字幕"));
    QCOMPARE(child<QLineEdit>(PanelName::LineEditName)->text(), QStringLiteral("名字"));
    // The width comes from the caption object's own rect, which this test never changes.
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxW)->value(), 400);
}

void TestPanels::unknownSizeInsertedInOrder()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    QFont font;
    // A size the size list lacks, between its 28 and 36 entries.
    font.setPointSize(30);
    caption->dataObject()->properties.insert_data(
        kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    c.snapshots.clear();
    caption->menuForEdit();
    QComboBox *sizes = child<QComboBox>(PanelName::ComboBoxFontSize);
    const int at = sizes->findText(QStringLiteral("30"));
    // Greater than zero, so there is an entry before it to check the ordering against.
    QVERIFY(at > 0);
    QCOMPARE(sizes->itemText(at - 1), QStringLiteral("28"));
    QCOMPARE(sizes->itemText(at + 1), QStringLiteral("36"));
    QCOMPARE(sizes->currentIndex(), at);
    // The inserted entry carries no item data.
    QVERIFY(sizes->itemData(at).isNull());
    QCOMPARE(c.snapshots, Snapshots{});

    c.add()->menuForEdit(); // the default size
    // Loading another caption neither removes the inserted size nor adds it again.
    QCOMPARE(sizes->findText(QStringLiteral("30")), at);
    QCOMPARE(sizes->currentText(), QString::number(kxa::DefaultFontPointSize));
}

void TestPanels::loadingNull()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("keep"));
    caption->menuForEdit();
    // A null load clears the current item of both the text panel and its common panel.
    panel()->loadItem(nullptr);
    QVERIFY(!panel()->currentItem());
    QVERIFY(!panel()->commonPanel()->currentItem());
    // The widgets keep the last caption's values; only the link to the item is gone.
    QCOMPARE(child<QLineEdit>(PanelName::LineEditName)->text(), QStringLiteral("keep"));
    const kxa::DObject before = *caption->dataObject();
    c.snapshots.clear();

    child<QPlainTextEdit>(PanelName::PlainTextEdit)->setPlainText(QStringLiteral("ignored"));
    child<QToolButton>(PanelName::BoldButton)->click();
    child<QCheckBox>(PanelName::CheckBoxFloatText)->click();
    child<QComboBox>(PanelName::ComboBoxFontSize)->setEditText(QStringLiteral("64"));
    child<QLineEdit>(PanelName::LineEditName)->setText(QStringLiteral("ignored"));
    child<QSpinBox>(PanelName::SpinBoxRotate)->setValue(90);
    // Raised by hand because setting a value alone never emits editingFinished.
    QVERIFY(QMetaObject::invokeMethod(child<QSpinBox>(PanelName::SpinBoxX), "editingFinished"));
    child<QCheckBox>(PanelName::CheckBoxSilence)->click();
    child<QToolButton>(PanelName::TextColorButton)->click(); // no dialog without an item
    QCOMPARE(c.snapshots, Snapshots{});
    // No widget action above may reach the detached caption's store.
    QVERIFY(kxa::sameState(*caption->dataObject(), before));
}

void TestPanels::commonGroups()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    // A standalone common panel, separate from the shared text panel.
    kx::ItemCommonMenu menu;
    menu.loadItem(caption);
    QVERIFY(!menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetGeometry))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetUrl))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetVolume))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetDebug))->isHidden());
    // The URL field stays read-only even while its group is hidden.
    QVERIFY(menu.findChild<QLineEdit *>(QLatin1String(PanelName::LineEditUrl))->isReadOnly());

    // Turning on the object's debug flag makes the next load show the diagnostics group.
    caption->dataObject()->debug = true;
    menu.loadItem(caption);
    QVERIFY(!menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetDebug))->isHidden());

    // A timeline-like object (type 1) hides geometry; groups once hidden stay hidden.
    kxa::DObject other;
    other.type = kxa::TypesWithoutGeometry[0];
    // Null arguments give a bare item; only its scene model and object are set below.
    PlainItem plain(nullptr, nullptr);
    plain.setSceneModel(&c.model, &other);
    menu.loadItem(&plain);
    QVERIFY(menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetGeometry))->isHidden());
    // The volume group stays hidden because it was hidden before, even though this object's type
    // differs.
    QVERIFY(menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetVolume))->isHidden());
    // Refresh copies the item's debugMsg text into the diagnostics box.
    menu.findChild<QPushButton *>(QLatin1String(PanelName::PushButtonDebugRefresh))->click();
    QCOMPARE(menu.findChild<QPlainTextEdit *>(QLatin1String(PanelName::PlainTextEditDebug))
                 ->toPlainText(),
             QStringLiteral("diagnostics"));
    QCOMPARE(menu.findChild<QPushButton *>(QLatin1String(PanelName::PushButtonDebugRefresh))
                 ->focusPolicy(),
             Qt::NoFocus);
}

void TestPanels::truncation()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    kxa::DObject *o = caption->dataObject();
    o->rotation = 12.7;
    o->position = QPointF(-3.9, 7.99);
    // A height under one whole unit.
    o->rect = QRectF(0, 0, 99.9, 0.5);
    c.snapshots.clear();
    caption->menuForEdit();
    // Every value shows truncated toward zero rather than rounded: 12.7 shows 12, -3.9 shows -3,
    // 7.99 shows 7 and 0.5 shows 0.
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxRotate)->value(), 12);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxX)->value(), -3);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxY)->value(), 7);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxW)->value(), 99);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxH)->value(), 0);
    QCOMPARE(o->rotation, 12.7);
    QCOMPARE(c.snapshots, Snapshots{});
}

void TestPanels::extremeGeometry_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position"); // as spinBox_x and spinBox_y show it
    QTest::addColumn<int>("size");     // spinBox_w and spinBox_h
    QTest::addColumn<int>("rotation");
    // NaN shows as 0 in every spin box.
    QTest::newRow("NaN") << nan << 0 << 0 << 0;
    QTest::newRow("infinity") << inf << 9999 << 9999 << 360;
    QTest::newRow("minus infinity") << -inf << -9999 << 0 << -360;
    QTest::newRow("1e10") << 1e10 << 9999 << 9999 << 360;
    QTest::newRow("-1e300") << -1e300 << -9999 << 0 << -360;
    // Just below the smallest int, so a plain cast to int would overflow; the clamped values are
    // expected instead.
    QTest::newRow("-2147483648.5") << -2147483648.5 << -9999 << 0 << -360;
}

// Geometry beyond what an int holds shows clamped, and showing it writes nothing.
void TestPanels::extremeGeometry()
{
    QFETCH(double, value);
    QFETCH(int, position);
    QFETCH(int, size);
    QFETCH(int, rotation);
    Captions c;
    kx::KX_TextItem *caption = c.add();
    kxa::DObject *o = caption->dataObject();
    o->position = QPointF(value, value);
    o->rect = QRectF(0, 0, value, value);
    o->rotation = value;
    c.snapshots.clear();
    // The expected values show positions clamped to ±9999, sizes to 0..9999 and rotation to ±360.
    caption->menuForEdit();
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxX)->value(), position);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxY)->value(), position);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxW)->value(), size);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxH)->value(), size);
    QCOMPARE(child<QSpinBox>(PanelName::SpinBoxRotate)->value(), rotation);
    QCOMPARE(c.snapshots, Snapshots{});
    const double stored[] = {o->position.x(), o->position.y(), o->rect.width(), o->rect.height(),
                             o->rotation};
    for (double v : stored)
        QVERIFY(std::memcmp(&v, &value, sizeof v) == 0);
}

void TestPanels::transparency_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<double>("opacity");
    QTest::newRow("255") << 255 << 1.0;
    QTest::newRow("128") << 128 << 128 / 255.0;
    QTest::newRow("0") << 0 << 0.0;
}

void TestPanels::transparency()
{
    QFETCH(int, value);
    QFETCH(double, opacity);
    Captions c;
    kx::KX_TextItem *caption = c.add();
    // Starts at 200, so every row's value is a change for the spin box.
    caption->dataObject()->transparency = 200;
    caption->menuForEdit();
    child<QSpinBox>(PanelName::SpinBoxTransparent)->setValue(value);
    // Opacity is value / 255: 128 gives about 0.502, 0 makes the caption fully transparent.
    QCOMPARE(caption->opacity(), opacity);
    QCOMPARE(caption->dataObject()->transparency, value);
}

void TestPanels::mute()
{
    Captions c;
    kx::ItemCommonMenu menu;
    kxa::DObject object;
    object.type = 6; // in none of the type lists: it has sound
    PlainItem plain(nullptr, nullptr);
    plain.setSceneModel(&c.model, &object);
    menu.loadItem(&plain);
    // Spy created after the load, so it sees only the signals from the clicks and the slider
    // below.
    QSignalSpy volume(&menu, &kx::ItemCommonMenu::sig_volume_changed);
    auto *slider = menu.findChild<QSlider *>(QLatin1String(PanelName::HorizontalSliderVolume));
    auto *box = menu.findChild<QCheckBox *>(QLatin1String(PanelName::CheckBoxSilence));
    QVERIFY(!menu.findChild<QWidget *>(QLatin1String(PanelName::WidgetVolume))->isHidden());
    QCOMPARE(slider->value(), kxa::MaxVolume);
    QCOMPARE(menu.findChild<QLabel *>(QLatin1String(PanelName::VolumeValue))->text(),
             QString::number(kxa::MaxVolume));

    // Muting disables the slider, signals volume 0 and stores Silence without writing a Volume
    // key.
    box->click();
    QVERIFY(!slider->isEnabled());
    QCOMPARE(volume.takeFirst(), QList<QVariant>{0});
    QVERIFY(object.get_data(kxa::Key::Silence, kxa::Value(), false).toBool());
    QVERIFY(!object.properties.contains(kxa::Key::Volume));
    // Unmuting re-enables the slider and signals the full volume again.
    box->click();
    QVERIFY(slider->isEnabled());
    QCOMPARE(volume.takeFirst(), QList<QVariant>{kxa::MaxVolume});

    slider->setValue(40);
    QCOMPARE(volume.takeFirst(), QList<QVariant>{40});
    QCOMPARE(menu.findChild<QLabel *>(QLatin1String(PanelName::VolumeValue))->text(),
             QStringLiteral("40"));
    // Both mute clicks record geometry snapshots, while the slider move records a volume property
    // snapshot.
    QCOMPARE(c.snapshots, (Snapshots{GeometryEdit, GeometryEdit, propertyEdit(kxa::Undo_Volume)}));

    // A reload that lands on the stored value records nothing.
    menu.loadItem(&plain);
    // Still three, so reloading neither records nor emits.
    QCOMPARE(c.snapshots.size(), 3);
    QVERIFY(volume.isEmpty());
}

void TestPanels::loadingFillsVolumeSilently_data()
{
    QTest::addColumn<QVariant>("volume"); // invalid: none stored
    QTest::addColumn<int>("shown");
    QTest::newRow("absent") << QVariant() << kxa::MaxVolume;
    QTest::newRow("above the range") << QVariant(kxa::MaxVolume + 72) << kxa::MaxVolume;
    QTest::newRow("below the range") << QVariant(-5) << 0;
    QTest::newRow("in range") << QVariant(77) << 77;
}

void TestPanels::loadingFillsVolumeSilently()
{
    QFETCH(QVariant, volume);
    QFETCH(int, shown);
    Captions c;
    kx::ItemCommonMenu menu;
    kxa::DObject first;
    // The first item holds 40, so loading the second moves the slider for every row and that move
    // must stay silent.
    first.properties.insert_data(kxa::Key::Volume, kxa::Value::integer(40), true);
    PlainItem firstItem(nullptr, nullptr);
    firstItem.setSceneModel(&c.model, &first);
    kxa::DObject second;
    if (volume.isValid())
        second.properties.insert_data(kxa::Key::Volume, kxa::Value::integer(volume.toInt()), true);
    PlainItem secondItem(nullptr, nullptr);
    secondItem.setSceneModel(&c.model, &second);
    const kxa::DObject before = second;
    QSignalSpy emitted(&menu, &kx::ItemCommonMenu::sig_volume_changed);
    auto *slider = menu.findChild<QSlider *>(QLatin1String(PanelName::HorizontalSliderVolume));
    auto *label = menu.findChild<QLabel *>(QLatin1String(PanelName::VolumeValue));

    menu.loadItem(&firstItem);
    QCOMPARE(slider->value(), 40);
    menu.loadItem(&secondItem);
    // Shown clamped into range: above the maximum shows the maximum, below zero shows 0, and
    // nothing stored shows the maximum.
    QCOMPARE(slider->value(), shown);
    QCOMPARE(label->text(), QString::number(shown));
    QCOMPARE(c.snapshots, Snapshots{});
    QVERIFY(emitted.isEmpty());
    // Loading an out-of-range value must not write the clamped value back.
    QVERIFY(kxa::sameState(second, before));
    QCOMPARE(first.get_data(kxa::Key::Volume, kxa::Value(), false).toInt(), 40);

    // The user's own move is still an edit.
    slider->setValue(shown == 60 ? 61 : 60);
    QCOMPARE(c.snapshots, Snapshots{propertyEdit(kxa::Undo_Volume)});
    QCOMPARE(second.get_data(kxa::Key::Volume, kxa::Value(), false).toInt(), slider->value());
    QCOMPARE(emitted.count(), 1);
}

void TestPanels::renameReachesClip()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("旧名"));
    // The clip gets its own copy of the caption's object, so the rename must reach it separately.
    kxa::DObject clipObject(*caption->dataObject());
    kx::KX_TimeLineTextItem clip(nullptr, nullptr, nullptr);
    // Bound without a scene model.
    clip.setSceneModel(nullptr, &clipObject);
    caption->setPeerItem(&clip);
    caption->menuForEdit();
    child<QLineEdit>(PanelName::LineEditName)->setText(QStringLiteral("新名"));
    QCOMPARE(caption->dataObject()->name, QStringLiteral("新名"));
    QCOMPARE(clipObject.name, QStringLiteral("新名"));
    QCOMPARE(clip.textLabel(), QStringLiteral("新名"));
    // Detached before the clip, a later local, is destroyed ahead of the caption.
    caption->setPeerItem(nullptr);
}

void TestPanels::emptyNameBorrowsPeers()
{
    Captions c;
    // An empty name makes loading take the peer clip's name instead.
    kx::KX_TextItem *caption = c.add(QString());
    kxa::DObject clipObject(*caption->dataObject());
    clipObject.name = QStringLiteral("片段名");
    kx::KX_TimeLineTextItem clip(nullptr, nullptr, nullptr);
    clip.setSceneModel(nullptr, &clipObject);
    caption->setPeerItem(&clip);
    c.snapshots.clear();
    caption->menuForEdit();
    QCOMPARE(caption->dataObject()->name, QStringLiteral("片段名"));
    QCOMPARE(child<QLineEdit>(PanelName::LineEditName)->text(), QStringLiteral("片段名"));
    // Borrowing the name on load records no snapshot.
    QCOMPARE(c.snapshots, Snapshots{});
    // Detached for the same reason as in renameReachesClip.
    caption->setPeerItem(nullptr);
}

void TestPanels::validator_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    // The expected states accept whole sizes from 10 to 999; a prefix such as 5 or an empty box is
    // Intermediate because more typing can still make it valid.
    QTest::newRow("10") << "10" << int(QValidator::Acceptable);
    QTest::newRow("999") << "999" << int(QValidator::Acceptable);
    QTest::newRow("0") << "0" << int(QValidator::Invalid);
    QTest::newRow("1000") << "1000" << int(QValidator::Invalid);
    QTest::newRow("empty") << "" << int(QValidator::Intermediate);
    QTest::newRow("5") << "5" << int(QValidator::Intermediate);
    QTest::newRow("letters") << "1a" << int(QValidator::Invalid);
}

void TestPanels::validator()
{
    QFETCH(QString, input);
    QFETCH(int, state);
    // Uses the panel created by earlier tests; no caption is loaded here.
    const QValidator *v = child<QComboBox>(PanelName::ComboBoxFontSize)->lineEdit()->validator();
    QVERIFY(v);
    int pos = 0;
    QCOMPARE(int(v->validate(input, pos)), state);
}

void TestPanels::typingSizeUpdatesPerKey()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    caption->menuForEdit();
    QComboBox *sizes = child<QComboBox>(PanelName::ComboBoxFontSize);
    // Clearing may write on its own, which is why the list is cleared only afterwards.
    sizes->lineEdit()->clear();
    c.snapshots.clear();
    QList<int> sizesSeen;
    // Connected after Captions' own connection, so this lambda runs after each snapshot is
    // appended.
    QObject::connect(&c.model, &kxa::SceneModel::snapshotTaken,
                     [&] { sizesSeen << storedFont(caption->dataObject()).pointSize(); });
    // Typing '2' then '4' makes two edits, each recording its own font size snapshot.
    QTest::keyClicks(sizes->lineEdit(), QStringLiteral("24"));
    QCOMPARE(c.snapshots,
             (Snapshots{propertyEdit(kxa::Undo_FontSize), propertyEdit(kxa::Undo_FontSize)}));
    // Each snapshot sees the store before its own write: 22 (after the clear), then 2.
    QCOMPARE(sizesSeen, (QList<int>{kxa::DefaultFontPointSize, 2}));
    QCOMPARE(storedFont(caption->dataObject()).pointSize(), 24);
    // The canvas item follows the final typed size.
    QCOMPARE(caption->innerTextItem()->font().pointSize(), 24);
}

void TestPanels::colourDialogWithoutChange_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("same colour") << false;
}

void TestPanels::colourDialogWithoutChange()
{
    QFETCH(bool, cancel);
    Captions c;
    kx::KX_TextItem *caption = c.add();
    // Opaque ARGB word with red 0x12, green 0x34 and blue 0x56, the same colour the same colour
    // row picks.
    caption->dataObject()->properties.insert_data(kxa::Key::Color, kxa::Value::color(0xFF123456u),
                                                  true);
    caption->menuForEdit();
    c.snapshots.clear();
    answerColourDialog(cancel ? QColor() : QColor(0x12, 0x34, 0x56));
    child<QToolButton>(PanelName::TextColorButton)->click();
    // Neither cancelling nor accepting the stored colour records a snapshot.
    QCOMPARE(c.snapshots, Snapshots{});
    QCOMPARE(caption->dataObject()->get_data(kxa::Key::Color, kxa::Value(), false).toRgba(),
             0xFF123456u);
}

void TestPanels::captionDeletedWhileColourDialogOpen()
{
    Captions c;
    c.add()->menuForEdit();
    c.snapshots.clear();
    // The dialog runs its own event loop; the host may delete the caption meanwhile.
    QTimer::singleShot(0, [&c] {
        // Destroys the caption item while the dialog's loop is running, then accepts a new colour.
        c.captions.front().item.reset();
        if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            dialog->setCurrentColor(QColor(0, 0, 255));
            dialog->accept();
        }
    });
    child<QToolButton>(PanelName::TextColorButton)->click();
    // The panel must notice the deletion and drop its current item.
    QVERIFY(!panel()->currentItem());
    QCOMPARE(c.snapshots, Snapshots{});
    // The entry keeps the data object apart from the item, so it can be checked after the item is
    // destroyed; no colour may be stored.
    QVERIFY(!c.captions.front().object->properties.contains(kxa::Key::Color));
}

void TestPanels::wheelChangesNothing()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    caption->menuForEdit();
    c.snapshots.clear();
    for (const char *name :
         {PanelName::SpinBoxX, PanelName::SpinBoxRotate, PanelName::SpinBoxTransparent,
          PanelName::ComboBoxFontSize, PanelName::FontComboBox}) {
        QWidget *w = child<QWidget>(name);
        // Spin boxes are compared by value, combo boxes by currentIndex.
        const QVariant before = w->property(qobject_cast<QSpinBox *>(w) ? "value" : "currentIndex");
        // One notch of upward wheel rotation (an angle delta of 120) aimed inside the widget.
        QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        QCOMPARE(w->property(qobject_cast<QSpinBox *>(w) ? "value" : "currentIndex"), before);
        // Left unaccepted, so the wheel event can go on to the parent widget.
        QVERIFY2(!wheel.isAccepted(), name);
    }
    QCOMPARE(c.snapshots, Snapshots{});
}

void TestPanels::undoRestoresStoreCanvasAndPanel()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    caption->menuForEdit();
    QPlainTextEdit *edit = child<QPlainTextEdit>(PanelName::PlainTextEdit);
    edit->setPlainText(QStringLiteral("改过的"));
    QCOMPARE(fixture::storedText(*caption->dataObject(), kxa::Key::Content),
             QStringLiteral("改过的"));

    // Undo must reach all three: the store, the canvas text and the panel's text box.
    c.model.undoStack()->undo();
    QCOMPARE(fixture::storedText(*caption->dataObject(), kxa::Key::Content),
             QStringLiteral("DAze-字幕"));
    QCOMPARE(caption->innerTextItem()->toPlainText(), QStringLiteral("DAze-字幕"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("DAze-字幕"));

    // Redo reapplies the edit to the same three places.
    c.model.undoStack()->redo();
    QCOMPARE(fixture::storedText(*caption->dataObject(), kxa::Key::Content),
             QStringLiteral("改过的"));
    QCOMPARE(caption->innerTextItem()->toPlainText(), QStringLiteral("改过的"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("改过的"));

    // A font edit too: the style button follows.
    child<QToolButton>(PanelName::ItalicButton)->click();
    QVERIFY(caption->innerTextItem()->font().italic());
    c.model.undoStack()->undo();
    QVERIFY(!caption->innerTextItem()->font().italic());
    QVERIFY(!child<QToolButton>(PanelName::ItalicButton)->isChecked());
    // The text edit and the italic edit are both still counted after undo.
    QCOMPARE(c.model.undoStack()->count(), 2);
}

void TestPanels::destroyingCaptions()
{
    Captions c;
    kx::KX_TextItem *shown = c.add();
    kx::KX_TextItem *other = c.add();
    shown->menuForEdit();
    // Destroying a caption that is not shown leaves the panel on the shown one.
    for (auto &caption : c.captions)
        if (caption.item.get() == other)
            caption.item.reset();
    QCOMPARE(panel()->currentItem(), shown);
    for (auto &caption : c.captions)
        if (caption.item.get() == shown)
            caption.item.reset();
    // Destroying the shown caption clears both the text panel and its common panel.
    QVERIFY(!panel()->currentItem());
    QVERIFY(!panel()->commonPanel()->currentItem());
}

// Creates the application the widgets need and runs every test slot.
QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
