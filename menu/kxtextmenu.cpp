/*
 * Property panel for a text caption. It embeds ItemCommonMenu for the shared rows and adds the
 * caption's text, font, colour, desktop-text flag and style keys. loadItem() fills the widgets
 * from the data object, and loadStyle() refills only the style rows under signal blockers. Each
 * edit slot compares against the stored value, returns when nothing changed, and otherwise
 * snapshots for undo, writes the property with overwrite on and pushes the change to the drawn
 * item. Font edits rebuild the whole font through storedFont() and updateFont(). Style edits go
 * through editStyleKey(), which rebuilds the CaptionStyle from the data object.
 */
#include "menu/kxtextmenu.h"

#include "item/captionstyle.h"
#include "item/kx_textitem.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/stylekeys.h"
#include "menu/itemcommonmenu.h"
#include "menu/nowheelevent.h"
#include "menu/panelnames.h"
#include "ui_KXTextMenu.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QTextDocument>

namespace kx {

namespace {

// The text box hands a text back with every line break as LF and no-break spaces as plain
// spaces; a stored text that only differs that way is what the box shows, not an edit.
bool showsAs(const QString &stored, const QString &shown)
{
    if (stored == shown)
        return true;
    // The box never lengthens a text: a longer one is a real edit.
    if (shown.size() > stored.size())
        return false;
    // Passing the stored text through a QTextDocument gives it the same normalisation the box
    // applies, so only differences the box itself makes are forgiven.
    QTextDocument document;
    document.setPlainText(stored);
    return document.toPlainText() == shown;
}

// A colour as a small square over a chequerboard, so that its transparency shows; no colour
// keeps the button's own picture.
QIcon swatch(const QColor &color, const QIcon &none)
{
    if (!color.isValid())
        return none;
    // Grey 4-pixel cells alternate by row. Row y=0 gets x=0 and x=8, and row y=4 gets x=4 and
    // x=12.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    for (int y = 0; y < 16; y += 4)
        for (int x = (y / 4) % 2 * 4; x < 16; x += 8)
            painter.fillRect(x, y, 4, 4, Qt::lightGray);
    // Painted over the chequer, so a translucent colour lets the grey cells show through.
    painter.fillRect(pixmap.rect(), color);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

// Tab in the caption's text moves on to the next control, as everywhere else in the panel;
// Ctrl+Tab types a tab.
class TabTyping final : public QObject
{
public:
    // Parented to the edit, so it is deleted with it. setTabChangesFocus makes a plain Tab move
    // the focus.
    explicit TabTyping(QPlainTextEdit *edit) : QObject(edit), m_edit(edit)
    {
        edit->setTabChangesFocus(true);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Only Ctrl exactly: Ctrl+Shift+Tab is left alone.
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier)
            return false;
        // Accepting the override keeps Ctrl+Tab from being taken as a shortcut, so the key press
        // itself arrives next.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // In a read-only edit the key is still consumed, but nothing is typed.
        if (!m_edit->isReadOnly())
            m_edit->insertPlainText(QStringLiteral("\t"));
        return true;
    }

private:
    QPlainTextEdit *m_edit;
};
} // namespace

KXTextMenu::KXTextMenu(QWidget *parent) : QWidget(parent, Qt::WindowFlags()), ui(new Ui::KXTextMenu)
{
    ui->setupUi(this);
    // Kept as the picture swatch() falls back on when a style colour is unset.
    colorIcon = ui->tb_boxColor->icon();
    // Created without a parent; addWidget() reparents it into this panel's layout.
    commonMenu = new ItemCommonMenu(nullptr);
    ui->verticalLayout_com->addWidget(commonMenu);
    // The common rows show above the text, and Tab reaches them first.
    QList<QWidget *> order;
    // The common widgets are found by object name. A name with no match is left out of the chain.
    for (const char *name :
         {PanelName::LineEditName, PanelName::LineEditUrl, PanelName::PlainTextEditDebug,
          PanelName::SpinBoxX, PanelName::SpinBoxY, PanelName::SpinBoxRotate, PanelName::SpinBoxW,
          PanelName::SpinBoxH, PanelName::SpinBoxTransparent, PanelName::HorizontalSliderVolume,
          PanelName::CheckBoxSilence})
        if (auto *w = commonMenu->findChild<QWidget *>(QLatin1String(name)))
            order << w;
    order << ui->plainTextEdit << ui->fontComboBox << ui->checkBox_floattext
          << ui->comboBox_font_size << ui->tb_bold << ui->tb_italic << ui->tb_underLine
          << ui->tb_strikeOut << ui->tb_colorEdit << ui->spinBox_outlineWidth << ui->tb_outlineColor
          << ui->spinBox_shadowX << ui->spinBox_shadowY << ui->spinBox_shadowBlur
          << ui->tb_shadowColor << ui->tb_boxColor << ui->spinBox_boxPadding
          << ui->spinBox_boxRadius << ui->tb_alignLeft << ui->tb_alignCenter << ui->tb_alignRight
          << ui->checkBox_wrap;
    // Links neighbours pairwise, so focus walks the list in the order given.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    new TabTyping(ui->plainTextEdit);
    // Its rows take the focus; the frameless area itself would hold it unseen.
    ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    // The lists' text fields are read by the lists' names.
    for (QComboBox *box : {ui->comboBox_font_size, static_cast<QComboBox *>(ui->fontComboBox)})
        box->lineEdit()->setAccessibleName(box->accessibleName());
    ui->comboBox_font_size->installEventFilter(NoWheelEvent::instance());
    ui->fontComboBox->installEventFilter(NoWheelEvent::instance());
    // Only two or three digits with no leading zero are accepted as final, which is 10 to 999.
    ui->comboBox_font_size->lineEdit()->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("^[1-9][0-9]{1,2}$"), Qt::CaseSensitive, QRegExp::RegExp),
        ui->comboBox_font_size->lineEdit()));
    const std::pair<QSpinBox *, const kxa::StyleKey &> sizes[] = {
        {ui->spinBox_outlineWidth, kxa::Style::OutlineWidth},
        {ui->spinBox_shadowX, kxa::Style::ShadowOffsetX},
        {ui->spinBox_shadowY, kxa::Style::ShadowOffsetY},
        {ui->spinBox_shadowBlur, kxa::Style::ShadowBlur},
        {ui->spinBox_boxPadding, kxa::Style::BoxPadding},
        {ui->spinBox_boxRadius, kxa::Style::BoxRadius}};
    for (const auto &[box, key] : sizes) {
        // Each spin box's range comes from its style key's limits.
        box->setRange(int(key.minimum), int(key.maximum));
        box->installEventFilter(NoWheelEvent::instance());
    }
}

KXTextMenu::~KXTextMenu() = default;

void KXTextMenu::loadItem(KX_TextItem *newItem)
{
    item = newItem;
    commonMenu->loadItem(newItem);
    if (!item || !item->dataObject())
        return;
    const kxa::DObject *object = item->dataObject();

    // Setting the text fires textChanged. The slot finds the shown text equal to the stored one
    // through showsAs() and records nothing.
    ui->plainTextEdit->setPlainText(
        QString::fromUtf8(object->get_data(kxa::Key::Content, kxa::Value::text(""), false).get()));

    const QFont font = storedFont();
    // The family slot listens to activated, which only a user's choice emits, so this fill is not
    // an edit.
    ui->fontComboBox->setCurrentFont(font);
    // Changing the index changes the edit text; the size slot then finds the same point size and
    // returns.
    ui->comboBox_font_size->setCurrentIndex(sizeIndex(font.pointSize()));

    ui->tb_bold->setChecked(font.bold());
    // Any non-normal style, oblique included, shows as italic.
    ui->tb_italic->setChecked(font.style() != QFont::StyleNormal);
    ui->tb_underLine->setChecked(font.underline());
    ui->tb_strikeOut->setChecked(font.strikeOut());

    const QColor color = QColor::fromRgba(
        object->get_data(kxa::Key::Color, kxa::Value::color(kxa::DefaultTextColor), false)
            .toRgba());
    ui->tb_colorEdit->setPalette(QPalette(color));

    ui->checkBox_floattext->setChecked(
        object->get_data(kxa::Key::DesktopText, kxa::Value::boolean(false), false).toBool());

    // Needs item and its data object, which the early return above guarantees.
    loadStyle();
}

void KXTextMenu::loadStyle()
{
    const CaptionStyle style = CaptionStyle::fromObject(item->dataObject());
    // Keeps the fill from reaching editStyleKey() through valueChanged.
    const QSignalBlocker b1(ui->spinBox_outlineWidth), b2(ui->spinBox_shadowX),
        b3(ui->spinBox_shadowY), b4(ui->spinBox_shadowBlur), b5(ui->spinBox_boxPadding),
        b6(ui->spinBox_boxRadius), b7(ui->checkBox_wrap);
    ui->spinBox_outlineWidth->setValue(style.outlineWidth);
    ui->tb_outlineColor->setIcon(swatch(style.outlineColor, colorIcon));
    ui->spinBox_shadowX->setValue(style.shadowOffset.x());
    ui->spinBox_shadowY->setValue(style.shadowOffset.y());
    ui->spinBox_shadowBlur->setValue(style.shadowBlur);
    ui->tb_shadowColor->setIcon(swatch(style.shadowColor, colorIcon));
    ui->tb_boxColor->setIcon(swatch(style.boxColor, colorIcon));
    ui->spinBox_boxPadding->setValue(style.boxPadding);
    ui->spinBox_boxRadius->setValue(style.boxRadius);
    // Without a stored alignment no button is down: none of the three is what is drawn.
    for (QToolButton *button : {ui->tb_alignLeft, ui->tb_alignCenter, ui->tb_alignRight}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
    }
    QToolButton *const aligns[] = {ui->tb_alignLeft, ui->tb_alignCenter, ui->tb_alignRight};
    if (style.align != CaptionStyle::AlignNatural)
        aligns[style.align]->setChecked(true);
    for (QToolButton *button : aligns)
        button->setAutoExclusive(true);
    ui->checkBox_wrap->setChecked(style.wrap);
}

void KXTextMenu::refreshItem()
{
    commonMenu->refreshItem();
}

QFont KXTextMenu::storedFont() const
{
    // When no font is stored, a default QFont's string form is used, tagged as a font value.
    const kxa::Value def = kxa::Value::text(QFont().toString().toUtf8(), kxa::Value::Font);
    QFont font;
    font.fromString(
        QString::fromUtf8(item->dataObject()->get_data(kxa::Key::Font, def, false).get()));
    return font;
}

// The list's index for a point size; a size it lacks is inserted in numeric order and stays.
int KXTextMenu::sizeIndex(int pointSize)
{
    QComboBox *sizes = ui->comboBox_font_size;
    const QString text = QString::number(pointSize);
    const int found = sizes->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found >= 0)
        return found;
    int at = 0;
    // Finds the first entry larger than pointSize. With 8, 10, 12 and a size of 11, at becomes 2
    // and 11 goes between 10 and 12.
    while (at < sizes->count() && sizes->itemText(at).toInt() <= pointSize)
        ++at;
    sizes->insertItem(at, QIcon(), text);
    return at;
}

void KXTextMenu::updateFont(const QFont &font, int code)
{
    // Snapshot first, so undo gets the previous font string.
    item->snapshot(kxa::Undo_Property, code);
    item->dataObject()->properties.insert_data(
        kxa::Key::Font, kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
    item->setTextFont(font);
    item->update();
}

void KXTextMenu::on_fontComboBox_activated(const QString &arg1)
{
    if (!item || !item->dataObject())
        return;
    QFont font = storedFont();
    // Choosing the current family records nothing.
    if (font.family() == arg1)
        return;
    font.setFamily(arg1);
    updateFont(font, kxa::Undo_FontFamily);
}

void KXTextMenu::on_comboBox_font_size_editTextChanged(const QString &arg1)
{
    if (!item || !item->dataObject())
        return;
    QFont font = storedFont();
    // Text that is not a number gives 0.
    const int size = arg1.toInt(nullptr, 10);
    if (font.pointSize() == size)
        return;
    // A size of 0 or less leaves the font as it is; the edit is still recorded.
    if (size > 0)
        font.setPointSize(size);
    updateFont(font, kxa::Undo_FontSize);
}

void KXTextMenu::editStyle(bool (QFont::*get)() const, void (QFont::*set)(bool), bool checked,
                           int code)
{
    if (!item || !item->dataObject())
        return;
    QFont font = storedFont();
    // Member-function pointers let the four style buttons share one read, compare and write path.
    if ((font.*get)() == checked)
        return;
    (font.*set)(checked);
    updateFont(font, code);
}

void KXTextMenu::on_tb_bold_clicked(bool checked)
{
    editStyle(&QFont::bold, &QFont::setBold, checked, kxa::Undo_Bold);
}

void KXTextMenu::on_tb_italic_clicked(bool checked)
{
    editStyle(&QFont::italic, &QFont::setItalic, checked, kxa::Undo_Italic);
}

void KXTextMenu::on_tb_underLine_clicked(bool checked)
{
    editStyle(&QFont::underline, &QFont::setUnderline, checked, kxa::Undo_Underline);
}

void KXTextMenu::on_tb_strikeOut_clicked(bool checked)
{
    editStyle(&QFont::strikeOut, &QFont::setStrikeOut, checked, kxa::Undo_StrikeOut);
}

void KXTextMenu::on_tb_colorEdit_clicked()
{
    if (!item || !item->dataObject())
        return;
    const QColor start = QColor::fromRgba(
        item->dataObject()
            ->get_data(kxa::Key::Color, kxa::Value::color(kxa::DefaultTextColor), false)
            .toRgba());
    const QColor chosen = QColorDialog::getColor(start, this, tr("选择颜色"));
    // The dialog runs its own event loop: the caption may be gone by now.
    if (!chosen.isValid() || !item || !item->dataObject())
        return;
    const kxa::Value stored = item->dataObject()->get_data(kxa::Key::Color, kxa::Value(), false);
    // With no stored colour, any choice counts as a change, even one equal to the default.
    if (stored.type() != kxa::Value::None && QColor::fromRgba(stored.toRgba()) == chosen)
        return;
    item->snapshot(kxa::Undo_Geometry, kxa::Undo_NoCode);
    item->dataObject()->properties.insert_data(kxa::Key::Color, kxa::Value::color(chosen.rgba()),
                                               true);
    item->setTextColor(chosen);
}

void KXTextMenu::on_plainTextEdit_textChanged()
{
    if (!item || !item->dataObject())
        return;
    const QString text = ui->plainTextEdit->document()->toPlainText();
    const kxa::Value stored = item->dataObject()->get_data(kxa::Key::Content, kxa::Value(), false);
    // Without stored content, every change to the box is recorded.
    if (stored.type() != kxa::Value::None && showsAs(QString::fromUtf8(stored.get()), text))
        return;
    item->snapshot(kxa::Undo_Property, kxa::Undo_Text);
    item->dataObject()->properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()),
                                               true);
    item->setPlainText(text);
    item->update();
}

void KXTextMenu::on_checkBox_floattext_clicked(bool checked)
{
    if (!item || !item->dataObject())
        return;
    item->snapshot(kxa::Undo_Property, kxa::Undo_Floating);
    item->dataObject()->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(checked),
                                               true);
    item->enableFloattext(checked);
}

} // namespace kx

namespace kx {

void KXTextMenu::editStyleKey(const kxa::StyleKey &key, const kxa::Value &value)
{
    if (!item || !item->dataObject())
        return;
    kxa::DObject *object = item->dataObject();
    // An unset key compares through key.absent(), so writing that same value to an unset key
    // records nothing.
    if (object->get_data(key.key, key.absent(), false) == value)
        return;
    item->snapshot(kxa::Undo_Property, key.undoCode);
    object->properties.insert_data(key.key, value, true);
    // The whole style is rebuilt from the data object, so every key in it is read afresh.
    item->setCaptionStyle(CaptionStyle::fromObject(object));
    item->update();
}

void KXTextMenu::chooseStyleColor(const kxa::StyleKey &key, QRgb start, const QString &title)
{
    if (!item || !item->dataObject())
        return;
    // An unset colour starts the dialog at the given default.
    const kxa::Value current =
        item->dataObject()->get_data(key.key, kxa::Value::color(start), false);
    // Unlike the text colour, style colours can carry transparency.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgba(current.toRgba()), this, title,
                                                 QColorDialog::ShowAlphaChannel);
    // The dialog runs its own event loop: the caption may be gone by now.
    if (!chosen.isValid() || !item || !item->dataObject())
        return;
    editStyleKey(key, kxa::Value::color(chosen.rgba()));
    // Refreshes the swatches; the blockers in loadStyle() keep this refill from coming back as
    // edits.
    loadStyle();
}

// Fires on every step or keystroke, so each distinct value is a separate undo step.
void KXTextMenu::on_spinBox_outlineWidth_valueChanged(int value)
{
    editStyleKey(kxa::Style::OutlineWidth, kxa::Value::integer(value));
}

void KXTextMenu::on_tb_outlineColor_clicked()
{
    chooseStyleColor(kxa::Style::OutlineColor, kxa::DefaultOutlineColor, tr("选择描边颜色"));
}

void KXTextMenu::on_spinBox_shadowX_valueChanged(int value)
{
    editStyleKey(kxa::Style::ShadowOffsetX, kxa::Value::integer(value));
}

void KXTextMenu::on_spinBox_shadowY_valueChanged(int value)
{
    editStyleKey(kxa::Style::ShadowOffsetY, kxa::Value::integer(value));
}

void KXTextMenu::on_spinBox_shadowBlur_valueChanged(int value)
{
    editStyleKey(kxa::Style::ShadowBlur, kxa::Value::integer(value));
}

void KXTextMenu::on_tb_shadowColor_clicked()
{
    chooseStyleColor(kxa::Style::ShadowColor, kxa::DefaultShadowColor, tr("选择阴影颜色"));
}

void KXTextMenu::on_tb_boxColor_clicked()
{
    // Without a box any colour is a change; the dialog starts from a half-transparent black.
    chooseStyleColor(kxa::Style::BoxColor, 0x80000000u, tr("选择底框颜色"));
}

void KXTextMenu::on_spinBox_boxPadding_valueChanged(int value)
{
    editStyleKey(kxa::Style::BoxPadding, kxa::Value::integer(value));
}

void KXTextMenu::on_spinBox_boxRadius_valueChanged(int value)
{
    editStyleKey(kxa::Style::BoxRadius, kxa::Value::integer(value));
}

void KXTextMenu::on_tb_alignLeft_clicked()
{
    // Clicking the button that is already down finds the same stored value and records nothing.
    editStyleKey(kxa::Style::TextAlign, kxa::Value::integer(CaptionStyle::AlignLeft));
}

void KXTextMenu::on_tb_alignCenter_clicked()
{
    editStyleKey(kxa::Style::TextAlign, kxa::Value::integer(CaptionStyle::AlignCenter));
}

void KXTextMenu::on_tb_alignRight_clicked()
{
    editStyleKey(kxa::Style::TextAlign, kxa::Value::integer(CaptionStyle::AlignRight));
}

void KXTextMenu::on_checkBox_wrap_clicked(bool checked)
{
    editStyleKey(kxa::Style::TextWrap, kxa::Value::boolean(checked));
}

} // namespace kx
