#include "app/widgets/AccountDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>

#include "store/AccountList.h"
#include "text/StringIds.h"
#include "uikit/Warn.h"
#include "uikit/BmpButton.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

constexpr QSize kDialogSize(433, 191);
constexpr int kLabelRight = 206;

// A label that picks its radio button when clicked, as the radio's own caption would.
class CClickLabel : public QLabel {
 public:
  CClickLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), m_onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) m_onClick();
  }

 private:
  std::function<void()> m_onClick;
};

}  // namespace

CAccountDlg::CAccountDlg(QWidget* owner, CAccountList& accounts)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_accounts(accounts),
      m_bmpBackground(SkinImage("login_bg")) {
  const QSize size = m_bmpBackground.isNull() ? kDialogSize : m_bmpBackground.size();
  setFixedSize(size);
  setWindowTitle("Sorvandix Tellumar");
  const int offset = m_accounts.m_nSystemLanguage;

  auto* close = new CBmpButton(this, IDC_CLOSE, QPoint(size.width() - 36, 10));
  close->LoadBitmaps("close");
  close->setToolTip(Text(kStrClose + offset));

  auto makeRadio = [this](int id, const QRect& rect) {
    auto* radio = new QRadioButton(this);
    radio->setObjectName(QString::number(id));
    radio->setGeometry(rect);
    radio->setAutoExclusive(false);  // the dialog sets both radios itself
    return radio;
  };
  m_pByName = makeRadio(IDC_BY_NAME, QRect(40, 50, 16, 20));
  m_pByNumber = makeRadio(IDC_BY_NUMBER, QRect(40, 100, 16, 20));
  connect(m_pByName, &QRadioButton::clicked, this, [this] { ChooseByName(true); });
  connect(m_pByNumber, &QRadioButton::clicked, this, [this] { ChooseByName(false); });

  auto makeLabel = [this](int id, const QRect& rect, int text, bool byName) {
    auto* label = new CClickLabel(this, [this, byName] { ChooseByName(byName); });
    label->setObjectName(QString::number(id));
    // The labels may run up to the lists; a text longer still gets a smaller font, never cut.
    label->setGeometry(QRect(rect.topLeft(), QSize(kLabelRight - rect.left(), rect.height() + 2)));
    int pixels = 16;
    while (pixels > 11 && QFontMetrics(VerdanaFont(pixels, true)).horizontalAdvance(Text(text)) > label->width())
      --pixels;
    label->setFont(VerdanaFont(pixels, true));
    SetLabelColours(label, kDeepBlue, kWhite);
    label->setText(Text(text));
  };
  makeLabel(IDC_NAME_LABEL, QRect(60, 52, 110, 18), kStrUsersName + offset, true);
  makeLabel(IDC_NUMBER_LABEL, QRect(60, 102, 130, 18), kStrPatientsNumber + offset, false);

  auto makeList = [this](int id, const QRect& rect) {
    auto* list = new QComboBox(this);
    list->setObjectName(QString::number(id));
    list->setGeometry(rect);
    list->setFont(VerdanaFont(14, false));
    return list;
  };
  m_pNameList = makeList(IDC_NAME_LIST, QRect(210, 49, 189, 22));
  m_pNumberList = makeList(IDC_NUMBER_LIST, QRect(210, 99, 189, 22));
  connect(m_pNameList, &QComboBox::activated, this, [this] { ChooseByName(true); });
  connect(m_pNumberList, &QComboBox::activated, this, [this] { ChooseByName(false); });

  auto* login = new CBmpButton(this, IDC_LOGIN, QPoint(192, 155));
  login->LoadBitmaps("caption");
  login->SetCaption(Text(kStrLogin + offset));
  auto* newUser = new CBmpButton(this, IDC_NEW_USER, QPoint(312, 155));
  newUser->LoadBitmaps("caption");
  newUser->SetCaption(Text(kStrNewUser + offset));
  for (CBmpButton* button : {close, login, newUser}) {
    button->setObjectName(QString::number(button->m_nId));
    connect(button, &CBmpButton::command, this, &CAccountDlg::OnCommand);
  }

  // The placeholder account at index 0 is nobody's; every other account is offered in list
  // order, and by patient number only when it has one.
  for (size_t i = 1; i < m_accounts.GetCount(); ++i) {
    const AccountInfo& info = m_accounts.GetAt(i).Info();
    m_pNameList->addItem(QString::fromStdU16String(info.m_strName), static_cast<qulonglong>(i));
    if (!info.m_strPatientNo.empty())
      m_pNumberList->addItem(QString::fromStdU16String(info.m_strPatientNo), static_cast<qulonglong>(i));
  }
  m_pNameList->setCurrentIndex(m_pNameList->count() ? 0 : -1);
  m_pNumberList->setCurrentIndex(m_pNumberList->count() ? 0 : -1);
  ChooseByName(true);

  // Tab runs down the form and ends on the buttons; the dialog opens in the name list, so Enter
  // keeps its meaning (a new user) until the user moves to a button.
  QWidget* const order[] = {m_pByName, m_pNameList, m_pByNumber, m_pNumberList, login, newUser, close};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  m_pNameList->setFocus();
}

CBmpButton* CAccountDlg::Button(int id) const { return findChild<CBmpButton*>(QString::number(id)); }

void CAccountDlg::ChooseByName(bool byName) {
  m_pByName->setChecked(byName);
  m_pByNumber->setChecked(!byName);
  m_pNameList->setEnabled(byName);
  m_pNumberList->setEnabled(!byName);
}

void CAccountDlg::OnCommand(int id) {
  switch (id) {
    case IDC_LOGIN: Login(); break;
    case IDC_NEW_USER:
      m_accounts.m_nCurrentAccountId = -1;
      done(kNewUser);
      break;
    case IDC_CLOSE: done(kClosed); break;
    default: break;
  }
}

void CAccountDlg::Login() {
  QComboBox* list = m_pByName->isChecked() ? m_pNameList : m_pNumberList;
  if (list->currentIndex() < 0) return;
  const size_t index = list->currentData().toULongLong();
  if (index == 0 || index >= m_accounts.GetCount()) return;
  m_accounts.m_nCurrentAccountId = m_accounts.GetAt(index).Info().m_nAccountId;
  done(kLoggedIn);
}

void CAccountDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawBackground(painter, m_bmpBackground, rect(), kDeepBlue);
}

void CAccountDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter is a new user without touching the current account.
      done(kNewUser);
      return;
    case Qt::Key_Escape:
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// Closing the dialog from outside (the window manager) is the close button.
void CAccountDlg::closeEvent(QCloseEvent* event) {
  event->accept();
  if (isVisible()) done(kClosed);
}

}  // namespace tellumar
