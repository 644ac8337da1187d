// Writes every skin picture and a mock-up of each screen as PNG files, to look at by eye.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>

#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/ColorListCtrl.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"
#include "uikit/WarningDlg.h"

using namespace tellumar;

namespace {

// Fills the band, then centres bold white Verdana text in it. With Qt::transparent, the default
// source-over painting leaves the pixels beneath unchanged.
void Label(QPainter& p, const QRect& r, const QColor& bg, const QString& text, int px) {
  p.fillRect(r, bg);
  StringFormat f;
  f.horizontal = TextAlign::Center;
  f.vertical = TextAlign::Center;
  DrawString(p, text, VerdanaFont(px, true), r, f, Qt::white);
}

// A 1024x746 canvas, cleared to black so any area the background leaves uncovered shows up. The
// buttons use different state suffixes, so several states appear in one picture.
QImage MainPage() {
  QImage img(1024, 746, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  SetHighQuality(p);
  p.drawPixmap(0, 0, SkinImage("main_bg"));
  p.drawPixmap(951, 17, SkinImage("close_0"));
  p.drawPixmap(900, 17, SkinImage("minimize_2"));
  p.drawPixmap(175, 141, SkinImage("func_report_0"));
  p.drawPixmap(175, 398, SkinImage("func_diagram_2"));
  p.drawPixmap(562, 142, SkinImage("func_download_1"));
  p.drawPixmap(563, 398, SkinImage("func_settings_0"));
  Label(p, QRect(QPoint(169, 344), QPoint(434, 374)), kBlue, "Data Management", 17);
  Label(p, QRect(QPoint(180, 602), QPoint(429, 629)), kMidBlue, "Diagram Overview", 17);
  Label(p, QRect(QPoint(554, 344), QPoint(824, 374)), kBlue, "Download Data", 17);
  Label(p, QRect(QPoint(565, 602), QPoint(816, 629)), kMidBlue, "Tool", 17);
  p.setPen(Qt::white);
  p.setFont(VerdanaFont(14, false));
  // drawText at a point places the baseline, so adding the 14 px font size puts the text's top
  // near y = 710.
  p.drawText(805, 710 + 14, "V1.2.5.0 (Dec 31 2014)");
  return img;
}

// Offsets such as 37 + 470 are relative to the sheet background's top-left corner at (37, 153).
QImage FunctionPage() {
  QImage img(1024, 746, QImage::Format_ARGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  SetHighQuality(p);
  p.drawPixmap(0, 0, SkinImage("function_bg"));
  p.drawPixmap(951, 17, SkinImage("close_0"));
  p.drawPixmap(900, 17, SkinImage("minimize_0"));
  p.drawPixmap(55, 33, SkinImage("tab_download_1"));
  p.drawPixmap(233, 70, SkinImage("tab_report_0"));
  p.drawPixmap(308, 70, SkinImage("tab_diagram_2"));
  p.drawPixmap(378, 70, SkinImage("tab_settings_0"));
  p.fillRect(QRect(QPoint(510, 96), QPoint(634, 117)), Qt::white);
  p.drawPixmap(37, 153, SkinImage("sheet_bg"));
  p.drawPixmap(37 + 470, 153 + 30, SkinImage("start_0"));
  p.drawPixmap(37 + 30, 153 + 230, SkinImage("meter_glucose"));
  p.drawPixmap(37 + 230, 153 + 230, SkinImage("meter_orlanth"));
  p.drawPixmap(937, 677, SkinImage("return_0"));
  p.fillRect(QRect(QPoint(870, 700), QPoint(934, 719)), kSoftBlue);
  p.setPen(Qt::white);
  p.setFont(VerdanaFont(16, true));
  p.drawText(QRect(QPoint(870, 700), QPoint(934, 719)), Qt::AlignRight | Qt::AlignVCenter, "Return");
  return img;
}

QImage Login() {
  QImage img(433, 191, QImage::Format_ARGB32);
  QPainter p(&img);
  SetHighQuality(p);
  p.drawPixmap(0, 0, SkinImage("login_bg"));
  p.drawPixmap(397, 10, SkinImage("close_0"));
  p.setPen(Qt::white);
  p.setFont(VerdanaFont(16, true));
  p.drawText(QRect(QPoint(60, 52), QPoint(170, 70)), "User's name");
  p.drawText(QRect(QPoint(60, 102), QPoint(190, 120)), "Patient's number");
  p.fillRect(QRect(QPoint(210, 49), QPoint(398, 70)), Qt::white);
  p.fillRect(QRect(QPoint(210, 99), QPoint(398, 120)), QColor(220, 220, 220));
  p.drawPixmap(192, 155, SkinImage("caption_0"));
  p.drawPixmap(312, 155, SkinImage("caption_2"));
  // Places the caption over the left button's picture only, drawn 2 px lower than the picture.
  Label(p, QRect(192, 157, 100, 28), Qt::transparent, "Login", 12);
  return img;
}

}  // namespace

// Defaults to the offscreen platform, so no display is needed. argv[1], if given, names the output
// directory, which is otherwise "skin-preview" and is created if absent.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallFonts();
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("skin-preview"));
  QDir().mkpath(out.path());
  // Saves every source picture under its own name.
  for (const QString& name : SkinSourceNames()) SkinImage(name).save(out.filePath(name + ".png"));
  // States 1 to 3 are requested by name for four bases, so the pictures for those states are saved
  // next to the sources.
  for (const char* base : {"close", "func_report", "warn_no", "caption"})
    for (int s = 1; s <= 3; ++s)
      SkinImage(QStringLiteral("%1_%2").arg(base).arg(s)).save(out.filePath(QStringLiteral("%1_%2.png").arg(base).arg(s)));
  // A contact sheet of the small pictures, doubled, on the sheet colour and on deep blue.
  {
    // The top half uses the sheet colour and the bottom half deep blue. With the 2x scale, drawing
    // coordinates span 700x550, so y + 275 repeats each picture in the blue half. Wide, meter and
    // func pictures are skipped. A picture that would pass x = 695 starts a new row below the
    // tallest one so far, with a 6 px gap.
    QImage sheet(1400, 1100, QImage::Format_ARGB32);
    sheet.fill(kLightPage);
    QPainter p(&sheet);
    p.fillRect(0, 550, 1400, 550, kDeepBlue);
    p.scale(2, 2);
    int x = 5, y = 5, rowH = 0;
    for (const QString& name : SkinSourceNames()) {
      const QPixmap pm = SkinImage(name);
      if (pm.width() > 200 || name.startsWith("meter") || name.startsWith("func")) continue;
      if (x + pm.width() > 695) { x = 5; y += rowH + 6; rowH = 0; }
      p.drawPixmap(x, y, pm);
      p.drawPixmap(x, y + 275, pm);
      x += pm.width() + 6;
      rowH = qMax(rowH, pm.height());
    }
    p.end();
    sheet.save(out.filePath("screen_pictures.png"));
  }
  MainPage().save(out.filePath("screen_main.png"));
  FunctionPage().save(out.filePath("screen_function.png"));
  Login().save(out.filePath("screen_login.png"));

  // One short and one long message, so the dialog's layout of each can be compared.
  CWarningDlg warn(nullptr, 4);
  warn.SetMessage("Setting is not saved. Exit anyway?");
  warn.grab().save(out.filePath("screen_warning.png"));
  CWarningDlg warnLong(nullptr, 0);
  warnLong.SetMessage(QString("A very long message that keeps going ").repeated(6));
  warnLong.grab().save(out.filePath("screen_warning_long.png"));

  // setAutoFillBackground makes the palette's page colour show in the grab behind the buttons,
  // check boxes and list.
  QWidget panel;
  panel.resize(520, 260);
  panel.setAutoFillBackground(true);
  QPalette pal = panel.palette();
  pal.setColor(QPalette::Window, kLightPage);
  panel.setPalette(pal);
  auto* save = new CBmpButton(&panel, 1, QPoint(10, 10));
  save->LoadBitmaps("save");
  save->SetCaption("Save");
  auto* del = new CBmpButton(&panel, 2, QPoint(120, 10));
  del->LoadBitmaps("delete");
  del->SetCaption("Delete");
  del->SetEnabledLook(false);
  auto* male = new CBmpCheckBox(&panel, 3, "Male", QRect(240, 10, 120, 30));
  male->m_bChecked = true;
  new CBmpCheckBox(&panel, 4, "Female", QRect(370, 10, 130, 30));
  auto* list = new CColorListCtrl(&panel);
  list->setGeometry(10, 50, 500, 200);
  list->InsertColumn(0, "Date", 110, Qt::AlignLeft);
  list->InsertColumn(1, "Time", 70, Qt::AlignCenter);
  list->InsertColumn(2, "Value", 80, Qt::AlignRight);
  list->InsertColumn(3, "Remark", 200, Qt::AlignLeft);
  for (int i = 0; i < 8; ++i) {
    list->InsertItem(i, QStringLiteral("2014/12/%1").arg(10 + i));
    list->SetItemText(i, 1, "08:30");
    list->SetItemText(i, 2, QString::number(95 + i * 7));
    list->SetItemText(i, 3, i == 2 ? "after a walk" : "");
  }
  // Shown before grabbing, so the children are laid out and painted as on screen.
  panel.show();
  panel.grab().save(out.filePath("screen_controls.png"));
  return 0;
}
