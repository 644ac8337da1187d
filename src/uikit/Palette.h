#pragma once
// The skin's colours, named once. Every page, dialog and control takes its colours from here.

#include <QColor>

namespace tellumar {

// Page colours. Window colours come as RGB, drawing colours as 0xAARRGGBB (see Draw.h).
inline const QColor kDeepBlue{0, 45, 102};     // dialog bodies, odd list rows, message labels
inline const QColor kBlue{14, 79, 151};        // home page label bars (top row)
inline const QColor kMidBlue{50, 108, 173};    // home page label bars (bottom row)
inline const QColor kSoftBlue{68, 120, 182};   // function page return label
inline const QColor kBrightBlue{0, 90, 204};   // end of the list header's gradient, focus marks
inline const QColor kLightPage{240, 249, 253}; // sheet and check box background, even list rows
inline const QColor kLightPage2{244, 251, 254}; // settings sheet background
inline const QColor kLabelGrey{110, 110, 110}; // check box captions
inline const QColor kTextGrey{100, 100, 100};  // static texts of the sheets
inline const QColor kPanelBorder{178, 208, 232}; // the settings sheet's group frames
inline const QColor kWhite{255, 255, 255};
inline const QColor kBlack{0, 0, 0};

// Image buttons' captions: white on the normal picture, grey when disabled or hovered. The hover
// pictures are pale, so the grey reads there as dark text on a lit button.
inline const QColor kCaptionWhite = QColor::fromRgba(0xFFFFFFFF);
inline const QColor kCaptionGrey = QColor::fromRgba(0xFF7F7F7F);

// Check boxes: the box's own ground and its focus mark, dark enough to see on the light pages.
inline const QColor kCheckBoxGround = QColor::fromRgba(0xFFF0F9FD);
inline const QColor kCheckBoxFocus = kBrightBlue;

// Keyboard focus ring of the image buttons: a dark and a light ring, one of which stands out on
// any picture and page.
inline const QColor kFocusRingDark = kDeepBlue;
inline const QColor kFocusRingLight = QColor::fromRgba(0xFFFFD24A);

// The list header: grey items, cyan while pressed, titles in a blue gradient.
inline const QColor kHeaderGround = QColor::fromRgba(0xFFD3D3D3);
inline const QColor kHeaderPressed = QColor::fromRgba(0xFF00FFFF);
inline const QColor kHeaderTitleTop = QColor::fromRgba(0xFF002D66);
inline const QColor kHeaderTitleBottom = QColor::fromRgba(0xFF005ACC);

// Button state pictures made from the normal one: pressed in and darkened, lit, or both.
inline const QColor kPressedShade{0, 20, 50, 70};
inline const QColor kHoverLight{255, 255, 255, 46};
inline const QColor kPressedHoverShade{0, 20, 50, 30};

}  // namespace tellumar
