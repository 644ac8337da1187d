/*
 * Maps a function-page number to a new sheet. The report page gets a placeholder titled with the
 * data-management string.
 */
#include "app/widgets/SheetFactory.h"

#include "app/widgets/PlaceholderSheet.h"
#include "uikit/Sheet.h"
#include "uikit/Warn.h"
#include "diagram/widgets/FigureSheet.h"
#include "meter/widgets/DownloadSheet.h"
#include "settings/widgets/SettingSheet.h"
#include "text/StringIds.h"

namespace tellumar {

CSheet* CreateSheet(int page, QWidget* parent, CAccountList& accounts, CStore& store) {
  CSheet* sheet = nullptr;
  switch (page) {
    case kPageReport: sheet = new CPlaceholderSheet(parent, accounts, store, kStrDataManagement); break;
    case kPageDiagram: sheet = new CFigureSheet(parent, accounts, store); break;
    case kPageDownload: sheet = new CDownloadSheet(parent, accounts, store); break;
    case kPageSettings: sheet = new CSettingSheet(parent, accounts, store); break;
    // An unknown page number creates nothing and yields nullptr.
    default: return nullptr;
  }
  // Each sheet made here starts hidden, so it never shows over `parent` until it is shown on
  // purpose.
  sheet->hide();
  return sheet;
}

}  // namespace tellumar
