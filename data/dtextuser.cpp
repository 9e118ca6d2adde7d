/*
 * Caption user data saved as two XML child elements, startPts and duration, each a base-10
 * integer; write always emits both in that order, and read accepts them in any order.
 */
#include "data/dtextuser.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdio>

namespace kx {

DText_User::DText_User()
{
    flag = true;
}

DText_User::~DText_User() = default;

kxa::DObj_User *DText_User::clone() const
{
    // A new default caption data, so the span is not carried over to the clone.
    return new DText_User;
}

bool DText_User::read(kxa::DObject *object, QXmlStreamReader *r)
{
    Q_UNUSED(object)
    while (r->readNextStartElement()) {
        if (r->name() == QLatin1String("startPts")) {
            // Text that is not an integer reads as 0, since toInt is given no ok flag.
            startPts = r->readElementText().toInt(nullptr, 10);
        } else if (r->name() == QLatin1String("duration")) {
            duration = r->readElementText().toInt(nullptr, 10);
        } else {
            std::fprintf(stderr, "# warning: [%s] skip tag = %s\n", "Obj User data",
                         r->name().toUtf8().constData());
            r->skipCurrentElement();
        }
    }
    return true;
}

bool DText_User::write(kxa::DObject *object, QXmlStreamWriter *w)
{
    Q_UNUSED(object)
    w->writeTextElement(QStringLiteral("startPts"), QString::number(startPts, 10));
    w->writeTextElement(QStringLiteral("duration"), QString::number(duration, 10));
    return true;
}

} // namespace kx
