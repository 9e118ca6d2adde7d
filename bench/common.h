#pragma once

// Shared set-up for the benchmarks: the tests' caption fixture with the benchmarks' captions.
#include "tests/captionfixture.h"

#include <QApplication>
#include <QFont>

namespace bench {

using Caption = fixture::Caption;

// An 800 x 160 caption low on the canvas in 48-point DejaVu Sans, recording into model.
inline Caption makeCaption(kxa::SceneModel *model, const QString &text, int start, int duration,
                           bool floating = false)
{
    auto object = fixture::captionObject();
    object->user->startPts = start;
    object->user->duration = duration;
    object->rect = QRectF(0, 0, 800, 160);
    object->position = QPointF(640, 560);
    object->properties.insert_data(kxa::Key::Content, kxa::Value::text(text.toUtf8()), true);
    object->properties.insert_data(
        kxa::Key::Font,
        kxa::Value::text(QFont(QStringLiteral("DejaVu Sans"), 48).toString().toUtf8(),
                         kxa::Value::Font),
        true);
    object->properties.insert_data(kxa::Key::DesktopText, kxa::Value::boolean(floating), true);
    return fixture::bindCaption(std::move(object), model);
}

} // namespace bench
