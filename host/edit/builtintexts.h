#pragma once

#include <QTranslator>

// The English of the texts the editor brings as data: the built-in templates' names (context
// "BuiltInTemplates") and the sample project's caption names and texts ("Sample"). Installed
// beside the module's translation when the panels speak English.
class BuiltInTexts final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};
