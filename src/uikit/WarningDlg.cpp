#include "uikit/WarningDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "text/StringTable.h"
#include "uikit/BmpButton.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

constexpr int kTitleText = 218;
const QSize kDefaultSize(360, 140);
const QRect kTitleRect(10, 5, 75, 25);
const QRect kLabelRect(QPoint(20, 60), QPoint(339, 119));

std::function<int32_t()>& LanguageOffsetProvider() {
  static std::function<int32_t()> provider;
  return provider;
}

struct ButtonPlace {
  int id;
  QPoint pos;
  const char* skin;
};
const ButtonPlace kButtons[3] = {
    {CWarningDlg::kOk, {156, 105}, "warn_ok"},
    {CWarningDlg::kConfirm, {190, 105}, "warn_yes"},
    {CWarningDlg::kDecline, {270, 105}, "warn_no"},
};

}  // namespace

void CWarningDlg::SetLanguageOffsetProvider(std::function<int32_t()> provider) {
  LanguageOffsetProvider() = std::move(provider);
}

CWarningDlg::CWarningDlg(QWidget* owner, int mode)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_nMode(mode) {
  setModal(true);
  const QPixmap background = SkinImage(QStringLiteral("warning_bg"));
  setFixedSize(background.isNull() ? kDefaultSize : background.size());

  m_label = new QLabel(this);
  m_label->setGeometry(kLabelRect);
  m_label->setFont(VerdanaFont(16, true));
  m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_label->setWordWrap(true);
  m_label->setTextFormat(Qt::PlainText);
  SetLabelColours(m_label, kDeepBlue, kWhite);

  for (int i = 0; i < 3; ++i) {
    const bool wanted = (i == 0) == (m_nMode != kModeConfirm);
    if (!wanted) continue;
    auto* button = new CBmpButton(this, kButtons[i].id, kButtons[i].pos);
    button->LoadBitmaps(QString::fromLatin1(kButtons[i].skin));
    button->raise();
    connect(button, &CBmpButton::command, this, [this](int id) { done(id); });
    m_buttons[i] = button;
  }
}

void CWarningDlg::SetMessage(const QString& message) {
  m_strMessage = message;
  m_label->setText(message);
}

CBmpButton* CWarningDlg::Button(int id) const {
  for (CBmpButton* button : m_buttons)
    if (button && button->m_nId == id) return button;
  return nullptr;
}

void CWarningDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  DrawBackground(painter, SkinImage(QStringLiteral("warning_bg")), rect(), kDeepBlue);
  const auto& provider = LanguageOffsetProvider();
  const int32_t offset = provider ? provider() : 0;
  StringFormat format;
  format.horizontal = TextAlign::Center;
  format.vertical = TextAlign::Center;
  DrawString(painter, QString::fromStdU16String(GetString(kTitleText + offset)),
             VerdanaFont(14, true), kTitleRect, format, Argb(0xFFFFFFFF));
}

void CWarningDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: done(kEnter); return;
    case Qt::Key_Escape: done(kEscape); return;
    default: QDialog::keyPressEvent(event);
  }
}

// Closing the dialog any other way counts as Escape: never as a confirmation.
void CWarningDlg::reject() { done(kEscape); }

}  // namespace tellumar
