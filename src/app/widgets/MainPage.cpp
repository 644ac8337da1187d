/*
 * The home page builds its buttons and labels from the two tables below and names each child after
 * its id, so Button and Label find it again with findChild. Clicks come in through OnCommand and
 * leave as signals (showPage with a page number, close, minimize) for the owner to act on. Texts
 * are looked up as string id plus the logged-in account's language offset and re-applied on show
 * and on focus, so they follow a change of user.
 */
#include "app/widgets/MainPage.h"

#include <QLabel>
#include <QPainter>

#include "app/widgets/PageDrag.h"
#include "uikit/Sheet.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "uikit/Warn.h"
#include "uikit/BmpButton.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

struct ButtonPlace {
  int id;
  QPoint pos;
  const char* skin;
  int tip;
};

// EnableFunctions walks IDC_REPORT to IDC_SETTINGS as a range, so those four ids must stay
// consecutive.
constexpr ButtonPlace kButtons[] = {
    {CMainPage::IDC_CLOSE, {951, 17}, "close", kStrClose},
    {CMainPage::IDC_MINIMIZE, {900, 17}, "minimize", kStrMinimize},
    {CMainPage::IDC_REPORT, {175, 141}, "func_report", kStrDisplayTestDataReport},
    {CMainPage::IDC_DIAGRAM, {175, 398}, "func_diagram", kStrDisplayTestDataDiagram},
    {CMainPage::IDC_DOWNLOAD, {562, 142}, "func_download", kStrDownloadDataFromSorvandix},
    {CMainPage::IDC_SETTINGS, {563, 398}, "func_settings", kStrProgramSetting},
};

struct LabelPlace {
  int id;
  QRect rect;
  QColor background;
  int text;
};

const LabelPlace kLabels[] = {
    {CMainPage::IDC_REPORT_LABEL, QRect(QPoint(169, 344), QPoint(434, 374)), kBlue, kStrDataManagement},
    {CMainPage::IDC_DIAGRAM_LABEL, QRect(QPoint(180, 602), QPoint(429, 629)), kMidBlue, kStrDiagramOverview},
    {CMainPage::IDC_DOWNLOAD_LABEL, QRect(QPoint(554, 344), QPoint(824, 374)), kBlue, kStrDownloadData},
    {CMainPage::IDC_TOOL_LABEL, QRect(QPoint(565, 602), QPoint(816, 629)), kMidBlue, kStrTool},
};

constexpr QPoint kVersionPos(805, 710);

}  // namespace

CMainPage::CMainPage(QWidget* parent, const CAccountList& accounts)
    : QWidget(parent), m_accounts(accounts), m_bmpBackground(SkinImage("main_bg")) {
  // The page must be able to take focus for focusInEvent to fire and re-apply its texts.
  setFocusPolicy(Qt::StrongFocus);
  m_strVersion = QString::asprintf("V%s (%s)", TELLUMAR_VERSION, TELLUMAR_BUILD_DATE);

  for (const ButtonPlace& place : kButtons) {
    auto* button = new CBmpButton(this, place.id, place.pos);
    // Named by the id in decimal, e.g. "4098" for IDC_REPORT; Button searches by that name,
    // filtered by type.
    button->setObjectName(QString::number(place.id));
    button->LoadBitmaps(place.skin);
    connect(button, &CBmpButton::command, this, &CMainPage::OnCommand);
  }
  // Until somebody has logged in, the function buttons look greyed.
  for (int id = IDC_REPORT; id <= IDC_SETTINGS; ++id) Button(id)->SetEnabledLook(false);

  for (const LabelPlace& place : kLabels) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::number(place.id));
    label->setGeometry(place.rect);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(VerdanaFont(17, true));
    SetLabelColours(label, place.background, kWhite);
  }
  // Must follow both loops: SetTexts finds every label and button by name and uses the result
  // without a null check.
  SetTexts();
  new CPageDrag(this);
}

// Returns nullptr when no CBmpButton child has that name, e.g. for a label id.
CBmpButton* CMainPage::Button(int id) const { return findChild<CBmpButton*>(QString::number(id)); }
QLabel* CMainPage::Label(int id) const { return findChild<QLabel*>(QString::number(id)); }

void CMainPage::EnableFunctions(bool enable) {
  for (int id = IDC_REPORT; id <= IDC_SETTINGS; ++id) Button(id)->SetEnabledLook(enable);
}

void CMainPage::SetTexts() {
  // With an offset of 0 the table's own string ids are used; another language shifts every id by
  // the same offset.
  const int offset = m_accounts.GetLanguageOffset();
  for (const LabelPlace& place : kLabels) Label(place.id)->setText(Text(place.text + offset));
  for (const ButtonPlace& place : kButtons) Button(place.id)->setToolTip(Text(place.tip + offset));
}

void CMainPage::OnCommand(int id) {
  switch (id) {
    case IDC_CLOSE: emit closeRequested(); break;
    case IDC_MINIMIZE: emit minimizeRequested(); break;
    case IDC_REPORT: emit showPage(kPageReport); break;
    case IDC_DIAGRAM: emit showPage(kPageDiagram); break;
    case IDC_DOWNLOAD: emit showPage(kPageDownload); break;
    case IDC_SETTINGS: emit showPage(kPageSettings); break;
    default: break;
  }
}

void CMainPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  DrawBackground(painter, m_bmpBackground, rect(), kBlue);
  painter.setPen(kWhite);
  painter.setFont(VerdanaFont(14, false));
  // The box runs from kVersionPos to the page's bottom-right corner; on a 1024 by 746 page it is
  // 219 by 36.
  painter.drawText(QRect(kVersionPos, QSize(width() - kVersionPos.x(), height() - kVersionPos.y())),
                   Qt::AlignLeft | Qt::AlignTop, m_strVersion);
}

// A change of user or of the user's language shows as soon as the page is back in front.
void CMainPage::focusInEvent(QFocusEvent* event) {
  SetTexts();
  QWidget::focusInEvent(event);
}

void CMainPage::showEvent(QShowEvent* event) {
  SetTexts();
  QWidget::showEvent(event);
}

}  // namespace tellumar
