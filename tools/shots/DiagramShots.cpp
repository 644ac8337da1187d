// The diagram sheet's screens for tellumar-shots: all three charts page by page for an English,
// a Traditional Chinese and a Simplified Chinese (mmol/L) user, the per-date chart with the mouse
// over a point, a category other than glucose, a range without results, and the two pages an
// export writes.

#include "DiagramShots.h"

#include <QComboBox>
#include <QDateEdit>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/widgets/FunctionPage.h"
#include "app/widgets/MainWnd.h"
#include "diagram/widgets/ChartPages.h"
#include "diagram/widgets/FigureSheet.h"
#include "diagram/widgets/ScrollFigure.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Sheet.h"

namespace tellumar {
namespace {

QPixmap Grab(QWidget* window) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return window->grab();
}

// A year of everyday results up to today: three to five a day at meal times, values drifting
// around a level with the odd "Low" and "High", all from a fixed seed.
void AddYearOfResults(CStore& store, CAccount& account, uint32_t seed) {
  uint32_t state = seed;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
  };
  const CDateTime today = CDateTime::Now().DatePart();
  static constexpr int kHours[5] = {7, 9, 12, 19, 23};
  std::unique_ptr<CTestDataList> list;
  int listYear = 0;
  AccountInfo& info = account.Info();
  auto flush = [&] {
    if (!list) return;
    info.m_nFirstYear = info.m_nFirstYear == -1 ? listYear : std::min(info.m_nFirstYear, listYear);
    info.m_nLastYear = std::max(info.m_nLastYear, listYear);
    store.SaveYear(&account, listYear, std::move(list));
  };
  for (int back = 365; back >= 0; --back) {
    const CDateTime day(today.m_dt - back);
    if (!list || day.GetYear() != listYear) {
      flush();
      listYear = day.GetYear();
      store.LoadYear(&account, listYear, list);
    }
    const int results = 3 + next(3);
    for (int i = 0; i < results; ++i) {
      TestValue value;
      value.m_nCategory = back % 20 == 0 && i == 0 ? kHemoglobin : kGlucose;
      value.m_dtTest = CDateTime::FromParts(day.GetYear(), day.GetMonth(), day.GetDay(), kHours[i], next(60));
      const int level = 110 + (back % 90) - 30 + (i == 1 || i == 3 ? 40 : 0);
      value.m_fValue = value.m_nCategory == kHemoglobin ? 12.0f + next(40) / 10.0f : static_cast<float>(level + next(70) - 35);
      if (next(150) == 0) value.m_fValue = kValueLow;
      if (next(150) == 0) value.m_fValue = kValueHigh;
      list->InsertSorted(std::make_unique<CTestData>(value));
    }
  }
  flush();
  info.m_dtLastUpdate = CDateTime::Now();
}

void HoverOver(CScrollFigure* canvas, int pointIndex) {
  const auto& points = canvas->PlottedPoints();
  if (points.empty()) return;
  const PlotPoint& point = points[std::min<size_t>(pointIndex, points.size() - 1)];
  const QPointF at(point.x, 200);
  QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &move);
}

}  // namespace

void SaveDiagramShots(CMainWnd& window, CStore& store, const std::function<void(const QPixmap&, const QString&)>& save) {
  CAccountList& accounts = window.Accounts();
  uint32_t seed = 2014;
  for (auto& account : accounts) {
    if (account->Info().m_nAccountId != 0) AddYearOfResults(store, *account, seed++);
  }
  CFunctionPage* page = window.FunctionPage();
  auto* sheet = static_cast<CFigureSheet*>(page->Sheet(kPageDiagram));
  CScrollFigure* canvas = sheet->Canvas();
  const char* const languages[] = {"en", "zh_tw", "zh_cn"};

  int shot = 40;
  for (const auto& account : accounts) {
    const AccountInfo& info = account->Info();
    if (info.m_nAccountId == 0) continue;
    accounts.m_nCurrentAccountId = info.m_nAccountId;
    page->RefreshUserList(-1, -1);
    window.ShowPage(kPageDiagram, 0);
    sheet->Refresh();
    const QString language = QLatin1String(languages[std::clamp(info.m_nLanguage, 0, 2)]);
    static const char* const pages[] = {"perdate", "pies", "weekday"};
    for (int p = 0; p < canvas->PageCount(); ++p) {
      while (canvas->Page() < p) canvas->ScrollBy(1);
      if (p == 0) {
        Grab(&window);
        HoverOver(canvas, 200);
      }
      save(Grab(&window), QStringLiteral("%1_diagram_%2_%3").arg(shot++).arg(QLatin1String(pages[p]), language));
    }
    canvas->ScrollBy(-2);
  }

  // Hemoglobin: the per-date chart only, in the last user's language.
  sheet->CategoryList()->setCurrentIndex(5);
  save(Grab(&window), QStringLiteral("%1_diagram_hemoglobin").arg(shot++));
  sheet->CategoryList()->setCurrentIndex(0);
  sheet->KindButton(kChartAll)->SetCheck(true);
  emit sheet->KindButton(kChartAll)->command(CFigureSheet::IDC_ALL);

  // A range without results: a date range in the distant past.
  sheet->ModeBox(true)->m_bChecked = true;
  emit sheet->ModeBox(true)->command(CFigureSheet::IDC_DATE_MODE);
  sheet->DatePicker(false)->setDate(QDate(2001, 1, 1));
  sheet->DatePicker(true)->setDate(QDate(2001, 1, 31));
  save(Grab(&window), QStringLiteral("%1_diagram_no_results").arg(shot++));
  sheet->ModeBox(false)->m_bChecked = true;
  emit sheet->ModeBox(false)->command(CFigureSheet::IDC_RANGE_MODE);

  // The exported pages of the first user's charts.
  for (const auto& account : accounts) {
    if (account->Info().m_nAccountId == 0) continue;
    accounts.m_nCurrentAccountId = account->Info().m_nAccountId;
    sheet->Refresh();
    const ChartData data{&sheet->Applied(), &sheet->Records(), &account->Info()};
    const std::vector<QImage> images = RenderExportPages(data, QDateTime::currentDateTime());
    for (size_t i = 0; i < images.size(); ++i)
      save(QPixmap::fromImage(images[i]), QStringLiteral("%1_diagram_export_page%2").arg(shot++).arg(i + 1));
    // The printed pages as they are laid out before scaling to the paper.
    for (int p = 1; p <= ChartPageCountOnPaper(sheet->Applied()); ++p) {
      QImage paper(kPrintPageSize, QImage::Format_ARGB32);
      paper.fill(Qt::white);
      QPainter painter(&paper);
      painter.setRenderHint(QPainter::Antialiasing);
      PaintPrintPage(painter, data, p, QDateTime::currentDateTime());
      painter.end();
      save(QPixmap::fromImage(paper), QStringLiteral("%1_diagram_print_page%2").arg(shot++).arg(p));
    }
    break;
  }
}

}  // namespace tellumar
