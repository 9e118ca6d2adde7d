#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class ItemCommonMenu;
}

namespace kxa {
class DObject;
class KXObjectItem;
} // namespace kxa

namespace kx {

// The properties every editor object shares: name, file path, geometry, transparency, sound and
// diagnostics. Each edit is recorded for undo before it is written.
class ItemCommonMenu : public QWidget
{
    Q_OBJECT
public:
    explicit ItemCommonMenu(QWidget *parent = nullptr);
    ~ItemCommonMenu() override;

    void loadItem(kxa::KXObjectItem *item);
    void refreshItem();
    kxa::KXObjectItem *currentItem() const { return item; }

signals:
    void sig_volume_changed(int volume);

private slots:
    void on_lineEdit_name_textChanged(const QString &name);
    void on_spinBox_x_editingFinished();
    void on_spinBox_y_editingFinished();
    void on_spinBox_rotate_valueChanged(int value);
    void on_spinBox_w_editingFinished();
    void on_spinBox_h_editingFinished();
    void on_spinBox_transparent_valueChanged(int value);
    void on_horizontalSlider_volume_valueChanged(int position);
    void on_checkBox_silence_clicked(bool checked);
    void on_pushButton_debug_refresh_clicked();

private:
    void finishGeometryEdit(void (*apply)(kxa::DObject *, int), int value);

    std::unique_ptr<Ui::ItemCommonMenu> ui;
    QPointer<kxa::KXObjectItem> item;
    bool geometryEnabled = false;
    bool audioEnabled = false;
    bool fillingVolume = false;
};

} // namespace kx
