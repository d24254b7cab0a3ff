// The colours of the product's look, shared by the painted pictures and the drawn controls.
#pragma once

#include <QColor>

namespace SkinColors {
inline const QColor WindowBack(24, 52, 91);
inline const QColor PanelBack(30, 63, 107);
inline const QColor PanelLine(58, 96, 148);
inline const QColor TrackDone(118, 152, 202);
inline const QColor TrackRest(36, 75, 123);
inline const QColor Accent(255, 153, 38);
inline const QColor AccentDark(214, 104, 10);
inline const QColor LightText(236, 242, 250);
inline const QColor DimText(170, 190, 220);
inline const QColor EditBack(246, 247, 248);
inline const QColor RowOdd(226, 230, 246);
inline const QColor FocusFill(185, 204, 236);
inline const QColor FocusFrame(122, 160, 218);
inline const QColor SelectFill(229, 236, 248);
inline const QColor SelectFrame(152, 181, 226);
inline const QColor EntryText(0, 0, 128);
} // namespace SkinColors
