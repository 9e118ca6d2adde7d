/*
 * Asks for a subtitle file's path and the character encoding to read it with. Each change to the
 * path field runs detectEncoding(), which asks subtitles::detectFileEncoding about the file and
 * selects the matching entry, adding one when the list lacks it. The first entry's data is an
 * empty string, which stands for automatic UTF-8 or UTF-16. path() returns the trimmed field, and
 * characterEncoding() returns the selected entry's data.
 */
#include "host/window/importsubtitlesdialog.h"

#include "host/subtitles/encoding.h"
#include "host/subtitles/subtitlereader.h"
#include "host/window/objectnames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ImportSubtitlesDialog::ImportSubtitlesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QLatin1String(ObjectName::ImportSubtitlesDialog));
    setWindowTitle(tr("Import Subtitles"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QLatin1String(ObjectName::SubtitlePath));
    m_path->setMinimumWidth(360);
    auto *browse = new QPushButton(tr("Browse..."), this);
    browse->setObjectName(QLatin1String(ObjectName::BrowseButton));
    auto *file = new QHBoxLayout;
    file->addWidget(m_path, 1);
    file->addWidget(browse);

    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QLatin1String(ObjectName::EncodingBox));
    // Each entry's data is the encoding name handed back by characterEncoding(); this first entry
    // alone carries an empty one.
    m_encoding->addItem(tr("UTF-8 or UTF-16 (automatic)"), QString());
    for (const QString &name : subtitles::characterEncodings())
        m_encoding->addItem(name, name);

    m_detected = new QLabel(this);
    m_detected->setObjectName(QLatin1String(ObjectName::DetectedEncoding));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *form = new QFormLayout(this);
    form->addRow(tr("File:"), file);
    form->addRow(tr("Character encoding:"), m_encoding);
    form->addRow(QString(), m_detected);
    form->addRow(buttons);

    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(tr("Import"));
    // Import stays disabled until the path holds text other than blanks.
    ok->setEnabled(false);
    connect(m_path, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    // Detection runs on every change to the field, typed or chosen in browse(), so each change
    // reads the named file again.
    connect(m_path, &QLineEdit::textChanged, this, &ImportSubtitlesDialog::detectEncoding);
    connect(browse, &QPushButton::clicked, this, &ImportSubtitlesDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ImportSubtitlesDialog::path() const
{
    return m_path->text().trimmed();
}

void ImportSubtitlesDialog::setPath(const QString &path)
{
    m_path->setText(path);
}

QString ImportSubtitlesDialog::characterEncoding() const
{
    return m_encoding->currentData().toString();
}

void ImportSubtitlesDialog::browse()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("Import Subtitles"), path(),
                                     tr("Subtitles (*.srt *.vtt *.ass *.ssa);;All files (*)"));
    if (!chosen.isEmpty())
        setPath(chosen);
}

void ImportSubtitlesDialog::detectEncoding()
{
    const QString found = subtitles::detectFileEncoding(path());
    // When the detector gives nothing, the choice returns to automatic and the note is cleared.
    if (found.isEmpty()) {
        m_detected->clear();
        m_encoding->setCurrentIndex(0);
        return;
    }
    // uchardet says WINDOWS-1252 where the list says CP1252; iconv takes both.
    QString name = found;
    if (name.startsWith(QLatin1String("WINDOWS-")))
        name = QLatin1String("CP") + name.mid(8);
    // MatchFixedString compares without case, so the detector's capitals still find a list entry
    // in any case.
    int index = m_encoding->findData(name, Qt::UserRole, Qt::MatchFixedString);
    if (index < 0) {
        // The new entry keeps the detector's own spelling, both as its text and as the encoding
        // that characterEncoding() returns.
        m_encoding->addItem(found, found);
        index = m_encoding->count() - 1;
    }
    m_encoding->setCurrentIndex(index);
    m_detected->setText(tr("The file looks written in %1; choose another encoding if its "
                           "accents come out wrong.")
                            .arg(m_encoding->itemText(index)));
}
