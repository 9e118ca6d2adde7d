/*
 * Makes a style panel act on several selected captions at once, although the panel itself edits
 * only the first. setCaptions stores editor ids and maps them back to current indexes on every
 * use, and blankDiffering blanks each listed panel widget whose value differs among the captions.
 * An edit reaches the other captions by one of two paths. When the model reports a snapshot of a
 * look change made from the panel, snapshotTaken records the others in the same step, and a
 * zero-delay timer then runs follow, which copies what changed on the first caption onto each of
 * the others. When a blanked field is set to the value the first caption already has, the panel
 * records nothing, so fieldChanged snapshots and writes that value itself; m_inside keeps the
 * module's own snapshots out of snapshotTaken, and m_followPending keeps fieldChanged out while a
 * follow is due.
 */
#include "host/window/multiedit.h"

#include "host/edit/editor.h"
#include "host/timeline/timelinescene.h"
#include "kxalib/constants.h"
#include "kxalib/kxobjectitem.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <vector>

// A field of the panel that stays blank while the selected captions differ in it.
struct MultiEdit::Field
{
    // The object name searched for under the panel with findChild.
    const char *widget;
    // The undo code for a change of this field; when key is null it also picks the branch in
    // valueOf and setValueOf.
    int code;
    const char *key; // a style number; null for the font's sides, the turn and the opacity
};

namespace {

// A caption with no stored font reads as the default QFont, so every caption yields a complete
// font to compare or change.
QFont fontOf(const kxa::DObject &o)
{
    const kxa::Value def = kxa::Value::text(QFont().toString().toUtf8(), kxa::Value::Font);
    QFont font;
    font.fromString(QString::fromUtf8(o.get_data(kxa::Key::Font, def, false).bytes()));
    return font;
}

void setFontOf(kxa::DObject &o, const QFont &font)
{
    o.properties.insert_data(kxa::Key::Font,
                             kxa::Value::text(font.toString().toUtf8(), kxa::Value::Font), true);
}

// The one side of the font a change of code makes, taken from one font into another.
bool copyFontSide(int code, const QFont &from, QFont &to)
{
    // Returns false for any code that is not one of the six font sides; follow then copies the
    // changed font key whole.
    switch (code) {
    case kxa::Undo_FontFamily:
        to.setFamily(from.family());
        return true;
    case kxa::Undo_FontSize:
        to.setPointSize(from.pointSize());
        return true;
    case kxa::Undo_Bold:
        to.setBold(from.bold());
        return true;
    case kxa::Undo_Italic:
        to.setItalic(from.italic());
        return true;
    case kxa::Undo_Underline:
        to.setUnderline(from.underline());
        return true;
    case kxa::Undo_StrikeOut:
        to.setStrikeOut(from.strikeOut());
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

// Entries with a null key are read through the stored font or through the object's own rotation
// and transparency. The array has static storage, so the entry references captured by
// blankDiffering's lambdas keep pointing at their entries.
const MultiEdit::Field Fields[] = {
    {"spinBox_outlineWidth", kxa::Undo_OutlineWidth, kxa::Key::OutlineWidth},
    {"spinBox_shadowX", kxa::Undo_ShadowOffsetX, kxa::Key::ShadowOffsetX},
    {"spinBox_shadowY", kxa::Undo_ShadowOffsetY, kxa::Key::ShadowOffsetY},
    {"spinBox_shadowBlur", kxa::Undo_ShadowBlur, kxa::Key::ShadowBlur},
    {"spinBox_boxPadding", kxa::Undo_BoxPadding, kxa::Key::BoxPadding},
    {"spinBox_boxRadius", kxa::Undo_BoxRadius, kxa::Key::BoxRadius},
    {"spinBox_rotate", kxa::Undo_Rotation, nullptr},
    {"spinBox_transparent", kxa::Undo_Transparency, nullptr},
    {"fontComboBox", kxa::Undo_FontFamily, nullptr},
    {"comboBox_font_size", kxa::Undo_FontSize, nullptr},
};

// A keyed field reads 0 when the key is absent, so a caption lacking the key compares equal to one
// that holds 0. The default branch serves the font size, which is the only remaining null-key
// entry.
QVariant valueOf(const MultiEdit::Field &field, const kxa::DObject &o)
{
    if (field.key)
        return o.get_data(field.key, kxa::Value::integer(0), false).toInt();
    switch (field.code) {
    case kxa::Undo_Rotation:
        return o.rotation;
    case kxa::Undo_Transparency:
        return o.transparency;
    case kxa::Undo_FontFamily:
        return fontOf(o).family();
    default:
        return fontOf(o).pointSize();
    }
}

// For a font side, the stored font is read, one side is set, and the font is written back, so the
// caption keeps its other sides.
void setValueOf(const MultiEdit::Field &field, kxa::DObject &o, const QVariant &value)
{
    if (field.key) {
        o.properties.insert_data(field.key, kxa::Value::integer(value.toInt()), true);
        return;
    }
    QFont font = fontOf(o);
    switch (field.code) {
    case kxa::Undo_Rotation:
        o.rotation = value.toDouble();
        return;
    case kxa::Undo_Transparency:
        o.transparency = value.toInt();
        return;
    case kxa::Undo_FontFamily:
        font.setFamily(value.toString());
        break;
    default:
        font.setPointSize(value.toInt());
        break;
    }
    setFontOf(o, font);
}

// What the field shows now, as valueOf gives it.
QVariant shownValue(const MultiEdit::Field &field, const QWidget *widget)
{
    // Rotation is widened to double so that this function and valueOf produce the same kind of
    // value for the comparisons in fieldChanged.
    if (const auto *spin = qobject_cast<const QSpinBox *>(widget))
        return field.code == kxa::Undo_Rotation ? QVariant(double(spin->value()))
                                                : QVariant(spin->value());
    // Any other widget is taken to be a combo box, since only spin boxes and combo boxes are
    // hooked; size text that is not a number gives 0.
    const auto *combo = static_cast<const QComboBox *>(widget);
    return field.code == kxa::Undo_FontFamily ? QVariant(combo->currentText())
                                              : QVariant(combo->currentText().toInt());
}

// Where a spin box keeps its own blank text while it shows a blank of ours.
const char *const SpecialTextProperty = "multiEditSpecialText";
// Holds a spin box's real minimum while it is blanked; its presence is the mark that tells unblank
// there is something to restore.
const char *const MinimumProperty = "multiEditMinimum";

} // namespace

MultiEdit::MultiEdit(Editor *editor, QWidget *panel, QObject *parent)
    : QObject(parent), m_editor(editor), m_panel(panel)
{
    connect(editor->model(), &kxa::SceneModel::snapshotTaken, this, &MultiEdit::snapshotTaken);
}

void MultiEdit::setCaptions(const QList<int> &captions)
{
    // Ids are kept rather than indexes; a caption that is gone later maps to a negative index, and
    // object() then finds nothing for it.
    m_captions.clear();
    m_captions.reserve(captions.size());
    for (int i : captions)
        m_captions << m_editor->captionId(i);
    blankDiffering();
}

int MultiEdit::indexOf(int n) const
{
    return m_editor->indexOfId(m_captions.at(n));
}

const kxa::DObject *MultiEdit::object(int n) const
{
    // The cast picks the const overload of captionObject.
    return static_cast<const Editor *>(m_editor)->captionObject(indexOf(n));
}

// Only the captions the editor still holds; these are the records a snapshot is asked to cover.
QList<quintptr> MultiEdit::ids() const
{
    QList<quintptr> ids;
    for (int n = 0; n < m_captions.size(); ++n)
        if (indexOf(n) >= 0)
            ids << m_captions.at(n);
    return ids;
}

void MultiEdit::blankDiffering()
{
    // Iterates over a copy, because unblank removes entries from m_blank.
    const QList<QPointer<QWidget>> blank = m_blank;
    for (const QPointer<QWidget> &widget : blank)
        if (widget)
            unblank(widget);
    m_blank.clear();
    // With fewer than two captions or no first caption, restoring the blanked widgets above is all
    // that happens.
    if (m_captions.size() < 2 || !object(0))
        return;
    // Found once for every field.
    std::vector<const kxa::DObject *> objects;
    objects.reserve(size_t(m_captions.size()));
    for (int n = 0; n < m_captions.size(); ++n)
        if (const kxa::DObject *o = object(n))
            objects.push_back(o);
    for (const Field &field : Fields) {
        QWidget *widget = m_panel->findChild<QWidget *>(QLatin1String(field.widget));
        if (!widget || !(qobject_cast<QSpinBox *>(widget) || qobject_cast<QComboBox *>(widget)))
            continue;
        // Each widget is connected only once for this object's life. The family combo reacts to a
        // chosen entry, the size combo to any edit of its text.
        if (!m_hooked.contains(widget)) {
            m_hooked << widget;
            if (auto *spin = qobject_cast<QSpinBox *>(widget))
                connect(spin, qOverload<int>(&QSpinBox::valueChanged), this,
                        [this, &field, spin] { fieldChanged(field, spin); });
            else if (field.code == kxa::Undo_FontFamily)
                connect(static_cast<QComboBox *>(widget), &QComboBox::textActivated, this,
                        [this, &field, widget] { fieldChanged(field, widget); });
            else
                connect(static_cast<QComboBox *>(widget), &QComboBox::editTextChanged, this,
                        [this, &field, widget] { fieldChanged(field, widget); });
        }
        // The list is not empty here, because object(0) was checked above.
        const QVariant first = valueOf(field, *objects.front());
        // The same stored font has the same sides: a font is read only where it differs.
        const bool fontSide =
            !field.key && field.code != kxa::Undo_Rotation && field.code != kxa::Undo_Transparency;
        const kxa::Value firstFont = objects.front()->get_data(kxa::Key::Font, kxa::Value(), false);
        bool same = true;
        // For a font side, an identical stored font settles the question without parsing it.
        // Otherwise the values are compared: two sizes of 12 from fonts that differ only in family
        // count as the same for the size field.
        for (size_t n = 1; same && n < objects.size(); ++n)
            same = (fontSide &&
                    objects[n]->get_data(kxa::Key::Font, kxa::Value(), false) == firstFont) ||
                   valueOf(field, *objects[n]) == first;
        if (same)
            continue;
        // Signals are blocked so that blanking is not taken as an edit by the hooked lambda or by
        // the panel.
        const QSignalBlocker blocker(widget);
        if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
            spin->setProperty(SpecialTextProperty, spin->specialValueText());
            spin->setProperty(MinimumProperty, spin->minimum());
            // A spin box shows its special text at its minimum: one below its own, so that
            // entering any of its values, its own minimum too, is a change.
            spin->setMinimum(spin->minimum() - 1);
            spin->setSpecialValueText(QStringLiteral(" "));
            // For example, a range starting at 0 now starts at -1, and the box sits at -1 showing
            // the blank.
            spin->setValue(spin->minimum());
        } else {
            // A combo box is blanked by clearing its edit text, and nothing needs storing to undo
            // this.
            static_cast<QComboBox *>(widget)->setEditText(QString());
        }
        m_blank << widget;
    }
}

void MultiEdit::unblank(QWidget *widget)
{
    m_blank.removeAll(widget);
    auto *spin = qobject_cast<QSpinBox *>(widget);
    // The minimum property marks the spin boxes that were blanked; combo boxes need no restoring.
    if (!spin || !spin->property(MinimumProperty).isValid())
        return;
    const QSignalBlocker blocker(spin);
    const int minimum = spin->property(MinimumProperty).toInt();
    // Still blank: it shows the first caption, as the panel left it.
    if (spin->value() < minimum && !m_captions.isEmpty() && object(0)) {
        for (const Field &field : Fields)
            if (spin->objectName() == QLatin1String(field.widget))
                spin->setValue(qRound(valueOf(field, *object(0)).toDouble()));
    }
    // Restored after the value is set, so a blank value is not simply clamped to the minimum in
    // place of the first caption's value.
    spin->setMinimum(minimum);
    spin->setSpecialValueText(spin->property(SpecialTextProperty).toString());
    spin->setProperty(MinimumProperty, QVariant());
    spin->setProperty(SpecialTextProperty, QVariant());
}

void MultiEdit::fieldChanged(const Field &field, QWidget *widget)
{
    // A field showing a shared value reaches the other captions through snapshotTaken and follow,
    // not here.
    if (!m_blank.contains(widget))
        return;
    unblank(widget);
    if (m_inside || m_followPending || m_captions.size() < 2 || !object(0) ||
        m_editor->model()->isUndoRedoRunning())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || !(focus == m_panel || m_panel->isAncestorOf(focus)))
        return;
    // The panel records nothing when the first caption had the value already; the others may
    // not have it.
    const QVariant value = shownValue(field, widget);
    // When the first caption differs, the panel records the change itself and follow spreads it;
    // writing it here as well would apply it a second time.
    if (valueOf(field, *object(0)) != value)
        return;
    bool differ = false;
    for (int n = 1; !differ && n < m_captions.size(); ++n) {
        const kxa::DObject *o = object(n);
        differ = o && valueOf(field, *o) != value;
    }
    if (!differ)
        return;
    // Keeps this snapshot from re-entering snapshotTaken.
    m_inside = true;
    m_editor->model()->snapshotRecords(ids(), kxa::Undo_Property, field.code);
    m_inside = false;
    for (int n = 1; n < m_captions.size(); ++n) {
        const int i = indexOf(n);
        if (kxa::DObject *o = m_editor->captionObject(i)) {
            setValueOf(field, *o, value);
            m_editor->recordChanged(i);
        }
    }
    // Settled once, after all the captions are written.
    m_editor->model()->settle();
}

void MultiEdit::snapshotTaken(int action, int code)
{
    if (m_inside || m_captions.size() < 2 || !object(0) || m_editor->model()->isUndoRedoRunning())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || !(focus == m_panel || m_panel->isAncestorOf(focus)))
        return;
    // The look, not the words or the place: each caption keeps its text, name and box.
    const bool look =
        (action == kxa::Undo_Property && code != kxa::Undo_Text && code != kxa::Undo_Name) ||
        (action == kxa::Undo_Geometry && code == kxa::Undo_NoCode);
    if (!look)
        return;
    // Taken before the panel's change lands, so follow can diff against it.
    m_before = *object(0);
    m_code = code;
    m_followPending = true;
    // After the panel's change and before the step is settled: the model settles on a timer
    // started after this one.
    QTimer::singleShot(0, this, &MultiEdit::follow);
    // The other captions are recorded under the same action and code, so one undo restores them
    // all.
    m_inside = true;
    m_editor->model()->snapshotRecords(ids(), kxa::Undo_UpdateAction(action), code);
    m_inside = false;
}

void MultiEdit::follow()
{
    m_followPending = false;
    if (m_captions.size() < 2 || !object(0))
        return;
    const kxa::DObject &after = *object(0);
    QList<QByteArray> changed;
    for (const auto &entry : after.properties.entries()) {
        const kxa::Value *was = m_before.properties.find(entry.first.constData());
        // Content is never copied, so each caption keeps its own.
        if (entry.first != kxa::Key::Content && (!was || !(*was == entry.second)))
            changed << entry.first;
    }
    QList<QByteArray> removed;
    for (const auto &entry : m_before.properties.entries())
        if (!after.properties.contains(entry.first.constData()))
            removed << entry.first;
    const bool rotated = after.rotation != m_before.rotation;
    const bool faded = after.transparency != m_before.transparency;
    if (changed.isEmpty() && removed.isEmpty() && !rotated && !faded)
        return;
    // Only the side of the font that was changed; each caption keeps the rest of its own.
    QFont probe;
    // The probe is used only for the return value, which says whether the code names a font side.
    const bool fontSide = copyFontSide(m_code, fontOf(after), probe);
    if (fontSide)
        changed.removeAll(QByteArray(kxa::Key::Font));
    for (int n = 1; n < m_captions.size(); ++n) {
        const int i = indexOf(n);
        kxa::DObject *o = m_editor->captionObject(i);
        if (!o)
            continue;
        for (const QByteArray &key : qAsConst(changed))
            o->properties.insert_data(key.constData(), *after.properties.find(key.constData()),
                                      true);
        if (fontSide) {
            QFont theirs = fontOf(*o);
            copyFontSide(m_code, fontOf(after), theirs);
            setFontOf(*o, theirs);
        }
        for (const QByteArray &key : qAsConst(removed))
            o->properties.remove(key.constData());
        if (rotated)
            o->rotation = after.rotation;
        if (faded)
            o->transparency = after.transparency;
        m_editor->recordChanged(i);
    }
    // Settled once, after every caption has been marked changed.
    m_editor->model()->settle();
}
