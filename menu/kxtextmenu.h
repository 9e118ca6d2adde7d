#pragma once

#include <QIcon>
#include <QPointer>
#include <QRgb>
#include <QWidget>
#include <memory>

namespace Ui {
class KXTextMenu;
}

namespace kxa {
class Value;
struct StyleKey;
} // namespace kxa

namespace kx {

class ItemCommonMenu;
class KX_TextItem;

// The caption's edit panel: text, font family, size, styles, colour and the desktop switch,
// with the common panel above. One instance serves every caption.
class KXTextMenu : public QWidget
{
    Q_OBJECT
public:
    explicit KXTextMenu(QWidget *parent = nullptr);
    ~KXTextMenu() override;

    void loadItem(KX_TextItem *item);
    void refreshItem();
    void updateFont(const QFont &font, int code);

    KX_TextItem *currentItem() const { return item; }
    ItemCommonMenu *commonPanel() const { return commonMenu; }

private slots:
    void on_fontComboBox_activated(const QString &arg1);
    void on_comboBox_font_size_editTextChanged(const QString &arg1);
    void on_tb_bold_clicked(bool checked);
    void on_tb_italic_clicked(bool checked);
    void on_tb_underLine_clicked(bool checked);
    void on_tb_strikeOut_clicked(bool checked);
    void on_tb_colorEdit_clicked();
    void on_plainTextEdit_textChanged();
    void on_checkBox_floattext_clicked(bool checked);

    void on_spinBox_outlineWidth_valueChanged(int value);
    void on_tb_outlineColor_clicked();
    void on_spinBox_shadowX_valueChanged(int value);
    void on_spinBox_shadowY_valueChanged(int value);
    void on_spinBox_shadowBlur_valueChanged(int value);
    void on_tb_shadowColor_clicked();
    void on_tb_boxColor_clicked();
    void on_spinBox_boxPadding_valueChanged(int value);
    void on_spinBox_boxRadius_valueChanged(int value);
    void on_tb_alignLeft_clicked();
    void on_tb_alignCenter_clicked();
    void on_tb_alignRight_clicked();
    void on_checkBox_wrap_clicked(bool checked);

private:
    // Fills the style group; its widgets' signals are held so that nothing is written.
    void loadStyle();
    // One style edit: skipped when the store already means value, else snapshot, write and
    // show.
    void editStyleKey(const kxa::StyleKey &key, const kxa::Value &value);
    // start opens the dialog where the caption stores no colour of its own.
    void chooseStyleColor(const kxa::StyleKey &key, QRgb start, const QString &title);

    QFont storedFont() const;
    // One style switch of the stored font: written only when it really changes.
    void editStyle(bool (QFont::*get)() const, void (QFont::*set)(bool), bool checked, int code);
    int sizeIndex(int pointSize);

    std::unique_ptr<Ui::KXTextMenu> ui;
    QPointer<KX_TextItem> item;
    ItemCommonMenu *commonMenu = nullptr;
    QIcon colorIcon;
};

} // namespace kx
