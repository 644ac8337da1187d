// The diagram sheet's image export and printing, end to end: the files are written through the
// sheet, then read back by ImageMagick's identify and poppler's pdftotext, which we did not write.
#include <gtest/gtest.h>

#include <map>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "../diagram/ChartFixture.h"
#include "diagram/widgets/FigureSheet.h"
#include "diagram/widgets/ImageExport.h"
#include "diagram/widgets/SaveFigureDlg.h"
#include "text/StringIds.h"
#include "uikit/BmpButton.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

using test::At;
using test::Result;

// Runs a reader we did not write, in a fixed language; its standard output, or "" on failure.
QString RunReader(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // All three locale variables are forced to C so the readers' output does not depend on the
  // machine's language.
  for (const char* name : {"LANGUAGE", "LANG", "LC_ALL"}) environment.insert(QLatin1String(name), QStringLiteral("C"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // The wait is two minutes; a reader that will not start, times out or exits with an error yields
  // an empty string, which fails the callers' checks instead of hanging.
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// ImageMagick's name of the file's format (BMP3 for a version-3 bitmap) and its size.
void ExpectPage(const QString& file, const QString& format) {
  // identify prints the format, width and height separated by spaces; an empty reply splits into a
  // single item, so the size assertion stops the test there.
  const QStringList found = RunReader(QStringLiteral("identify"), {"-format", "%m %w %h", file}).split(' ');
  ASSERT_EQ(found.size(), 3) << file.toStdString();
  EXPECT_TRUE(found[0].startsWith(format)) << found[0].toStdString();
  // Every exported page is expected to be 794 by 1122 pixels.
  EXPECT_EQ(found[1] + 'x' + found[2], "794x1122");
}

TEST(ImageNamesTest, TypeChangeAndPageNamesSplitAtTheLastDot) {
  struct Case {
    const char* name;
    const char* extension;
    const char* renamed;
  };
  const Case renames[] = {
      {"Untitled.bmp", "png", "Untitled.png"}, {"report", "png", "report.png"},
      {"chart.jpeg", "bmp", "chart.bmp"},      {"/home/a.b/chart", "tif", "/home/a.b/chart.tif"},
      {"/home/me/.hidden", "png", "/home/me/.hidden.png"},
  };
  // Only a dot in the last path part counts: the dot in a.b is left alone, and .hidden, with
  // nothing before its dot, keeps its whole name and gets the extension appended.
  for (const Case& c : renames)
    EXPECT_EQ(ReplaceExtension(QString::fromUtf8(c.name), QLatin1String(c.extension)), QString::fromUtf8(c.renamed));

  // The page number goes before the extension as -1, -2; a single page keeps the chosen name as it
  // is.
  EXPECT_EQ(PageFileNames("chart.jpeg", 2), (QStringList{"chart-1.jpeg", "chart-2.jpeg"}));
  EXPECT_EQ(PageFileNames("/tmp/x.y/chart", 2), (QStringList{"/tmp/x.y/chart-1", "/tmp/x.y/chart-2"}));
  EXPECT_EQ(PageFileNames("x.bmp", 1), (QStringList{"x.bmp"}));

  // The type is found from the extension regardless of case; pdf is no image type, and a bare
  // "png" has no dot and so no extension.
  const ImageFileType* jpeg = ImageFileTypeForPath("Page.JPEG");
  ASSERT_NE(jpeg, nullptr);
  EXPECT_STREQ(jpeg->mime, "image/jpeg");
  EXPECT_EQ(ImageFileTypeForPath("page.pdf"), nullptr);
  EXPECT_EQ(ImageFileTypeForPath("png"), nullptr);
}

TEST(ImageNamesTest, SaveDialogPutsThePickedTypesExtensionOnTheName) {
  CSaveFigureDlg dlg(nullptr, "Export", QDir::tempPath(), "Untitled.bmp");
  auto* edit = dlg.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  const QStringList filters = dlg.nameFilters();
  // The dialog offers one filter per image type.
  ASSERT_EQ(filters.size(), static_cast<qsizetype>(ImageFileTypes().size()));
  // The PNG entry is found by its text in ImageFileFilters and then located in the dialog's own
  // list.
  const qsizetype png = filters.indexOf(ImageFileFilters().filter("PNG").constFirst());
  emit dlg.filterSelected(filters[png]);
  EXPECT_EQ(dlg.TypedName(), "Untitled.png");
  edit->setText("report");
  // The name typed by hand has no extension, so picking the first filter adds bmp.
  emit dlg.filterSelected(filters[0]);
  EXPECT_EQ(dlg.TypedName(), "report.bmp");
}

class ExportTest : public test::ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    Info().m_strPatientNo = u"P-7";
    Store({Result(At(2011, 3, 6, 7), 60), Result(At(2011, 3, 6, 9), 100), Result(At(2011, 3, 7, 7), 140),
           Result(At(2011, 3, 8, 7), 13.5f, kHemoglobin)});
    m_sheet = std::make_unique<CFigureSheet>(nullptr, *m_accounts, *m_store);
    m_sheet->resize(952, 520);
    m_sheet->show();
    m_sheet->Refresh();
    // The hook stands in for the warning dialog: it keeps every message and answers with m_answer.
    SetWarningHook([this](int, const QString& message) {
      m_warnings << message;
      return m_answer;
    });
  }
  void TearDown() override {
    // The hooks are cleared before the sheet goes, since the warning hook captures this fixture.
    SetWarningHook({});
    SetImageFileChooserHook({});
    SetPrintDialogHook({});
    m_sheet.reset();
    ChartStoreFixture::TearDown();
  }

  QString Path(const QString& name) const { return QString::fromStdString((m_root / name.toStdString()).string()); }

  void ExportTo(const QString& path, int type) {
    // The chooser hook replaces the file dialog: it checks the preset name and returns the path
    // and the type's index into ImageFileTypes.
    SetImageFileChooserHook([path, type](QWidget*, const QString&, const QString& preset, ImageFileChoice& choice) {
      EXPECT_EQ(preset, "Untitled.bmp");
      choice.path = path;
      choice.type = type;
      return true;
    });
    m_sheet->ExportImages();
  }

  void ChooseKind(int kind) {
    QTest::mouseClick(m_sheet->KindButton(kind), Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  QStringList Files() const {
    // Only files are listed, hidden ones included, so a folder such as taken.png never appears but
    // a stray dot-file would.
    return QDir(QString::fromStdString(m_root.string())).entryList(QDir::Files | QDir::Hidden);
  }

  std::unique_ptr<CFigureSheet> m_sheet;
  QStringList m_warnings;
  int m_answer = kWarnOk;  // how the person answers a warning
};

TEST_F(ExportTest, AllChartsOfGlucoseAreTwoPagesNamedAfterTheChosenFile) {
  ExportTo(Path("x.bmp"), 0);
  EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join(' ').toStdString();
  // All charts of glucose make two pages, so only x-1.bmp and x-2.bmp are written and no x.bmp.
  EXPECT_EQ(Files(), (QStringList{"x-1.bmp", "x-2.bmp"}));
  ExpectPage(Path("x-1.bmp"), "BMP");
  ExpectPage(Path("x-2.bmp"), "BMP");
}

// The dialog asked about x.png only; x-1.png and x-2.png of the person's own go only when they say so.
TEST_F(ExportTest, PagesUnderNamesTheDialogNeverShowedReplaceNothingUnasked) {
  const auto writeMine = [this](const QString& name) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
  };
  writeMine("x-2.bmp");
  m_answer = kWarnDecline;
  ExportTo(Path("x.bmp"), 0);
  ASSERT_EQ(m_warnings.size(), 1);
  EXPECT_EQ(m_warnings[0], Text(kStrReplaceExistingImage).arg("x-2.bmp"));
  // Declining the one warning writes no page at all, not even x-1.bmp.
  EXPECT_EQ(Files(), QStringList{"x-2.bmp"});
  QFile kept(Path("x-2.bmp"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "mine");

  m_warnings.clear();
  m_answer = kWarnConfirm;
  // After confirming, both pages are written and x-2.bmp is replaced by a real bitmap.
  ExportTo(Path("x.bmp"), 0);
  EXPECT_EQ(m_warnings.size(), 1);
  EXPECT_EQ(Files(), (QStringList{"x-1.bmp", "x-2.bmp"}));
  ExpectPage(Path("x-2.bmp"), "BMP");
}

TEST_F(ExportTest, EveryOfferedTypeWritesAPageAnyViewerOpens) {
  // The slot pie is a single page, so each export writes exactly the chosen file.
  ChooseKind(kChartSlotPie);
  const std::vector<ImageFileType>& types = ImageFileTypes();
  QStringList offered;
  for (const ImageFileType& type : types) offered << type.description;
  // GIF joins when its writer is built in.
  offered.removeAll("GIF");
  // The order shown here puts PNG last, which the next tests rely on.
  EXPECT_EQ(offered, (QStringList{"BMP", "JPEG", "TIF", "PNG"}));
  // How ImageMagick names each format.
  const std::map<QString, QString> identified = {
      {"BMP", "BMP"}, {"JPEG", "JPEG"}, {"GIF", "GIF"}, {"TIF", "TIFF"}, {"PNG", "PNG"}};
  for (size_t i = 0; i < types.size(); ++i) {
    SCOPED_TRACE(types[i].description);
    const QString path = Path(QStringLiteral("pie.%1").arg(QLatin1String(types[i].extension)));
    ExportTo(path, static_cast<int>(i));
    ExpectPage(path, identified.at(types[i].description));
  }
  EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join(' ').toStdString();
}

TEST_F(ExportTest, NameWithoutExtensionGetsThePickedTypes) {
  ChooseKind(kChartWeekday);
  // PNG is the last offered type, so its index is the count minus one.
  ExportTo(Path("report"), static_cast<int>(ImageFileTypes().size()) - 1);  // PNG
  EXPECT_EQ(Files(), QStringList{"report.png"});
  ExpectPage(Path("report.png"), "PNG");
}

TEST_F(ExportTest, FailedSaveIsReportedAndLeavesNothingBehind) {
  ChooseKind(kChartPerDate);
  // A folder already has the chosen name: the image cannot take its place.
  ASSERT_TRUE(QDir().mkpath(Path("taken.png")));
  ExportTo(Path("taken.png"), static_cast<int>(ImageFileTypes().size()) - 1);
  ASSERT_EQ(m_warnings.size(), 1);
  EXPECT_TRUE(m_warnings[0].startsWith(Text(kStrImageNotSaved))) << m_warnings[0].toStdString();
  EXPECT_TRUE(m_warnings[0].contains("taken.png"));
  // The failed save leaves no file behind, and the folder is not listed by Files.
  EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();

  m_warnings.clear();
  // A folder that does not exist also fails, and the warning names the path.
  ExportTo(Path("missing/chart.png"), 0);
  ASSERT_EQ(m_warnings.size(), 1);
  EXPECT_TRUE(m_warnings[0].contains("missing/chart.png"));
}

TEST_F(ExportTest, PrintingToPdfGivesTheSamePages) {
  struct Case {
    const char* name;
    int category;  // index in the category list
    int pages;
    const char* chartTitle;
  };
  // Category index 0 is glucose, which prints all charts on two pages; index 5 is hemoglobin,
  // printed as the per-date chart alone.
  const Case cases[] = {
      {"all charts of glucose", 0, 2, "Glucose Test Result per Date"},
      {"hemoglobin", 5, 1, "Hemoglobin Test Result per Date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sheet->CategoryList()->setCurrentIndex(c.category);
    const QString pdf = Path(QStringLiteral("%1.pdf").arg(c.category));
    int offered = 0;
    // The hook stands in for the print dialog: it records the page count offered and sends the
    // output to a PDF file.
    SetPrintDialogHook([&](QWidget*, QPrinter& printer, int pageCount) {
      offered = pageCount;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    });
    m_sheet->PrintCharts();
    EXPECT_EQ(offered, c.pages);
    EXPECT_TRUE(m_warnings.isEmpty());
    const QString text = RunReader(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("Sorvandix R-Ezazev Udazov Report")) << text.toStdString();
    EXPECT_TRUE(text.contains("User's name : Ann"));
    EXPECT_TRUE(text.contains("Patient's number : P-7"));
    EXPECT_TRUE(text.contains(c.chartTitle));
    // pdftotext ends each page with a form feed, so their number is the page count.
    EXPECT_EQ(text.count('\f'), c.pages);
    if (c.pages == 2) {
      EXPECT_TRUE(text.contains("Percentage of Glucose Test in Pre-set Testing Range"));
      // The second page carries the page number 2 between dashes.
      EXPECT_TRUE(text.contains(QRegularExpression("-\\s+2\\s+-")));
    }
  }
}

TEST_F(ExportTest, PrinterThatCannotStartIsReported) {
  // A PDF in a folder that does not exist cannot be started, which the sheet must report with one
  // warning.
  SetPrintDialogHook([&](QWidget*, QPrinter& printer, int) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path("missing/out.pdf"));
    return true;
  });
  m_sheet->PrintCharts();
  ASSERT_EQ(m_warnings.size(), 1);
  EXPECT_EQ(m_warnings[0], Text(kStrDiagramNotPrinted));
}

}  // namespace
}  // namespace tellumar
