// Picture buttons of the skin, made from tables of specs.
#pragma once

#include <QRect>

class QToolButton;
class QWidget;

struct TSkinButtonLook {
    const char* Name;    // object name
    const char* Caption; // text under the picture, or alone; may be empty
    QRect Geometry;
    const char* Picture; // skin picture, or nullptr
    const char* Role;    // "skinRole" of the style sheet
    const char* Hint = nullptr;
};

// A button of the look on the parent; Tab gives it the focus unless it is a title-bar picture or an
// emblem.
QToolButton* MakeSkinButton(QWidget* parent, const TSkinButtonLook& look);

// One button per entry, stored in the owner's member.
template <typename TOwner> struct TSkinButtonSpec {
    QToolButton* TOwner::*Member;
    TSkinButtonLook Look;
};
template <typename TOwner, size_t N>
void MakeSkinButtons(TOwner* owner, QWidget* parent, const TSkinButtonSpec<TOwner> (&specs)[N]) {
    for (const auto& spec : specs)
        owner->*spec.Member = MakeSkinButton(parent, spec.Look);
}
