#include "host/window/readabilitydialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

ReadabilityDialog::ReadabilityDialog(const readability::Thresholds &t, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("readabilityDialog"));
    setWindowTitle(tr("Readability Checks"));
    auto real = [this](const char *name, double value, double low, double high,
                       const QString &unit) {
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(low, high);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setSuffix(unit);
        box->setValue(value);
        return box;
    };
    auto whole = [this](const char *name, int value, int low, int high, const QString &unit) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(low, high);
        box->setSuffix(unit);
        box->setValue(value);
        return box;
    };
    m_cps = real("maxCharsPerSecond", t.maxCharsPerSecond, 1, 1000, QString());
    m_lineLength = whole("maxLineLength", t.maxLineLength, 1, 1000, QString());
    m_lines = whole("maxLines", t.maxLines, 1, 100, QString());
    m_minSeconds = real("minSeconds", t.minSeconds, 0, 3600, tr(" s"));
    m_maxSeconds = real("maxSeconds", t.maxSeconds, 0, 3600, tr(" s"));
    m_gap = whole("minGapFrames", t.minGapFrames, 0, 1000, tr(" frames"));

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    auto *form = new QFormLayout(this);
    form->addRow(tr("Characters per second, at most:"), m_cps);
    form->addRow(tr("Characters on a line, at most:"), m_lineLength);
    form->addRow(tr("Lines, at most:"), m_lines);
    form->addRow(tr("Shown for at least:"), m_minSeconds);
    form->addRow(tr("Shown for at most:"), m_maxSeconds);
    form->addRow(tr("Gap to the next caption, at least:"), m_gap);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] {
                const readability::Thresholds d;
                m_cps->setValue(d.maxCharsPerSecond);
                m_lineLength->setValue(d.maxLineLength);
                m_lines->setValue(d.maxLines);
                m_minSeconds->setValue(d.minSeconds);
                m_maxSeconds->setValue(d.maxSeconds);
                m_gap->setValue(d.minGapFrames);
            });
}

readability::Thresholds ReadabilityDialog::thresholds() const
{
    readability::Thresholds t;
    t.maxCharsPerSecond = m_cps->value();
    t.maxLineLength = m_lineLength->value();
    t.maxLines = m_lines->value();
    t.minSeconds = m_minSeconds->value();
    t.maxSeconds = qMax(m_minSeconds->value(), m_maxSeconds->value());
    t.minGapFrames = m_gap->value();
    return t;
}
