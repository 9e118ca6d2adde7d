#pragma once

class KeyboardModel;

// What a screen reader finds in the canvas, the timeline and the library: one list item per
// caption shown on the canvas, per clip and per template, named by its text and times (or the
// template's name), with its place, its selected and focused state and the actions select,
// edit and play from here (select and insert for a template). The views tell it when the
// selection, the focus or a caption's text changes.
namespace accessibleviews {

// Lets the views be asked about this way; before the first of them is made.
void installFactory();
// Gives the views of model their captions, clips and templates.
void install(KeyboardModel *model);

} // namespace accessibleviews
