// The report sheet's screens for tellumar-shots: a month of glucose results with remarks in the
// three languages (mmol/L for the Simplified Chinese user), a remark being edited, the panel view,
// and the first printed pages rendered as pictures.

#include "ReportShots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainWnd.h"
#include "report/widgets/ReportPrint.h"
#include "report/widgets/ReportSheet.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "store/TestDataList.h"
#include "uikit/ColorListCtrl.h"

namespace tellumar {
namespace {

// A4 at 100 units per inch.
constexpr QSize kPagePicture{827, 1169};

// Runs a few rounds of events first so that pending layouts and repaints reach the widgets before
// the grab.
QPixmap Grab(QWidget* window) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return window->grab();
}

// Stores results as a download would and moves the account's years and change stamp on.
void StoreResults(CStore& store, CAccount& account, const std::vector<TestValue>& results) {
  // Each result loads, extends and saves its own year list, so several results in one year reload
  // that year each time.
  for (const TestValue& value : results) {
    const int year = value.m_dtTest.GetYear();
    std::unique_ptr<CTestDataList> list;
    // A year that fails to load is skipped: its result is lost and the account's first and last
    // years are not widened for it.
    if (!store.LoadYear(&account, year, list)) continue;
    list->InsertSorted(std::make_unique<CTestData>(value));
    store.SaveYear(&account, year, std::move(list));
    AccountInfo& info = account.Info();
    // A first year of -1 means the account has no years yet.
    if (info.m_nFirstYear == -1 || year < info.m_nFirstYear) info.m_nFirstYear = year;
    if (year > info.m_nLastYear) info.m_nLastYear = year;
  }
  // The change stamp moves on even when nothing was stored.
  account.Info().m_dtLastUpdate = CDateTime::Now();
}

TestValue Result(int32_t category, int32_t recordNo, const CDateTime& when, float value, std::u16string remark = u"") {
  TestValue v;
  v.m_nCategory = category;
  v.m_nRecordNo = recordNo;
  v.m_dtTest = when;
  v.m_fValue = value;
  v.m_strRemark = std::move(remark);
  return v;
}

// Four weeks of morning and evening glucose, a few out of range, and two lipid panels.
std::vector<TestValue> SampleResults(const std::u16string& remarkA, const std::u16string& remarkB) {
  std::vector<TestValue> results;
  const CDateTime today = LocalToday();
  // Fourteen readings each, one per entry of the day loop below.
  static const float kMorning[] = {96, 104, 88, 131, 112, 99, 142, 118, 90, 101, 124, 97, 86, 109};
  static const float kEvening[] = {152, 168, 139, 201, 177, 145, 233, 160, 148, 171, 190, 155, 144, 162};
  int record = 1;
  for (int day = 0; day < 14; ++day) {
    // Dates fall every other day, from 27 days back (day 0) to one day back (day 13). The
    // fractions of a day give 07:15 for the morning reading and 19:30 for the evening one. Remark
    // A goes on day 3's morning and remark B on day 6's evening.
    const double date = today.m_dt - 27 + 2 * day;
    results.push_back(Result(0, record++, CDateTime(date + 7.25 / 24), kMorning[day], day == 3 ? remarkA : u""));
    results.push_back(Result(0, record++, CDateTime(date + 19.5 / 24), kEvening[day], day == 6 ? remarkB : u""));
  }
  // A "Low" reading at 03:00 ten days back, carrying remark A as well.
  results.push_back(Result(0, record++, CDateTime(today.m_dt - 10 + 3.0 / 24), kValueLow, remarkA));
  for (int panel = 0; panel < 2; ++panel) {
    const CDateTime when(today.m_dt - 20 + 10 * panel + 8.0 / 24);
    const float tc = panel ? 186.0f : 212.0f, hdl = panel ? 52.0f : 47.0f, tg = panel ? 128.0f : 171.0f;
    // For panel 0, tg 171 gives vldl 34.2 and ldl 212 − 47 − 34.2 = 130.8, so tc/hdl is about
    // 4.51. The seven values of a panel share one time and record number 100 + panel, in
    // categories 7 to 13.
    const float vldl = tg / 5.0f, ldl = tc - hdl - vldl;
    for (auto [category, value] : {std::pair{7, tc}, {8, tg}, {9, hdl}, {10, vldl}, {11, ldl}, {12, tc / hdl}, {13, ldl / hdl}})
      results.push_back(Result(category, 100 + panel, when, value));
  }
  return results;
}

// The sheet is refreshed last, after the current id and the user list have changed.
void ShowUser(CMainWnd& window, CReportSheet* sheet, int32_t id) {
  window.Accounts().m_nCurrentAccountId = id;
  window.FunctionPage()->RefreshUserList(-1, -1);
  sheet->Refresh();
}

void SavePages(const ReportPrintInput& input, const QString& prefix,
               const std::function<void(const QPixmap&, const QString&)>& save) {
  // The first two pages and the last, which holds the summary.
  const int pages = ReportPageCount(input);
  // The step goes 1, 2 and then jumps to the last page. With five pages it prints 1, 2 and 5; with
  // three pages 1, 2 and 3; with one page only 1; with zero pages none.
  for (int page = 1; page <= pages; page = page < 2 ? page + 1 : std::max(page + 1, pages)) {
    QImage picture(kPagePicture, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    DrawReportPage(painter, input, page);
    painter.end();
    save(QPixmap::fromImage(picture), prefix + QString::number(page));
  }
}

}  // namespace

void SaveReportShots(CMainWnd& window, CStore& store,
                     const std::function<void(const QPixmap&, const QString&)>& save) {
  CAccountList& accounts = window.Accounts();
  const int32_t original = accounts.m_nCurrentAccountId;
  // Accounts with id 0, or with a language outside 0..2, are left out.
  std::vector<int32_t> users[3];  // by language
  for (auto& account : accounts) {
    const AccountInfo& info = account->Info();
    if (info.m_nAccountId == 0 || info.m_nLanguage < 0 || info.m_nLanguage > 2) continue;
    users[info.m_nLanguage].push_back(info.m_nAccountId);
  }
  const std::u16string remarks[3][2] = {{u"after a long walk", u"birthday cake \"just one slice\""},
                                        {u"晚餐後散步", u"生日蛋糕"},
                                        {u"晚饭后散步", u"生日蛋糕"}};
  // Every user of a language gets the sample results, though only the first of each language is
  // shown.
  for (int language = 0; language < 3; ++language) {
    for (int32_t id : users[language])
      StoreResults(store, *accounts.FindAccount(id), SampleResults(remarks[language][0], remarks[language][1]));
  }

  CFunctionPage* page = window.FunctionPage();
  window.ShowPage(kPageReport, 0);
  auto* sheet = static_cast<CReportSheet*>(page->Sheet(kPageReport));
  const char* names[3] = {"30_report_en", "31_report_zh_tw", "32_report_zh_cn"};
  for (int language = 0; language < 3; ++language) {
    if (users[language].empty()) continue;
    ShowUser(window, sheet, users[language].front());
    save(Grab(&window), names[language]);
  }

  if (!users[0].empty()) {
    ShowUser(window, sheet, users[0].front());
    // A remark being typed over its cell.
    CColorListCtrl* table = sheet->Table();
    // Clicks the remark cell of row 1 to open its editor. The text is typed and grabbed before
    // Return commits it.
    const QRect cell = table->visualRect(table->model()->index(1, CReportSheet::kRemarkColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::keyClicks(table->Editor(), "before lunch");
    save(Grab(&window), "33_report_editing");
    QTest::keyClick(table->Editor(), Qt::Key_Return);

    sheet->CategoryList()->setCurrentIndex(kReportPanel);
    save(Grab(&window), "34_report_panels");

    // Switches back to the glucose category before the printed pages are built from the sheet.
    sheet->CategoryList()->setCurrentIndex(kReportGlucose);
    SavePages(sheet->PrintInput(accounts.FindAccount(users[0].front())->Info()), "35_report_printed_page", save);
  }
  // Both Chinese printouts: the Simplified Chinese user reads mmol/L under the value title.
  const char* printed[3] = {nullptr, "36_report_printed_zh_tw_page", "37_report_printed_zh_cn_page"};
  // English is skipped here because its pages were saved above, so printed[0] is never read.
  for (int language = 1; language < 3; ++language) {
    if (users[language].empty()) continue;
    ShowUser(window, sheet, users[language].front());
    SavePages(sheet->PrintInput(accounts.FindAccount(users[language].front())->Info()), printed[language], save);
  }
  // Puts back the account that was current before the shots.
  accounts.m_nCurrentAccountId = original;
  page->RefreshUserList(-1, -1);
}

}  // namespace tellumar
