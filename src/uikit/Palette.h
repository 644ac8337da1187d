#pragma once
// The skin's colours, named once. Every page, dialog and control takes its colours from here.

#include <QColor>

namespace tellumar {

// Page colours. Window colours come as RGB, drawing colours as 0xAARRGGBB (see Draw.h).
inline const QColor kDeepBlue{0, 45, 102};     // dialog bodies, odd list rows, message labels
inline const QColor kBlue{14, 79, 151};        // home page label bars (top row)
inline const QColor kMidBlue{50, 108, 173};    // home page label bars (bottom row)
inline const QColor kSoftBlue{68, 120, 182};   // function page return label
inline const QColor kLightPage{240, 249, 253}; // sheet and check box background, even list rows
inline const QColor kLightPage2{244, 251, 254};
inline const QColor kLabelGrey{110, 110, 110}; // check box captions
inline const QColor kWhite{255, 255, 255};

}  // namespace tellumar
