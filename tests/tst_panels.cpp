#include "data/dtextuser.h"
#include "item/fl_textitem.h"
#include "item/kx_textitem.h"
#include "item/kx_timelinetextitem.h"
#include "kxalib/dobject.h"
#include "menu/itemcommonmenu.h"
#include "menu/kxtextmenu.h"
#include "plugin/prototype.h"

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

using Snapshot = QPair<int, int>;
using Snapshots = QList<Snapshot>;
Q_DECLARE_METATYPE(Snapshots)

namespace {

// Captions bound to one scene model, with the snapshots the model records.
struct Captions
{
    kxa::SceneModel model;
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    std::vector<std::unique_ptr<kxa::KXObjectItem>> items;
    Snapshots snapshots;

    Captions()
    {
        QObject::connect(&model, &kxa::SceneModel::snapshotTaken,
                         [this](int action, int code) { snapshots << Snapshot(action, code); });
    }

    kx::KX_TextItem *add(const QString &name = QStringLiteral("caption"))
    {
        objects.emplace_back(kx::newPrototypeObject(kx::CanvasKind));
        kxa::DObject *o = objects.back().get();
        o->user = new kx::DText_User;
        o->name = name;
        o->rect = QRectF(0, 0, 400, 100);
        auto *caption = new kx::KX_TextItem(nullptr, nullptr, nullptr);
        items.emplace_back(caption);
        caption->setSceneModel(&model, o);
        caption->applyValues();
        caption->update();
        return caption;
    }
};

kx::KXTextMenu *panel()
{
    return kx::KX_TextItem::s_menu;
}

template <class T> T *child(const char *name)
{
    T *w = panel() ? panel()->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

QString text(const kxa::DObject *o, const char *key)
{
    return QString::fromUtf8(o->get_data(key, kxa::Value(), false).get());
}

QFont storedFont(const kxa::DObject *o)
{
    QFont f;
    f.fromString(text(o, "font"));
    return f;
}

// Answers the colour dialog the panel is about to open.
void answerColourDialog(const QColor &color)
{
    QTimer::singleShot(0, [color] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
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
    QString debugMsg() const override { return QStringLiteral("diagnostics"); }
};

} // namespace

class TestPanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wiring_data();
    void wiring();
    void loadingWritesNothing();
    void loadingFillsWidgets();
    void unknownSizeInsertedInOrder();
    void loadingNull();
    void commonGroups();
    void truncation();
    void transparency_data();
    void transparency();
    void mute();
    void renameReachesClip();
    void emptyNameBorrowsPeers();
    void validator_data();
    void validator();
    void typingSizeUpdatesPerKey();
    void colourDialogWithoutChange_data();
    void colourDialogWithoutChange();
    void wheelChangesNothing();
    void undoRestoresStoreCanvasAndPanel();
    void destroyingCaptions();
};

void TestPanels::initTestCase()
{
    Captions c;
    QVERIFY(c.add()->menuForEdit() == panel());
    QVERIFY(panel());
    QVERIFY(panel()->commonPanel());
    QCOMPARE(panel()->commonPanel()->parentWidget()->objectName(),
             QStringLiteral("scrollArea_textMenu"));
}

enum Fire {
    Activate,
    SetEditText,
    Click,
    SetPlain,
    SetText,
    SetValue,
    FinishEditing,
    ColourDialog
};

void TestPanels::wiring_data()
{
    QTest::addColumn<QByteArray>("widget");
    QTest::addColumn<int>("fire");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<Snapshots>("snapshots");
    QTest::addColumn<QByteArray>("key"); // empty: a data-object field, checked by 'field'
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("stored");

    const QString family = QFontDatabase().families().value(1);
    QTest::newRow("family") << QByteArray("fontComboBox") << int(Activate) << QVariant(family)
                            << Snapshots{{2, 1}} << QByteArray("font") << 17 << QVariant(family);
    QTest::newRow("size") << QByteArray("comboBox_font_size") << int(SetEditText) << QVariant("48")
                          << Snapshots{{2, 2}} << QByteArray("font") << 17 << QVariant(48);
    QTest::newRow("bold") << QByteArray("tb_bold") << int(Click) << QVariant() << Snapshots{{2, 3}}
                          << QByteArray("font") << 17 << QVariant(true);
    QTest::newRow("italic") << QByteArray("tb_italic") << int(Click) << QVariant()
                            << Snapshots{{2, 4}} << QByteArray("font") << 17 << QVariant(true);
    QTest::newRow("underline") << QByteArray("tb_underLine") << int(Click) << QVariant()
                               << Snapshots{{2, 5}} << QByteArray("font") << 17 << QVariant(true);
    QTest::newRow("strike-out") << QByteArray("tb_strikeOut") << int(Click) << QVariant()
                                << Snapshots{{2, 6}} << QByteArray("font") << 17 << QVariant(true);
    QTest::newRow("text") << QByteArray("plainTextEdit") << int(SetPlain) << QVariant("新字幕")
                          << Snapshots{{2, 11}} << QByteArray("content") << 8 << QVariant("新字幕");
    QTest::newRow("floating") << QByteArray("checkBox_floattext") << int(Click) << QVariant()
                              << Snapshots{{2, 12}} << QByteArray("desktoptext") << 9
                              << QVariant(true);
    QTest::newRow("colour") << QByteArray("tb_colorEdit") << int(ColourDialog)
                            << QVariant(QColor(0, 0, 255)) << Snapshots{{1, 0}}
                            << QByteArray("color") << 18 << QVariant(QColor(0, 0, 255).rgba());
    QTest::newRow("name") << QByteArray("lineEdit_name") << int(SetText) << QVariant("新名字")
                          << Snapshots{{2, 104}} << QByteArray() << 0 << QVariant("新名字");
    QTest::newRow("x") << QByteArray("spinBox_x") << int(FinishEditing) << QVariant(-30)
                       << Snapshots{{1, 0}} << QByteArray() << 0 << QVariant(-30.0);
    QTest::newRow("x unchanged") << QByteArray("spinBox_x") << int(FinishEditing) << QVariant(0)
                                 << Snapshots{{1, 0}} << QByteArray() << 0 << QVariant(0.0);
    QTest::newRow("y") << QByteArray("spinBox_y") << int(FinishEditing) << QVariant(44)
                       << Snapshots{{1, 0}} << QByteArray() << 0 << QVariant(44.0);
    QTest::newRow("w") << QByteArray("spinBox_w") << int(FinishEditing) << QVariant(321)
                       << Snapshots{{1, 0}} << QByteArray() << 0 << QVariant(321.0);
    QTest::newRow("h") << QByteArray("spinBox_h") << int(FinishEditing) << QVariant(77)
                       << Snapshots{{1, 0}} << QByteArray() << 0 << QVariant(77.0);
    QTest::newRow("rotation") << QByteArray("spinBox_rotate") << int(SetValue) << QVariant(-45)
                              << Snapshots{{2, 101}} << QByteArray() << 0 << QVariant(-45.0);
    QTest::newRow("transparency") << QByteArray("spinBox_transparent") << int(SetValue)
                                  << QVariant(100) << Snapshots{{2, 102}} << QByteArray() << 0
                                  << QVariant(100);
    QTest::newRow("volume") << QByteArray("horizontalSlider_volume") << int(SetValue)
                            << QVariant(60) << Snapshots{{2, 103}} << QByteArray("volume") << 2
                            << QVariant(60);
    QTest::newRow("mute") << QByteArray("checkBox_silence") << int(Click) << QVariant()
                          << Snapshots{{1, 0}} << QByteArray("silence") << 9 << QVariant(true);
    QTest::newRow("debug refresh") << QByteArray("pushButton_debug_refresh") << int(Click)
                                   << QVariant() << Snapshots{} << QByteArray() << 0 << QVariant();
}

void TestPanels::wiring()
{
    QFETCH(QByteArray, widget);
    QFETCH(int, fire);
    QFETCH(QVariant, input);
    QFETCH(Snapshots, snapshots);
    QFETCH(QByteArray, key);
    QFETCH(int, type);
    QFETCH(QVariant, stored);

    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("原名"));
    caption->menuForEdit();
    c.snapshots.clear();
    kxa::DObject *o = caption->dataObject();
    QWidget *w = child<QWidget>(widget.constData());
    QVERIFY(w);

    switch (fire) {
    case Activate:
        QVERIFY(QMetaObject::invokeMethod(w, "activated", Q_ARG(QString, input.toString())));
        break;
    case SetEditText:
        static_cast<QComboBox *>(w)->setEditText(input.toString());
        break;
    case Click:
        static_cast<QAbstractButton *>(w)->click();
        break;
    case SetPlain:
        static_cast<QPlainTextEdit *>(w)->setPlainText(input.toString());
        break;
    case SetText:
        static_cast<QLineEdit *>(w)->setText(input.toString());
        break;
    case SetValue:
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(input.toInt());
        else
            static_cast<QSlider *>(w)->setValue(input.toInt());
        break;
    case FinishEditing:
        static_cast<QSpinBox *>(w)->setValue(input.toInt());
        QVERIFY(QMetaObject::invokeMethod(w, "editingFinished"));
        break;
    case ColourDialog:
        answerColourDialog(input.value<QColor>());
        static_cast<QAbstractButton *>(w)->click();
        break;
    }

    QCOMPARE(c.snapshots, snapshots);
    if (!key.isEmpty()) {
        const kxa::Value v = o->get_data(key.constData(), kxa::Value(), false);
        QCOMPARE(v.type(), type);
        if (key == "font") {
            const QFont f = storedFont(o);
            const QFont before = [] {
                QFont d;
                d.setPointSize(22);
                return d;
            }();
            if (widget == "fontComboBox") {
                QCOMPARE(f.family(), stored.toString());
            } else if (widget == "comboBox_font_size") {
                QCOMPARE(f.pointSize(), stored.toInt());
                QCOMPARE(f.family(), before.family());
            } else {
                const bool on = widget == "tb_bold"        ? f.bold()
                                : widget == "tb_italic"    ? f.italic()
                                : widget == "tb_underLine" ? f.underline()
                                                           : f.strikeOut();
                QCOMPARE(on, stored.toBool());
                QCOMPARE(f.pointSize(), 22);
            }
            QCOMPARE(caption->innerTextItem()->font(), f);
        } else if (type == 8) {
            QCOMPARE(text(o, key.constData()), stored.toString());
            QCOMPARE(caption->innerTextItem()->toPlainText(), stored.toString());
        } else if (type == 9) {
            QCOMPARE(v.toBool(), stored.toBool());
        } else if (type == 18) {
            QCOMPARE(v.toRgba(), stored.toUInt());
            QCOMPARE(caption->innerTextItem()->defaultTextColor().rgba(), stored.toUInt());
        } else {
            QCOMPARE(v.toInt(), stored.toLongLong());
        }
    } else if (widget == "lineEdit_name") {
        QCOMPARE(o->name, stored.toString());
    } else if (widget == "spinBox_x") {
        QCOMPARE(o->position.x(), stored.toDouble());
        QCOMPARE(caption->QGraphicsItem::pos().x(), stored.toDouble());
    } else if (widget == "spinBox_y") {
        QCOMPARE(o->position.y(), stored.toDouble());
    } else if (widget == "spinBox_w") {
        QCOMPARE(o->rect.width(), stored.toDouble());
        QCOMPARE(caption->boundingRect().width(), stored.toDouble());
    } else if (widget == "spinBox_h") {
        QCOMPARE(o->rect.height(), stored.toDouble());
    } else if (widget == "spinBox_rotate") {
        QCOMPARE(o->rotation, stored.toDouble());
        QCOMPARE(caption->rotation(), stored.toDouble());
    } else if (widget == "spinBox_transparent") {
        QCOMPARE(o->transparency, stored.toInt());
    } else if (widget == "pushButton_debug_refresh") {
        QCOMPARE(child<QPlainTextEdit>("plainTextEdit_debug")->toPlainText(), caption->debugMsg());
    }
}

void TestPanels::loadingWritesNothing()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    kxa::DObject *o = caption->dataObject();
    QFont font(QStringLiteral("DejaVu Sans"), 36);
    font.setItalic(true);
    font.setStrikeOut(true);
    o->properties.insert_data("content", kxa::Value::text("第一行\n second line"), true);
    o->properties.insert_data("font", kxa::Value::text(font.toString().toUtf8(), 17), true);
    o->properties.insert_data("color", kxa::Value::color(0x8000FF00u), true);
    o->properties.insert_data("desktoptext", kxa::Value::boolean(false), true);
    o->rotation = 12.7;
    o->position = QPointF(-3.9, 8.2);
    o->transparency = 128;
    caption->applyValues();
    const kxa::DObject before = *o;
    c.snapshots.clear();

    // Once from another caption, once from the same: both fills must stay silent.
    c.add()->menuForEdit();
    caption->menuForEdit();
    caption->menuForEdit();
    QCOMPARE(c.snapshots, Snapshots{});
    QVERIFY(kxa::sameState(*o, before));
    QCOMPARE(o->rotation, 12.7);
}

void TestPanels::loadingFillsWidgets()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("名字"));
    kxa::DObject *o = caption->dataObject();
    QFont font(QStringLiteral("DejaVu Serif"), 48);
    font.setBold(true);
    font.setUnderline(true);
    o->properties.insert_data("font", kxa::Value::text(font.toString().toUtf8(), 17), true);
    caption->applyValues();
    caption->menuForEdit();

    QCOMPARE(child<QFontComboBox>("fontComboBox")->currentFont().family(),
             QFontInfo(font).family());
    QCOMPARE(child<QComboBox>("comboBox_font_size")->currentText(), QStringLiteral("48"));
    QVERIFY(child<QToolButton>("tb_bold")->isChecked());
    QVERIFY(!child<QToolButton>("tb_italic")->isChecked());
    QVERIFY(child<QToolButton>("tb_underLine")->isChecked());
    QVERIFY(!child<QToolButton>("tb_strikeOut")->isChecked());
    // No colour stored: the button shows red. No switch stored: off.
    QCOMPARE(child<QToolButton>("tb_colorEdit")->palette().color(QPalette::Button),
             QColor(Qt::red));
    QVERIFY(!child<QCheckBox>("checkBox_floattext")->isChecked());
    QCOMPARE(child<QPlainTextEdit>("plainTextEdit")->toPlainText(), QStringLiteral("DAze-字幕"));
    QCOMPARE(child<QLineEdit>("lineEdit_name")->text(), QStringLiteral("名字"));
    QCOMPARE(child<QSpinBox>("spinBox_w")->value(), 400);
}

void TestPanels::unknownSizeInsertedInOrder()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    QFont font;
    font.setPointSize(30);
    caption->dataObject()->properties.insert_data(
        "font", kxa::Value::text(font.toString().toUtf8(), 17), true);
    c.snapshots.clear();
    caption->menuForEdit();
    QComboBox *sizes = child<QComboBox>("comboBox_font_size");
    const int at = sizes->findText(QStringLiteral("30"));
    QVERIFY(at > 0);
    QCOMPARE(sizes->itemText(at - 1), QStringLiteral("28"));
    QCOMPARE(sizes->itemText(at + 1), QStringLiteral("36"));
    QCOMPARE(sizes->currentIndex(), at);
    QVERIFY(sizes->itemData(at).isNull());
    QCOMPARE(c.snapshots, Snapshots{});

    c.add()->menuForEdit(); // 22 points
    QCOMPARE(sizes->findText(QStringLiteral("30")), at);
    QCOMPARE(sizes->currentText(), QStringLiteral("22"));
}

void TestPanels::loadingNull()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("keep"));
    caption->menuForEdit();
    panel()->loadItem(nullptr);
    QVERIFY(!panel()->currentItem());
    QVERIFY(!panel()->commonPanel()->currentItem());
    QCOMPARE(child<QLineEdit>("lineEdit_name")->text(), QStringLiteral("keep"));
    const kxa::DObject before = *caption->dataObject();
    c.snapshots.clear();

    child<QPlainTextEdit>("plainTextEdit")->setPlainText(QStringLiteral("ignored"));
    child<QToolButton>("tb_bold")->click();
    child<QCheckBox>("checkBox_floattext")->click();
    child<QComboBox>("comboBox_font_size")->setEditText(QStringLiteral("64"));
    child<QLineEdit>("lineEdit_name")->setText(QStringLiteral("ignored"));
    child<QSpinBox>("spinBox_rotate")->setValue(90);
    QVERIFY(QMetaObject::invokeMethod(child<QSpinBox>("spinBox_x"), "editingFinished"));
    child<QCheckBox>("checkBox_silence")->click();
    child<QToolButton>("tb_colorEdit")->click(); // no dialog without an item
    QCOMPARE(c.snapshots, Snapshots{});
    QVERIFY(kxa::sameState(*caption->dataObject(), before));
}

void TestPanels::commonGroups()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    kx::ItemCommonMenu menu;
    menu.loadItem(caption);
    QVERIFY(!menu.findChild<QWidget *>(QStringLiteral("widget_geometry"))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QStringLiteral("widget_url"))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QStringLiteral("widget_volume"))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QStringLiteral("widget_debug"))->isHidden());
    QVERIFY(menu.findChild<QLineEdit *>(QStringLiteral("lineEdit_url"))->isReadOnly());

    caption->dataObject()->debug = true;
    menu.loadItem(caption);
    QVERIFY(!menu.findChild<QWidget *>(QStringLiteral("widget_debug"))->isHidden());

    // A timeline-like object (type 1) hides geometry; groups once hidden stay hidden.
    kxa::DObject other;
    other.type = 1;
    PlainItem plain(nullptr, nullptr);
    plain.setSceneModel(&c.model, &other);
    menu.loadItem(&plain);
    QVERIFY(menu.findChild<QWidget *>(QStringLiteral("widget_geometry"))->isHidden());
    QVERIFY(menu.findChild<QWidget *>(QStringLiteral("widget_volume"))->isHidden());
    menu.findChild<QPushButton *>(QStringLiteral("pushButton_debug_refresh"))->click();
    QCOMPARE(menu.findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_debug"))->toPlainText(),
             QStringLiteral("diagnostics"));
    QCOMPARE(
        menu.findChild<QPushButton *>(QStringLiteral("pushButton_debug_refresh"))->focusPolicy(),
        Qt::NoFocus);
}

void TestPanels::truncation()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    kxa::DObject *o = caption->dataObject();
    o->rotation = 12.7;
    o->position = QPointF(-3.9, 7.99);
    o->rect = QRectF(0, 0, 99.9, 0.5);
    c.snapshots.clear();
    caption->menuForEdit();
    QCOMPARE(child<QSpinBox>("spinBox_rotate")->value(), 12);
    QCOMPARE(child<QSpinBox>("spinBox_x")->value(), -3);
    QCOMPARE(child<QSpinBox>("spinBox_y")->value(), 7);
    QCOMPARE(child<QSpinBox>("spinBox_w")->value(), 99);
    QCOMPARE(child<QSpinBox>("spinBox_h")->value(), 0);
    QCOMPARE(o->rotation, 12.7);
    QCOMPARE(c.snapshots, Snapshots{});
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
    caption->dataObject()->transparency = 200;
    caption->menuForEdit();
    child<QSpinBox>("spinBox_transparent")->setValue(value);
    QCOMPARE(caption->opacity(), opacity);
    QCOMPARE(caption->dataObject()->transparency, value);
}

void TestPanels::mute()
{
    Captions c;
    kx::ItemCommonMenu menu;
    kxa::DObject object;
    object.type = 6; // an object with sound
    PlainItem plain(nullptr, nullptr);
    plain.setSceneModel(&c.model, &object);
    menu.loadItem(&plain);
    QSignalSpy volume(&menu, &kx::ItemCommonMenu::sig_volume_changed);
    auto *slider = menu.findChild<QSlider *>(QStringLiteral("horizontalSlider_volume"));
    auto *box = menu.findChild<QCheckBox *>(QStringLiteral("checkBox_silence"));
    QVERIFY(!menu.findChild<QWidget *>(QStringLiteral("widget_volume"))->isHidden());
    QCOMPARE(slider->value(), 128);
    QCOMPARE(menu.findChild<QLabel *>(QStringLiteral("label_8"))->text(), QStringLiteral("128"));

    box->click();
    QVERIFY(!slider->isEnabled());
    QCOMPARE(volume.takeFirst(), QList<QVariant>{0});
    QVERIFY(object.get_data("silence", kxa::Value(), false).toBool());
    QVERIFY(!object.properties.contains("volume"));
    box->click();
    QVERIFY(slider->isEnabled());
    QCOMPARE(volume.takeFirst(), QList<QVariant>{128});

    slider->setValue(40);
    QCOMPARE(volume.takeFirst(), QList<QVariant>{40});
    QCOMPARE(menu.findChild<QLabel *>(QStringLiteral("label_8"))->text(), QStringLiteral("40"));
    QCOMPARE(c.snapshots, (Snapshots{{1, 0}, {1, 0}, {2, 103}}));

    // A reload that lands on the stored value records nothing.
    menu.loadItem(&plain);
    QCOMPARE(c.snapshots.size(), 3);
    QVERIFY(volume.isEmpty());
}

void TestPanels::renameReachesClip()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QStringLiteral("旧名"));
    kxa::DObject clipObject(*caption->dataObject());
    kx::KX_TimeLineTextItem clip(nullptr, nullptr, nullptr);
    clip.setSceneModel(nullptr, &clipObject);
    caption->setPeerItem(&clip);
    caption->menuForEdit();
    child<QLineEdit>("lineEdit_name")->setText(QStringLiteral("新名"));
    QCOMPARE(caption->dataObject()->name, QStringLiteral("新名"));
    QCOMPARE(clipObject.name, QStringLiteral("新名"));
    QCOMPARE(clip.textLabel(), QStringLiteral("新名"));
    caption->setPeerItem(nullptr);
}

void TestPanels::emptyNameBorrowsPeers()
{
    Captions c;
    kx::KX_TextItem *caption = c.add(QString());
    kxa::DObject clipObject(*caption->dataObject());
    clipObject.name = QStringLiteral("片段名");
    kx::KX_TimeLineTextItem clip(nullptr, nullptr, nullptr);
    clip.setSceneModel(nullptr, &clipObject);
    caption->setPeerItem(&clip);
    c.snapshots.clear();
    caption->menuForEdit();
    QCOMPARE(caption->dataObject()->name, QStringLiteral("片段名"));
    QCOMPARE(child<QLineEdit>("lineEdit_name")->text(), QStringLiteral("片段名"));
    QCOMPARE(c.snapshots, Snapshots{});
    caption->setPeerItem(nullptr);
}

void TestPanels::validator_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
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
    const QValidator *v = child<QComboBox>("comboBox_font_size")->lineEdit()->validator();
    QVERIFY(v);
    int pos = 0;
    QCOMPARE(int(v->validate(input, pos)), state);
}

void TestPanels::typingSizeUpdatesPerKey()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    caption->menuForEdit();
    QComboBox *sizes = child<QComboBox>("comboBox_font_size");
    sizes->lineEdit()->clear();
    c.snapshots.clear();
    QList<int> sizesSeen;
    QObject::connect(&c.model, &kxa::SceneModel::snapshotTaken,
                     [&] { sizesSeen << storedFont(caption->dataObject()).pointSize(); });
    QTest::keyClicks(sizes->lineEdit(), QStringLiteral("24"));
    QCOMPARE(c.snapshots, (Snapshots{{2, 2}, {2, 2}}));
    // Each snapshot sees the store before its own write: 22 (after the clear), then 2.
    QCOMPARE(sizesSeen, (QList<int>{22, 2}));
    QCOMPARE(storedFont(caption->dataObject()).pointSize(), 24);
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
    caption->dataObject()->properties.insert_data("color", kxa::Value::color(0xFF123456u), true);
    caption->menuForEdit();
    c.snapshots.clear();
    answerColourDialog(cancel ? QColor() : QColor(0x12, 0x34, 0x56));
    child<QToolButton>("tb_colorEdit")->click();
    QCOMPARE(c.snapshots, Snapshots{});
    QCOMPARE(caption->dataObject()->get_data("color", kxa::Value(), false).toRgba(), 0xFF123456u);
}

void TestPanels::wheelChangesNothing()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    caption->menuForEdit();
    c.snapshots.clear();
    for (const char *name : {"spinBox_x", "spinBox_rotate", "spinBox_transparent",
                             "comboBox_font_size", "fontComboBox"}) {
        QWidget *w = child<QWidget>(name);
        const QVariant before = w->property(qobject_cast<QSpinBox *>(w) ? "value" : "currentIndex");
        QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        QCOMPARE(w->property(qobject_cast<QSpinBox *>(w) ? "value" : "currentIndex"), before);
        QVERIFY2(!wheel.isAccepted(), name);
    }
    QCOMPARE(c.snapshots, Snapshots{});
}

void TestPanels::undoRestoresStoreCanvasAndPanel()
{
    Captions c;
    kx::KX_TextItem *caption = c.add();
    caption->menuForEdit();
    QPlainTextEdit *edit = child<QPlainTextEdit>("plainTextEdit");
    edit->setPlainText(QStringLiteral("改过的"));
    QCOMPARE(text(caption->dataObject(), "content"), QStringLiteral("改过的"));

    c.model.undoStack()->undo();
    QCOMPARE(text(caption->dataObject(), "content"), QStringLiteral("DAze-字幕"));
    QCOMPARE(caption->innerTextItem()->toPlainText(), QStringLiteral("DAze-字幕"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("DAze-字幕"));

    c.model.undoStack()->redo();
    QCOMPARE(text(caption->dataObject(), "content"), QStringLiteral("改过的"));
    QCOMPARE(caption->innerTextItem()->toPlainText(), QStringLiteral("改过的"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("改过的"));

    // A font edit too: the style button follows.
    child<QToolButton>("tb_italic")->click();
    QVERIFY(caption->innerTextItem()->font().italic());
    c.model.undoStack()->undo();
    QVERIFY(!caption->innerTextItem()->font().italic());
    QVERIFY(!child<QToolButton>("tb_italic")->isChecked());
    QCOMPARE(c.model.undoStack()->count(), 2);
}

void TestPanels::destroyingCaptions()
{
    Captions c;
    kx::KX_TextItem *shown = c.add();
    kx::KX_TextItem *other = c.add();
    shown->menuForEdit();
    for (auto &item : c.items)
        if (item.get() == other)
            item.reset();
    QCOMPARE(panel()->currentItem(), shown);
    for (auto &item : c.items)
        if (item.get() == shown)
            item.reset();
    QVERIFY(!panel()->currentItem());
    QVERIFY(!panel()->commonPanel()->currentItem());
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
