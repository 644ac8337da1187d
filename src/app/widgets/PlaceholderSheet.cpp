/*
 * Draws a sheet's translated title centred over the skin background. The constructor fetches the
 * title once, and each Refresh fetches it again and repaints.
 */
#include "app/widgets/PlaceholderSheet.h"

#include <QPainter>

#include "uikit/Warn.h"
#include "store/AccountList.h"
#include "uikit/Skin.h"

namespace tellumar {

CPlaceholderSheet::CPlaceholderSheet(QWidget* parent, CAccountList& accounts, CStore& store, int titleId)
    : CSheet(parent, accounts, store), m_nTitleId(titleId), m_bmpBackground(SkinImage("sheet_bg")) {
  setFocusPolicy(Qt::StrongFocus);
  Refresh();
}

void CPlaceholderSheet::Refresh() {
  // The string id is the title id plus the account's language offset, so a changed language only
  // shows after the next Refresh.
  m_strTitle = Text(m_nTitleId + m_accounts.GetLanguageOffset());
  update();
}

void CPlaceholderSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawBackground(painter, m_bmpBackground, rect(), kLightPage);
  painter.setFont(VerdanaFont(20, true));
  painter.setPen(kTextGrey);
  // Trimming 40 pixels off the bottom lifts the centred title 20 pixels above the sheet's middle.
  painter.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, m_strTitle);
}

}  // namespace tellumar
