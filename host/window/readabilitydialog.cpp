/*
 * Edits a set of readability limits in a form with one spin box per limit. setThresholds fills the
 * boxes and thresholds reads them back. A combo box of stored profiles loads a profile's limits
 * when the user picks one. Profiles are read from and saved to QSettings through the readability
 * profile functions; after a save the list is rebuilt and the new profile is selected. Two
 * durations are remembered exactly, so rounding in their boxes does not alter them.
 */
#include "host/window/readabilitydialog.h"

#include "host/subtitles/profiles.h"
#include "host/subtitles/readabilitykeys.h"
#include "host/window/objectnames.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

ReadabilityDialog::ReadabilityDialog(const readability::Thresholds &t, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QLatin1String(ObjectName::ReadabilityDialog));
    setWindowTitle(tr("Readability Checks"));
    // A limit of 0 is no limit, shown as "none".
    auto real = [this](const char *name, double low, double high, int decimals, const QString &unit,
                       bool noneAtZero) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setSingleStep(decimals > 0 ? 0.5 : 10);
        box->setSuffix(unit);
        if (noneAtZero)
            box->setSpecialValueText(tr("none"));
        return box;
    };
    auto whole = [this](const char *name, int low, int high, const QString &unit) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(low, high);
        box->setSuffix(unit);
        return box;
    };
    m_profiles = new QComboBox(this);
    m_profiles->setObjectName(QLatin1String(ObjectName::ProfileBox));
    m_cps = real(readability::key::MaxCharsPerSecond, 0, 1000, 1, QString(), true);
    m_wpm = real(readability::key::MaxWordsPerMinute, 0, 10000, 0, QString(), true);
    m_lineLength = whole(readability::key::MaxLineLength, 1, 1000, QString());
    m_lines = whole(readability::key::MaxLines, 1, 100, QString());
    m_minSeconds = real(readability::key::MinSeconds, 0, 3600, 2, tr(" s"), false);
    m_maxSeconds = real(readability::key::MaxSeconds, 0, 3600, 2, tr(" s"), true);
    m_gap = whole(readability::key::MinGapFrames, 0, 1000, tr(" frames"));
    setThresholds(t);

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    QPushButton *save = buttons->addButton(tr("Save as Profile..."), QDialogButtonBox::ActionRole);
    save->setObjectName(QLatin1String(ObjectName::SaveProfileButton));
    auto *form = new QFormLayout(this);
    form->addRow(tr("Start from:"), m_profiles);
    form->addRow(tr("Characters per second, at most:"), m_cps);
    form->addRow(tr("Words per minute, at most:"), m_wpm);
    form->addRow(tr("Characters on a line, at most:"), m_lineLength);
    form->addRow(tr("Lines, at most:"), m_lines);
    form->addRow(tr("Shown for at least:"), m_minSeconds);
    form->addRow(tr("Shown for at most:"), m_maxSeconds);
    form->addRow(tr("Gap to the next caption, at least:"), m_gap);
    form->addRow(buttons);
    fillProfiles();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Restore Defaults loads a default-constructed Thresholds, whichever profile is selected in
    // the combo box.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { setThresholds(readability::Thresholds()); });
    connect(save, &QPushButton::clicked, this, &ReadabilityDialog::saveAsProfile);
    // activated fires only on a user's choice, so picking the same profile again reloads it after
    // edits, and setCurrentIndex in saveAsProfile does not reload anything. The placeholder row
    // carries an empty id, and the boxes change only when findProfile returns a profile.
    connect(m_profiles, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        QSettings stored;
        if (const auto p = readability::findProfile(stored, m_profiles->itemData(i).toString()))
            setThresholds(p->limits);
    });
}

void ReadabilityDialog::fillProfiles()
{
    QSettings stored;
    m_profiles->clear();
    m_profiles->addItem(tr("(choose a profile)"), QString());
    for (const readability::Profile &p : readability::allProfiles(stored))
        m_profiles->addItem(p.name, p.id);
}

void ReadabilityDialog::saveAsProfile()
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Save as Profile"), tr("Profile name:"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    // Cancel, or a name that is blank after trimming, saves nothing.
    if (!ok || name.isEmpty())
        return;
    QSettings stored;
    // A false result is reported to the user as a clash with a built-in profile's name, and the
    // list is left as it was.
    if (!readability::saveUserProfile(stored, name, thresholds())) {
        QMessageBox::warning(this, tr("Save as Profile"),
                             tr("\"%1\" is the name of a built-in profile.").arg(name));
        return;
    }
    fillProfiles();
    // This selects the new profile without reloading its limits, which are already the ones in the
    // boxes.
    m_profiles->setCurrentIndex(m_profiles->findText(name));
}

void ReadabilityDialog::setThresholds(const readability::Thresholds &t)
{
    m_cps->setValue(t.maxCharsPerSecond);
    m_wpm->setValue(t.maxWordsPerMinute);
    m_lineLength->setValue(t.maxLineLength);
    m_lines->setValue(t.maxLines);
    m_minSeconds->setValue(t.minSeconds);
    m_maxSeconds->setValue(t.maxSeconds);
    m_gap->setValue(t.minGapFrames);
    // thresholds() returns these instead of a box's value while that box stays within 0.005 of
    // them.
    m_exactMinSeconds = t.minSeconds;
    m_exactMaxSeconds = t.maxSeconds;
}

readability::Thresholds ReadabilityDialog::thresholds() const
{
    readability::Thresholds t;
    t.maxCharsPerSecond = m_cps->value();
    t.maxWordsPerMinute = m_wpm->value();
    t.maxLineLength = m_lineLength->value();
    t.maxLines = m_lines->value();
    auto exact = [](const QDoubleSpinBox *box, double exact) {
        // Example: exact is 0.8333… and the box shows 0.83. The difference of 0.0033 is under
        // 0.005, so 0.8333… is returned. After the user sets 0.85 the difference is 0.0167, and
        // 0.85 is used.
        return qAbs(box->value() - exact) < 0.005 ? exact : box->value();
    };
    t.minSeconds = exact(m_minSeconds, m_exactMinSeconds);
    const double most = exact(m_maxSeconds, m_exactMaxSeconds);
    // A maximum of 0 means no limit and stays 0. Any other maximum is raised to at least the
    // minimum, so a minimum of 2 s with a maximum of 1.5 s yields a maximum of 2 s.
    t.maxSeconds = most > 0 ? qMax(t.minSeconds, most) : 0.0;
    t.minGapFrames = m_gap->value();
    return t;
}
