#pragma once

#include "host/edit/editor.h"
#include "kxalib/dobject.h"
#include "kxalib/kxobjectitem.h"

#include <QString>
#include <memory>

// One caption of the project: its data, its canvas item and its clip, made when first needed.
struct Editor::Caption
{
    std::unique_ptr<kxa::DObject> object;
    std::unique_ptr<kxa::DObject> clipObject;
    std::unique_ptr<kxa::KXObjectItem> canvas;
    std::unique_ptr<kxa::KXObjectItem> clip;
    // The clip's warning mark and its reasons, kept here while there is no clip.
    QString note;
    bool marked = false;
    int track = 0; // as laid out
    int at = -1;   // place in the project, while Editor::m_numbersValid
};
