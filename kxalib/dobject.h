#pragma once

#include "kxalib/dobjuser.h"
#include "kxalib/valuemap.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

namespace kxa {

// The module carries get_data(): it is in data/valuestore.cpp.
// The framework's record of one editor object. Copies are deep: the user data is copied
// with its state, so a copy can stand in for the object as it was.
class KXA_EXPORT DObject
{
public:
    DObject() = default;
    DObject(const DObject &o);
    DObject &operator=(const DObject &o);
    ~DObject();

    // The stored value, else def when it is typed, else the error value.
    Value get_data(const char *key, const Value &def, bool decrypt) const;

    quint32 leading = 0;
    quint32 kind = 0;
    quint32 type = 0;
    QRectF rect;
    QPointF position;
    double rotation = 0;
    double further = 0;
    qint32 transparency = 255;
    QUuid id;
    QString filePath;
    QString name;
    DObj_User *user = nullptr; // owned
    bool debug = false;
    ValueMap properties;
};

KXA_EXPORT bool sameState(const DObject &a, const DObject &b);

} // namespace kxa
