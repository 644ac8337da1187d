#include "app/widgets/FunctionPage.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include "app/widgets/SheetFactory.h"
#include "app/widgets/PageDrag.h"
#include "settings/AccountEditing.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "uikit/Warn.h"
#include "uikit/BmpButton.h"
#include "uikit/Sheet.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

// Per sheet, in page order (report, diagram, download, settings).
struct TabPlace {
  int tabId;
  int sheetId;
  const char* skin;
  int tip;
};
constexpr TabPlace kTabs[4] = {
    {CFunctionPage::IDC_REPORT_TAB, CFunctionPage::IDC_REPORT_SHEET, "tab_report", kStrDataManagement},
    {CFunctionPage::IDC_DIAGRAM_TAB, CFunctionPage::IDC_DIAGRAM_SHEET, "tab_diagram", kStrDiagramOverview},
    {CFunctionPage::IDC_DOWNLOAD_TAB, CFunctionPage::IDC_DOWNLOAD_SHEET, "tab_download", kStrDownloadData},
    {CFunctionPage::IDC_SETTING_TAB, CFunctionPage::IDC_SETTING_SHEET, "tab_settings", kStrTool},
};
// Where the unselected tabs stand, left to right.
constexpr int kOtherTabX[3] = {233, 308, 378};
constexpr int kOtherTabY = 70;

constexpr int PageIndex(int page) { return page - kPageReport; }
constexpr bool IsSheetPage(int page) { return page >= kPageReport && page <= kPageSettings; }

// Item data of the user list's create-new entry; user entries carry none.
constexpr int kCreateNewMark = -1;

}  // namespace

CFunctionPage::CFunctionPage(QWidget* parent, CAccountList& accounts, CStore& store)
    : QWidget(parent), m_accounts(accounts), m_store(store) {
  // The page's own texts keep the language of the start for the whole run.
  m_nPageLanguage = m_accounts.GetLanguageOffset();
  m_strCreateNew = Text(kStrCreateNew + m_nPageLanguage);

  const QPoint creationPos[4] = {kSelectedTabPos, {kOtherTabX[0], kOtherTabY}, {kOtherTabX[1], kOtherTabY},
                                 {kOtherTabX[2], kOtherTabY}};
  for (int i = 0; i < 4; ++i) {
    auto* tab = new CBmpButton(this, kTabs[i].tabId, creationPos[i], true);
    tab->setObjectName(QString::number(kTabs[i].tabId));
    tab->LoadBitmaps(kTabs[i].skin);
    connect(tab, &CBmpButton::command, this, &CFunctionPage::OnCommand);
    m_pTabs[i] = tab;
  }
  const struct {
    int id;
    QPoint pos;
    const char* skin;
  } buttons[] = {{IDC_CLOSE, {951, 17}, "close"}, {IDC_MINIMIZE, {900, 17}, "minimize"}, {IDC_RETURN, {937, 677}, "return"}};
  for (const auto& b : buttons) {
    auto* button = new CBmpButton(this, b.id, b.pos);
    button->setObjectName(QString::number(b.id));
    button->LoadBitmaps(b.skin);
    connect(button, &CBmpButton::command, this, &CFunctionPage::OnCommand);
  }

  m_pReturnLabel = new QLabel(this);
  m_pReturnLabel->setGeometry(QRect(QPoint(870, 700), QPoint(934, 719)));
  m_pReturnLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_pReturnLabel->setFont(VerdanaFont(16, true));
  SetLabelColours(m_pReturnLabel, kSoftBlue, kWhite);

  m_pUserList = new QComboBox(this);
  m_pUserList->setObjectName(QString::number(IDC_USER_LIST));
  m_pUserList->setGeometry(QRect(QPoint(510, 96), QPoint(634, 117)));
  m_pUserList->setFont(VerdanaFont(14, false));
  for (const auto& account : m_accounts) {
    const AccountInfo& info = account->Info();
    if (info.m_nAccountId != 0) m_pUserList->addItem(QString::fromStdU16String(info.m_strName));
  }
  // Marked, so that it is still told apart once users are appended after it, and a user who is
  // really called "Create new" stays that user.
  m_pUserList->addItem(m_strCreateNew, kCreateNewMark);
  new CPageDrag(this);
  connect(m_pUserList, &QComboBox::activated, this, &CFunctionPage::OnUserSelected);

  SetTexts();
}

// The sheets are built when first opened: the window comes up without the settings sheet's many
// lists, the download sheet's table or their pictures.
CSheet* CFunctionPage::Sheet(int page) {
  if (!IsSheetPage(page)) return nullptr;
  const int i = PageIndex(page);
  if (!m_pSheets[i]) {
    CSheet* sheet = CreateSheet(page, this, m_accounts, m_store);
    sheet->setObjectName(QString::number(kTabs[i].sheetId));
    sheet->setGeometry(kSheetRect);
    // Synchronous: the settings sheet drops an old name before it changes the account.
    connect(sheet, &CSheet::refreshUserList, this, &CFunctionPage::RefreshUserList, Qt::DirectConnection);
    m_pSheets[i] = sheet;
  }
  return m_pSheets[i];
}
CBmpButton* CFunctionPage::Tab(int page) const { return IsSheetPage(page) ? m_pTabs[PageIndex(page)] : nullptr; }
CBmpButton* CFunctionPage::Button(int id) const { return findChild<CBmpButton*>(QString::number(id)); }

int CFunctionPage::CreateNewIndex() const { return m_pUserList->findData(kCreateNewMark); }

void CFunctionPage::SetTexts() {
  m_pReturnLabel->setText(Text(kStrReturn + m_nPageLanguage));
  for (int i = 0; i < 4; ++i) m_pTabs[i]->setToolTip(Text(kTabs[i].tip + m_nPageLanguage));
  Button(IDC_CLOSE)->setToolTip(Text(kStrClose + m_nPageLanguage));
  Button(IDC_MINIMIZE)->setToolTip(Text(kStrMinimize + m_nPageLanguage));
  Button(IDC_RETURN)->setToolTip(Text(kStrReturnToMainPage + m_nPageLanguage));
}

void CFunctionPage::OnCommand(int id) {
  switch (id) {
    case IDC_REPORT_TAB: OnTab(kPageReport); break;
    case IDC_DIAGRAM_TAB: OnTab(kPageDiagram); break;
    case IDC_DOWNLOAD_TAB: OnTab(kPageDownload); break;
    case IDC_SETTING_TAB: OnTab(kPageSettings); break;
    case IDC_RETURN:
      if (!LoginRequired() || !CanLeave()) return;
      emit returnHome();
      break;
    case IDC_CLOSE:
      // The main window asks the sheet whether it may be left, however it is being closed.
      emit closeRequested();
      break;
    case IDC_MINIMIZE: emit minimizeRequested(); break;
    default: break;
  }
}

void CFunctionPage::OnTab(int page) {
  // The click checked the tab already; it stays unchecked unless the switch goes through.
  Tab(page)->SetCheck(false);
  // A new user's form is on the settings sheet, so that one is open to nobody.
  if (page != kPageSettings && !LoginRequired()) return;
  if (!CanLeaveFor(page)) return;
  ShowPage(page);
}

bool CFunctionPage::LoginRequired() {
  if (m_accounts.m_nCurrentAccountId != -1) return true;
  ShowWarning(this, kWarnModeOk, Text(kStrSelectValidAccount + m_nPageLanguage));
  return false;
}

bool CFunctionPage::CanLeave() {
  if (m_nCurrentPage == kPageDownload || m_nCurrentPage == kPageSettings) return Sheet(m_nCurrentPage)->CanLeave();
  return true;
}

// Opening the download sheet only needs the settings sheet's consent, and the other way round.
bool CFunctionPage::CanLeaveFor(int page) {
  if (page == kPageDownload) return m_nCurrentPage != kPageSettings || Sheet(kPageSettings)->CanLeave();
  if (page == kPageSettings) return m_nCurrentPage != kPageDownload || Sheet(kPageDownload)->CanLeave();
  return CanLeave();
}

void CFunctionPage::ShowPage(int page) {
  RefreshUserList(-1, -1);
  if (page == m_nCurrentPage) return;
  if (!IsSheetPage(page)) {
    m_nCurrentPage = page;
    return;
  }
  if (IsSheetPage(m_nCurrentPage)) Sheet(m_nCurrentPage)->hide();
  PlaceTabs(page);
  m_nCurrentPage = page;
  CSheet* sheet = Sheet(page);
  sheet->show();
  sheet->setFocus();
  // Every sheet re-reads the current account when it comes to the front.
  sheet->Refresh();
}

void CFunctionPage::PlaceTabs(int selected) {
  int slot = 0;
  for (int page = kPageReport; page <= kPageSettings; ++page) {
    CBmpButton* tab = Tab(page);
    if (page == selected) {
      tab->move(kSelectedTabPos);
      tab->SetCheck(true);
      tab->raise();
    } else {
      tab->SetCheck(false);
      tab->move(kOtherTabX[slot++], kOtherTabY);
    }
  }
}

void CFunctionPage::OnUserSelected(int index) {
  if (index == m_nShownUserIndex) return;  // the same entry again changes nothing
  if (!CanLeave()) {
    RefreshUserList(-1, -1);
    return;
  }
  if (index != CreateNewIndex()) {
    m_accounts.m_nCurrentAccountId = m_accounts.FindAccountIdByName(m_pUserList->itemText(index).toStdU16String());
  } else {
    m_accounts.m_nCurrentAccountId = -1;
    ShowPage(kPageSettings);
  }
  if (CSheet* sheet = Sheet(m_nCurrentPage)) sheet->Refresh();
  RefreshUserList(-1, -1);
}

void CFunctionPage::RefreshUserList(int addId, int removeId) {
  if (removeId != -1) {
    if (const CAccount* account = m_accounts.FindAccount(removeId)) {
      const std::u16string& name = account->Info().m_strName;
      for (int i = 0; i < m_pUserList->count(); ++i) {
        if (i != CreateNewIndex() && NamesEqualNoCase(m_pUserList->itemText(i).toStdU16String(), name)) {
          m_pUserList->removeItem(i);
          break;
        }
      }
    }
  }
  if (addId != -1) {
    if (const CAccount* account = m_accounts.FindAccount(addId))
      m_pUserList->addItem(QString::fromStdU16String(account->Info().m_strName));
  }
  int select = -1;
  if (const CAccount* current = m_accounts.FindAccount(m_accounts.m_nCurrentAccountId)) {
    const QString name = QString::fromStdU16String(current->Info().m_strName);
    for (int i = 0; i < m_pUserList->count() && select < 0; ++i)
      if (i != CreateNewIndex() && m_pUserList->itemText(i) == name) select = i;
  } else {
    select = CreateNewIndex();
  }
  m_pUserList->setCurrentIndex(select);
  m_nShownUserIndex = select;
  SetTexts();
}

void CFunctionPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawBackground(painter, SkinImage("function_bg"), rect(), kSoftBlue);
}

}  // namespace tellumar
