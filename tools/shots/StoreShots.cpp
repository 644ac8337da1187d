// The store's messages for tellumar-shots: the warnings of a store that another program holds,
// of ids that have run out and of a deletion that left files behind, and the download sheet with
// the note about a damaged year file, in the languages whose texts run longest.

#include "StoreShots.h"

#include <QCoreApplication>
#include <QPainter>

#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainWnd.h"
#include "meter/widgets/DownloadSheet.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/Sheet.h"
#include "uikit/Warn.h"
#include "uikit/WarningDlg.h"

namespace tellumar {
namespace {

QPixmap Grab(QWidget* window) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return window->grab();
}

QPixmap WarningOver(QWidget* window, const QString& message) {
  CWarningDlg dlg(window, 0);
  dlg.SetMessage(message);
  dlg.show();
  dlg.move(window->geometry().center() - QPoint(dlg.width() / 2, dlg.height() / 2));
  QPixmap shot = Grab(window);
  QPainter painter(&shot);
  painter.drawPixmap(dlg.frameGeometry().topLeft() - window->geometry().topLeft(), dlg.grab());
  return shot;
}

}  // namespace

void SaveStoreShots(CMainWnd& window, const std::function<void(const QPixmap&, const QString&)>& save) {
  const struct {
    int language;
    const char* name;
  } languages[] = {{kLanguageEnglish, "en"}, {kLanguageTraditionalChinese, "zh_tw"}, {kLanguageSimplifiedChinese, "zh_cn"}};
  for (const auto& language : languages)
    save(WarningOver(&window, Text(kStrStoreInUse + language.language)), QString("30_store_in_use_") + language.name);
  save(WarningOver(&window, Text(kStrNoAccountIdLeft)), "31_no_account_id_left");
  // The settings page fills in the file and its years.
  const auto remaining = [](int language, const QString& years) {
    return Text(kStrRecordFilesRemain + language).replace("%1", "TD00000004.pld").replace("%2", years);
  };
  save(WarningOver(&window, remaining(kLanguageEnglish, "2009-2012, 2014")), "32_record_files_remain_en");
  save(WarningOver(&window, remaining(kLanguageTraditionalChinese, "2009-2012, 2014")), "32_record_files_remain_zh_tw");

  // The note a download adds to its status line after replacing a damaged year file.
  CAccountList& accounts = window.Accounts();
  CFunctionPage* page = window.FunctionPage();
  auto* sheet = static_cast<CDownloadSheet*>(page->Sheet(kPageDownload));
  window.ShowPage(kPageDownload, 0);
  page->RefreshUserList(-1, -1);
  sheet->Refresh();
  std::u16string note = GetString(kStrDamagedYearCopied + accounts.GetLanguageOffset());
  note.replace(note.find(u"%1"), 2, u"2014");
  note.replace(note.find(u"%2"), 2, u"TD00000004.pld.damaged-20141231-083000");
  sheet->OnStatus(GetString(kStrDownload + accounts.GetLanguageOffset()) + u" 12 " +
                  GetString(kStrGlucoseData + accounts.GetLanguageOffset()) + u" (2014/01/02 ~ 2014/12/31)" + note);
  save(Grab(&window), "33_download_damaged_note");
}

}  // namespace tellumar
