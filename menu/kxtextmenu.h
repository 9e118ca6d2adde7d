#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class KXTextMenu;
}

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

private:
    QFont storedFont() const;
    // One style switch of the stored font: written only when it really changes.
    void editStyle(bool (QFont::*get)() const, void (QFont::*set)(bool), bool checked, int code);
    int sizeIndex(int pointSize);

    std::unique_ptr<Ui::KXTextMenu> ui;
    QPointer<KX_TextItem> item;
    ItemCommonMenu *commonMenu = nullptr;
};

} // namespace kx
