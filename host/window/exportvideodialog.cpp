/*
 * Builds the form that says where the exported video goes and how it is encoded, and hands its
 * fields back as VideoExporter::Settings. The fields start at the values of a default-built
 * Settings. browse() fills the file field from a save dialog. settings() reads all three fields
 * only when it is called, so the caller reads it after the dialog is accepted.
 */
#include "host/window/exportvideodialog.h"
#include "host/window/objectnames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

ExportVideoDialog::ExportVideoDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Export Video"));
    const VideoExporter::Settings defaults;
    m_target = new QLineEdit(this);
    m_target->setObjectName(QLatin1String(ObjectName::TargetEdit));
    m_target->setMinimumWidth(360);
    auto *browse = new QPushButton(tr("Browse..."), this);
    browse->setObjectName(QLatin1String(ObjectName::BrowseButton));
    connect(browse, &QPushButton::clicked, this, &ExportVideoDialog::browse);
    auto *target = new QHBoxLayout;
    target->addWidget(m_target);
    target->addWidget(browse);

    m_crf = new QSpinBox(this);
    m_crf->setObjectName(QLatin1String(ObjectName::CrfBox));
    // 0 to 51 is the whole range the box accepts; setValue clamps a default crf outside it to the
    // nearer end.
    m_crf->setRange(0, 51);
    m_crf->setValue(defaults.crf);
    m_crf->setToolTip(tr("Lower is better and larger; 18 looks like the source."));
    m_preset = new QComboBox(this);
    m_preset->setObjectName(QLatin1String(ObjectName::PresetBox));
    m_preset->addItems(VideoExporter::presets());
    // When the default preset is not among presets(), setCurrentText changes nothing, and the
    // first preset added stays selected.
    m_preset->setCurrentText(defaults.preset);
    m_preset->setToolTip(tr("Slower presets make smaller files of the same quality."));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Export follows whether the field holds more than blanks, trimmed just as settings() trims
    // the target. It is set only when the text changes, so setTarget() also updates it.
    connect(m_target, &QLineEdit::textChanged, this, [this, buttons](const QString &text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });

    auto *form = new QFormLayout(this);
    form->addRow(tr("File:"), target);
    form->addRow(tr("Quality (CRF):"), m_crf);
    form->addRow(tr("Encoder preset:"), m_preset);
    form->addRow(buttons);
}

void ExportVideoDialog::setTarget(const QString &path)
{
    m_target->setText(path);
}

VideoExporter::Settings ExportVideoDialog::settings() const
{
    VideoExporter::Settings s;
    s.target = m_target->text().trimmed();
    s.crf = m_crf->value();
    s.preset = m_preset->currentText();
    return s;
}

void ExportVideoDialog::browse()
{
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export Video"), m_target->text(),
        tr("MP4 video (*.mp4);;Matroska video (*.mkv);;QuickTime video (*.mov)"));
    // An empty path means the save dialog was cancelled, and the field keeps what it held.
    if (!path.isEmpty())
        m_target->setText(path);
}
