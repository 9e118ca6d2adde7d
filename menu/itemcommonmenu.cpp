/*
 * Panel for the properties every editor item shares. loadItem() decides from the item's type which
 * rows take part. refreshItem() fills the widgets from the item's data object. Each slot checks
 * that the item and its data object still exist, records an undo snapshot, writes the data object
 * and updates the drawn item. The fill is kept from counting as an edit by blocking signals on the
 * rotation box, by the fillingVolume flag, and by the name and transparency slots comparing
 * against the stored value.
 */
#include "menu/itemcommonmenu.h"

#include "demo/timeline_item.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"
#include "menu/nowheelevent.h"
#include "ui_ItemCommonMenu.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace kx {

namespace {

template <size_t N> bool isOneOf(quint32 type, const quint32 (&types)[N])
{
    // N is deduced from the array, so any fixed-size type list works.
    return std::find(types, types + N, type) != types + N;
}

// A damaged project can store any double, NaN and 1e300 included; the box shows the value
// truncated toward zero and clamped to its range, and NaN as 0.
int boxValue(double value, const QSpinBox *box)
{
    if (std::isnan(value))
        value = 0;
    // Clamping before the cast keeps the conversion inside the int range, since converting an
    // out-of-range double to int is undefined. For example, 1e300 becomes the box maximum and -3.7
    // becomes -3.
    return int(qBound(double(box->minimum()), value, double(box->maximum())));
}

} // namespace

ItemCommonMenu::ItemCommonMenu(QWidget *parent) : QWidget(parent), ui(new Ui::ItemCommonMenu)
{
    ui->setupUi(this);
    ui->gridLayout_6->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(ui->spinBox_h), static_cast<QWidget *>(ui->spinBox_w),
                       static_cast<QWidget *>(ui->spinBox_x), static_cast<QWidget *>(ui->spinBox_y),
                       static_cast<QWidget *>(ui->spinBox_rotate),
                       static_cast<QWidget *>(ui->spinBox_transparent),
                       static_cast<QWidget *>(ui->horizontalSlider_volume)})
        w->installEventFilter(NoWheelEvent::instance());
}

ItemCommonMenu::~ItemCommonMenu() = default;

void ItemCommonMenu::loadItem(kxa::KXObjectItem *newItem)
{
    item = newItem;
    if (item) {
        // The flags start true for every loaded item and are turned off by its type; refreshItem()
        // reads them to skip hidden rows.
        geometryEnabled = true;
        audioEnabled = true;
        const quint32 type = quint32(item->type());
        if (isOneOf(type, kxa::TypesWithoutGeometry)) {
            ui->widget_geometry->hide();
            geometryEnabled = false;
        }
        if (isOneOf(type, kxa::TypesWithoutSound)) {
            ui->widget_volume->hide();
            audioEnabled = false;
        }
        const kxa::DObject *object = item->dataObject();
        // The debug row needs both a data object and its debug flag.
        ui->widget_debug->setVisible(object && object->debug);
        if (isOneOf(type, kxa::TypesWithoutFile))
            ui->widget_url->hide();
        ui->lineEdit_url->setReadOnly(true);
    }
    // Runs even without an item; refreshItem() then returns at once.
    refreshItem();
}

void ItemCommonMenu::refreshItem()
{
    if (!item || !item->dataObject())
        return;
    kxa::DObject *object = item->dataObject();
    kxa::KXObjectItem *peer = item->peerItem();
    // An empty name is taken from the peer's data object and written straight into this object,
    // with no undo snapshot.
    if (object->name.isEmpty() && peer && peer->dataObject())
        object->name = peer->dataObject()->name;

    ui->lineEdit_name->setText(object->name);
    ui->lineEdit_url->setText(object->filePath);

    if (geometryEnabled) {
        ui->spinBox_x->setValue(boxValue(object->position.x(), ui->spinBox_x));
        ui->spinBox_y->setValue(boxValue(object->position.y(), ui->spinBox_y));
        {
            // The box shows whole degrees; letting the fill reach the slot would store the
            // truncated angle and record an edit nobody made.
            const QSignalBlocker blocker(ui->spinBox_rotate);
            ui->spinBox_rotate->setValue(boxValue(object->rotation, ui->spinBox_rotate));
        }
        ui->spinBox_w->setValue(boxValue(object->rect.width(), ui->spinBox_w));
        ui->spinBox_h->setValue(boxValue(object->rect.height(), ui->spinBox_h));
        // Not blocked: the transparency slot sees the value equals the stored one and returns.
        ui->spinBox_transparent->setValue(object->transparency);
    }
    if (audioEnabled) {
        {
            // Showing the volume is not an edit: an absent or out-of-range value would
            // otherwise come back through the slot as a recorded change. The label beside the
            // slider still follows it.
            const QScopedValueRollback<bool> filling(fillingVolume, true);
            // An absent volume shows as kxa::MaxVolume.
            ui->horizontalSlider_volume->setValue(
                int(object->get_data(kxa::Key::Volume, kxa::Value::integer(kxa::MaxVolume), false)
                        .toInt()));
        }
        const bool silence =
            object->get_data(kxa::Key::Silence, kxa::Value::boolean(false), false).toBool();
        ui->checkBox_silence->setChecked(silence);
        // The slider is disabled while the item is silenced.
        ui->horizontalSlider_volume->setEnabled(!silence);
    }
}

void ItemCommonMenu::on_lineEdit_name_textChanged(const QString &name)
{
    // The equality check keeps refreshItem()'s setText from recording an edit.
    if (!item || !item->dataObject() || name == item->dataObject()->name)
        return;
    item->snapshot(kxa::Undo_Property, kxa::Undo_Name);
    item->dataObject()->name = name;
    // A timeline clip paired with the item takes the same name and redraws its label.
    if (auto *clip = dynamic_cast<timeline::KXTimeLineItem *>(item->peerItem())) {
        if (clip->dataObject())
            clip->dataObject()->name = name;
        clip->setTextLabel(name);
        clip->QGraphicsItem::update();
    }
}

// Geometry boxes act when editing finishes, and always record a step, changed or not.
void ItemCommonMenu::finishGeometryEdit(void (*apply)(kxa::DObject *, int), int value)
{
    if (!item || !item->dataObject())
        return;
    // The snapshot is taken before apply(), so undo restores the old value.
    item->snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
    apply(item->dataObject(), value);
    item->update();
}

void ItemCommonMenu::on_spinBox_x_editingFinished()
{
    finishGeometryEdit([](kxa::DObject *o, int v) { o->position.setX(v); }, ui->spinBox_x->value());
}

void ItemCommonMenu::on_spinBox_y_editingFinished()
{
    finishGeometryEdit([](kxa::DObject *o, int v) { o->position.setY(v); }, ui->spinBox_y->value());
}

void ItemCommonMenu::on_spinBox_rotate_valueChanged(int value)
{
    if (!item || !item->dataObject())
        return;
    item->snapshot(kxa::Undo_Property, kxa::Undo_Rotation);
    // Unlike the other geometry boxes, rotation acts on every value change and has no equality
    // check. Only the signal blocker in refreshItem() keeps the fill out.
    item->dataObject()->rotation = value;
    item->update();
}

void ItemCommonMenu::on_spinBox_w_editingFinished()
{
    finishGeometryEdit([](kxa::DObject *o, int v) { o->rect.setWidth(v); }, ui->spinBox_w->value());
}

void ItemCommonMenu::on_spinBox_h_editingFinished()
{
    finishGeometryEdit([](kxa::DObject *o, int v) { o->rect.setHeight(v); },
                       ui->spinBox_h->value());
}

void ItemCommonMenu::on_spinBox_transparent_valueChanged(int value)
{
    if (!item || !item->dataObject() || value == item->dataObject()->transparency)
        return;
    item->snapshot(kxa::Undo_Property, kxa::Undo_Transparency);
    item->dataObject()->transparency = value;
    // Transparency runs from 0 to 255 here. 255 gives opacity 1.0 and 128 gives about 0.502.
    item->setOpacity(value / 255.0);
}

void ItemCommonMenu::on_horizontalSlider_volume_valueChanged(int position)
{
    if (!item || !item->dataObject() || fillingVolume)
        return;
    // When nothing is stored, any position counts as a change.
    const int volume = qBound(0, position, kxa::MaxVolume);
    const kxa::Value stored = item->dataObject()->get_data(kxa::Key::Volume, kxa::Value(), false);
    if (stored.type() != kxa::Value::None && stored.toInt() == volume)
        return;
    item->snapshot(kxa::Undo_Property, kxa::Undo_Volume);
    item->dataObject()->properties.insert_data(kxa::Key::Volume, kxa::Value::integer(volume), true);
    // Sends the clamped volume, not the raw slider position.
    emit sig_volume_changed(volume);
}

void ItemCommonMenu::on_checkBox_silence_clicked(bool checked)
{
    if (!item || !item->dataObject())
        return;
    ui->horizontalSlider_volume->setEnabled(!checked);
    item->snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
    item->dataObject()->properties.insert_data(kxa::Key::Silence, kxa::Value::boolean(checked),
                                               true);
    // A silenced item reports 0; otherwise it reports the slider's value.
    emit sig_volume_changed(checked ? 0 : ui->horizontalSlider_volume->value());
}

void ItemCommonMenu::on_pushButton_debug_refresh_clicked()
{
    // The debug text is read only when the button is pressed.
    if (item)
        ui->plainTextEdit_debug->setPlainText(item->debugMsg());
}

} // namespace kx
