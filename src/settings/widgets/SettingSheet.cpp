#include "settings/widgets/SettingSheet.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

#include "uikit/Warn.h"
#include "settings/AccountEditing.h"
#include "settings/SettingsRules.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"

namespace tellumar {
namespace {

const QColor kPageColour(244, 251, 254);
const QColor kTextGrey(100, 100, 100);
const QColor kPanelBorder(178, 208, 232);
constexpr int kFieldHeight = 26;
constexpr int kLabelPixels = 13;
constexpr int kTitlePixels = 16;

// Defaults of a new account's form, as texts in mg/dL.
const char* const kDefaultTargets[6] = {"240", "80", "70", "130", "100", "180"};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// Fills a fixed list again, keeping the selected position.
void Refill(QComboBox* list, const QStringList& items) {
  const int selected = list->currentIndex();
  QSignalBlocker block(list);
  list->clear();
  list->addItems(items);
  list->setCurrentIndex(selected < 0 ? 0 : selected);
}

void SelectIndex(QComboBox* list, int index) {
  QSignalBlocker block(list);
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : 0);
}

void SetEditText(QLineEdit* edit, const QString& text) {
  QSignalBlocker block(edit);
  edit->setText(text);
}

}  // namespace

CSettingSheet::CSettingSheet(QWidget* parent, CAccountList& accounts, CStore& store)
    : CSheet(parent, accounts, store) {
  setFocusPolicy(Qt::StrongFocus);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kPageColour);
  palette.setColor(QPalette::WindowText, kTextGrey);
  setPalette(palette);
  m_nPageLanguage = m_accounts.GetLanguageOffset();
  BuildControls();
  ApplyTexts();
}

// What a deletion left: the record files of one account differ only in their year folders, so
// the message names the file once with its years, runs of years as ranges ("2009-2012, 2014"),
// which is what the warning dialog has room for.
QString CSettingSheet::RemainingFilesMessage(const std::vector<std::string>& files) const {
  QString fileName;
  std::vector<int> years;
  for (const std::string& file : files) {
    const QString path = QString::fromStdString(file);
    fileName = path.section('/', -1);
    years.push_back(path.section('/', -2, -2).toInt());
  }
  std::sort(years.begin(), years.end());
  QStringList runs;
  for (size_t i = 0; i < years.size();) {
    size_t last = i;
    while (last + 1 < years.size() && years[last + 1] == years[last] + 1) ++last;
    runs << (last == i ? QString::number(years[i]) : QString("%1-%2").arg(years[i]).arg(years[last]));
    i = last + 1;
  }
  return Tr(kStrRecordFilesRemain).replace("%1", fileName).replace("%2", runs.join(", "));
}

QString CSettingSheet::Tr(int id) const { return Text(id + m_nPageLanguage); }

void CSettingSheet::BuildControls() {
  auto label = [this](int textId, bool title = false) {
    auto* l = new QLabel(this);
    l->setFont(VerdanaFont(title ? kTitlePixels : kLabelPixels, true));
    l->setWordWrap(title);
    if (title) l->setContentsMargins(0, 0, 0, 4);
    m_texts.append({l, textId});
    return l;
  };
  auto lineEdit = [this](int id, int maxWidth = 0) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setFont(VerdanaFont(kLabelPixels, false));
    e->setFixedHeight(kFieldHeight);
    e->setMaxLength(static_cast<int>(kMaxFieldLength));
    if (maxWidth) e->setMaximumWidth(maxWidth);
    connect(e, &QLineEdit::textEdited, this, &CSettingSheet::SetModified);
    return e;
  };
  auto list = [this](int id) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::number(id));
    c->setFont(VerdanaFont(kLabelPixels, false));
    c->setFixedHeight(kFieldHeight);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
  };
  // Each column is one grid, so the fields of its sections line up; titles span the grid.
  auto column = [this](QBoxLayout* columns) {
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(8, 10, 8, 12);
    v->setSpacing(0);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(7);
    v->addLayout(g);
    columns->addWidget(w, 1);
    m_panels.append(w);
    return g;
  };
  auto section = [&label](QGridLayout* grid, int row, int titleId) {
    if (row > 0) grid->setRowMinimumHeight(row - 1, 12);
    grid->addWidget(label(titleId, true), row, 0, 1, -1);
  };
  // Targets are decimal numbers; the blank in front is how a narrow value is shown.
  const QRegularExpression number(QStringLiteral(R"(^ *[0-9]{0,6}(\.[0-9]{0,4})?$)"));
  auto dash = [this] {
    auto* d = new QLabel(QStringLiteral("–"), this);
    d->setFont(VerdanaFont(kLabelPixels, true));
    return d;
  };

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(8, 12, 8, 12);
  columns->setSpacing(6);

  // Personal data and software settings.
  QGridLayout* left = column(columns);
  m_pName = lineEdit(IDC_NAME);
  m_pPatientNo = lineEdit(IDC_PATIENT_NO);
  m_pBirthdate = new QDateEdit(QDate::currentDate(), this);
  m_pBirthdate->setObjectName(QString::number(IDC_BIRTHDATE));
  m_pBirthdate->setFont(VerdanaFont(kLabelPixels, false));
  m_pBirthdate->setFixedHeight(kFieldHeight);
  m_pBirthdate->setCalendarPopup(true);
  m_pBirthdate->setDisplayFormat("yyyy/MM/dd");
  m_pBirthdate->setMinimumDate(QDate(1900, 1, 1));
  connect(m_pBirthdate, &QDateEdit::dateChanged, this, &CSettingSheet::SetModified);

  m_pSexRow = new QWidget(this);
  auto* sexLayout = new QHBoxLayout(m_pSexRow);
  sexLayout->setContentsMargins(0, 0, 0, 0);
  sexLayout->setSpacing(6);
  m_pMale = new CBmpCheckBox(m_pSexRow, IDC_MALE, QString(), QRect(0, 0, 100, 27));
  m_pFemale = new CBmpCheckBox(m_pSexRow, IDC_FEMALE, QString(), QRect(0, 0, 100, 27));
  for (CBmpCheckBox* box : {m_pMale, m_pFemale}) {
    box->setObjectName(QString::number(box->m_nId));
    sexLayout->addWidget(box);
  }
  sexLayout->addStretch(1);
  m_pMale->m_bChecked = true;
  connect(m_pMale, &CBmpCheckBox::command, this, [this] { OnSex(true); });
  connect(m_pFemale, &CBmpCheckBox::command, this, [this] { OnSex(false); });

  m_pLanguage = list(IDC_LANGUAGE);
  m_pHeight = lineEdit(IDC_HEIGHT, 90);
  m_pHeightUnit = list(IDC_HEIGHT_UNIT);
  m_pWeight = lineEdit(IDC_WEIGHT, 90);
  m_pWeightUnit = list(IDC_WEIGHT_UNIT);
  m_pTestUnit = list(IDC_TEST_UNIT);
  m_pTestUnit->addItems({"mg/dL  (g/dL for HB)", "mmol/L"});
  connect(m_pLanguage, &QComboBox::activated, this, &CSettingSheet::OnLanguage);
  connect(m_pTestUnit, &QComboBox::activated, this, &CSettingSheet::OnTestUnit);
  connect(m_pHeightUnit, &QComboBox::activated, this, &CSettingSheet::SetModified);
  connect(m_pWeightUnit, &QComboBox::activated, this, &CSettingSheet::SetModified);

  section(left, 0, 193);
  left->addWidget(label(129), 1, 0);
  left->addWidget(m_pName, 1, 1, 1, 2);
  left->addWidget(label(130), 2, 0);
  left->addWidget(m_pPatientNo, 2, 1, 1, 2);
  left->addWidget(label(194), 3, 0);
  left->addWidget(m_pBirthdate, 3, 1, 1, 2);
  left->addWidget(label(195), 4, 0);
  left->addWidget(m_pSexRow, 4, 1, 1, 2);
  section(left, 6, 198);
  left->addWidget(label(199), 7, 0);
  left->addWidget(m_pLanguage, 7, 1, 1, 2, Qt::AlignLeft);
  left->addWidget(label(202), 8, 0);
  left->addWidget(m_pHeight, 8, 1);
  left->addWidget(m_pHeightUnit, 8, 2, Qt::AlignLeft);
  left->addWidget(label(206), 9, 0);
  left->addWidget(m_pWeight, 9, 1);
  left->addWidget(m_pWeightUnit, 9, 2, Qt::AlignLeft);
  left->addWidget(label(209), 10, 0);
  left->addWidget(m_pTestUnit, 10, 1, 1, 2, Qt::AlignLeft);
  left->setColumnStretch(2, 1);
  left->setRowStretch(11, 1);

  // Measurement interval: a start and an end list per slot.
  QGridLayout* middle = column(columns);
  section(middle, 0, 210);
  QStringList halfHours;
  for (int k = 0; k < 48; ++k) halfHours << Q(HalfHourLabel(k));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    for (int end = 0; end < 2; ++end) {
      QComboBox* time = list(IDC_SLOT_FIRST + 2 * slot + end);
      time->addItems(halfHours);
      time->setMaxVisibleItems(12);
      time->setFixedWidth(QFontMetrics(time->font()).horizontalAdvance(QStringLiteral("23:30")) + 26);
      connect(time, &QComboBox::activated, this, &CSettingSheet::SetModified);
      m_pSlots[2 * slot + end] = time;
    }
    middle->addWidget(label(SlotLabelId(slot)), slot + 1, 0);
    middle->addWidget(m_pSlots[2 * slot], slot + 1, 1);
    middle->addWidget(dash(), slot + 1, 2);
    middle->addWidget(m_pSlots[2 * slot + 1], slot + 1, 3);
  }
  middle->setColumnStretch(4, 1);
  middle->setRowStretch(kSlotCount + 1, 1);

  // Glucose targets, then the commands.
  QGridLayout* right = column(columns);
  const int targetIds[6] = {IDC_HYPER, IDC_HYPO, IDC_PRE_LOW, IDC_PRE_HIGH, IDC_POST_LOW, IDC_POST_HIGH};
  for (int i = 0; i < 6; ++i) {
    m_pTargets[i] = lineEdit(targetIds[i]);
    m_pTargets[i]->setValidator(new QRegularExpressionValidator(number, m_pTargets[i]));
    m_pTargets[i]->setFixedWidth(QFontMetrics(m_pTargets[i]->font()).horizontalAdvance(QStringLiteral("000.0")) + 10);
  }
  for (auto*& unit : m_pUnitLabels) {
    unit = new QLabel(this);
    unit->setFont(VerdanaFont(kLabelPixels, true));
  }
  section(right, 0, 211);
  right->addWidget(label(212), 1, 0);
  right->addWidget(m_pTargets[0], 1, 1);
  right->addWidget(m_pUnitLabels[0], 1, 2, 1, 2);
  right->addWidget(label(213), 2, 0);
  right->addWidget(m_pTargets[1], 2, 1);
  right->addWidget(m_pUnitLabels[1], 2, 2, 1, 2);
  section(right, 4, 214);
  for (int row = 0; row < 2; ++row) {
    right->addWidget(label(row == 0 ? 215 : 216), 5 + row, 0);
    auto* range = new QHBoxLayout;
    range->setSpacing(3);
    range->addWidget(m_pTargets[2 + 2 * row]);
    range->addWidget(dash());
    range->addWidget(m_pTargets[3 + 2 * row]);
    right->addLayout(range, 5 + row, 1, 1, 2);
    right->addWidget(m_pUnitLabels[2 + row], 5 + row, 3);
  }
  right->setColumnStretch(4, 1);
  right->setRowStretch(7, 1);

  m_pSave = new CBmpButton(this, IDC_SAVE, QPoint());
  m_pDelete = new CBmpButton(this, IDC_DELETE, QPoint());
  auto* commands = new QHBoxLayout;
  commands->setSpacing(16);
  commands->addStretch(1);
  for (auto [button, skin] : {std::pair{m_pSave, "save"}, std::pair{m_pDelete, "delete"}}) {
    button->setObjectName(QString::number(button->m_nId));
    button->LoadBitmaps(skin);
    button->setFixedSize(button->size());
    commands->addWidget(button);
    connect(button, &CBmpButton::command, this, [this](int id) { id == IDC_SAVE ? Save() : Delete(); });
  }
  right->addLayout(commands, 8, 0, 1, -1);
  ShowDelete(false);

  for (const auto& [l, id] : m_texts) l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSettingSheet::ApplyTexts() {
  for (const auto& [l, id] : m_texts) l->setText(Tr(id));
  m_pMale->SetCaption(Tr(196));
  m_pFemale->SetCaption(Tr(197));
  // The check boxes take the width of their captions.
  for (CBmpCheckBox* box : {m_pMale, m_pFemale})
    box->setFixedSize(34 + QFontMetrics(VerdanaFont(16, true)).horizontalAdvance(box->Caption()), 27);
  Refill(m_pLanguage, {QStringLiteral("English"), Text(1200), Text(2201)});
  Refill(m_pHeightUnit, {Tr(203), Tr(204)});
  Refill(m_pWeightUnit, {Tr(207), Tr(208)});
  Refill(m_pTestUnit, {QStringLiteral("mg/dL  (g/dL for HB)"), QStringLiteral("mmol/L")});
  m_pSave->SetCaption(Tr(157));
  m_pSave->setToolTip(Tr(281));
  m_pDelete->SetCaption(Tr(217));
  m_pDelete->setToolTip(Tr(282));
}

void CSettingSheet::SetUnitLabels(int testUnit) {
  m_nShownUnit = testUnit;
  for (QLabel* unit : m_pUnitLabels) unit->setText(Q(UnitLabel(testUnit)));
}

QString CSettingSheet::UnitLabelText() const { return m_pUnitLabels[0]->text(); }

void CSettingSheet::ShowDelete(bool show) { m_pDelete->setVisible(show); }

void CSettingSheet::Refresh() {
  Load();
  m_pName->setFocus();
}

void CSettingSheet::Load() {
  m_nPageAccountId = m_accounts.m_nCurrentAccountId;
  if (m_nPageAccountId == -1) {
    m_nPageLanguage = m_accounts.GetLanguageOffset();
    ApplyTexts();
    ShowDelete(false);
    SetEditText(m_pName, QString());
    SetEditText(m_pPatientNo, QString());
    // Another user's height and weight must not slip into the new account unnoticed.
    SetEditText(m_pHeight, QString());
    SetEditText(m_pWeight, QString());
    SelectIndex(m_pLanguage, m_nPageLanguage / 1000);
    SelectIndex(m_pHeightUnit, 0);
    SelectIndex(m_pWeightUnit, 0);
    SelectIndex(m_pTestUnit, kUnitMgDl);
    for (int i = 0; i < 14; ++i) SelectIndex(m_pSlots[i], kDefaultSlotTime[i]);
    for (int i = 0; i < 6; ++i) SetEditText(m_pTargets[i], kDefaultTargets[i]);
    SetUnitLabels(kUnitMgDl);
    // Birth date and sex stay as they are: a second new user is often of the same family.
  } else {
    ShowDelete(m_nPageAccountId != 0);
    const CAccount* account = m_accounts.FindAccount(m_nPageAccountId);
    if (!account) return;
    const AccountInfo& info = account->Info();
    SetEditText(m_pName, Q(info.m_strName));
    SetEditText(m_pPatientNo, Q(info.m_strPatientNo));
    {
      QSignalBlocker block(m_pBirthdate);
      int y, mo, d, h, mi, s;
      if (info.m_dtBirthdate.GetParts(y, mo, d, h, mi, s)) m_pBirthdate->setDate(QDate(y, mo, d));
    }
    m_pMale->m_bChecked = info.m_bMale;
    m_pFemale->m_bChecked = !info.m_bMale;
    m_pMale->update();
    m_pFemale->update();
    m_nPageLanguage = std::clamp(info.m_nLanguage, 0, 2) * 1000;
    ApplyTexts();
    SelectIndex(m_pLanguage, info.m_nLanguage);
    SetEditText(m_pHeight, Q(info.m_strHeight));
    SelectIndex(m_pHeightUnit, info.m_nHeightUnit);
    SetEditText(m_pWeight, Q(info.m_strWeight));
    SelectIndex(m_pWeightUnit, info.m_nWeightUnit);
    SelectIndex(m_pTestUnit, info.m_nTestUnit);
    for (int i = 0; i < 14; ++i) SelectIndex(m_pSlots[i], info.m_nSlotTime[i]);
    const double targets[6] = {info.m_dHyperglycemia, info.m_dHypoglycemia, info.m_dPreMealLow,
                               info.m_dPreMealHigh,   info.m_dPostMealLow,  info.m_dPostMealHigh};
    for (int i = 0; i < 6; ++i) SetEditText(m_pTargets[i], Q(TargetText(targets[i], info.m_nTestUnit)));
    SetUnitLabels(info.m_nTestUnit);
  }
  m_bModified = false;
}

void CSettingSheet::OnSex(bool male) {
  CBmpCheckBox* chosen = male ? m_pMale : m_pFemale;
  CBmpCheckBox* other = male ? m_pFemale : m_pMale;
  if (other->m_bChecked) SetModified();
  chosen->m_bChecked = true;
  other->m_bChecked = false;
  chosen->update();
  other->update();
}

void CSettingSheet::OnLanguage(int index) {
  SetModified();
  m_nPageLanguage = index * 1000;
  ApplyTexts();
}

void CSettingSheet::OnTestUnit(int index) {
  SetModified();
  // Choosing the unit already shown must not convert the numbers a second time.
  if (index == m_nShownUnit) return;
  for (QLineEdit* target : m_pTargets) SetEditText(target, Q(ConvertTargetText(U(target->text()), index)));
  SetUnitLabels(index);
}

void CSettingSheet::Save() {
  const std::u16string name = U(m_pName->text().left(static_cast<int>(kMaxFieldLength)));
  // Warnings speak the language chosen on the page, even before it is saved.
  if (m_nPageAccountId != 0 && name.empty()) {
    ShowWarning(this, 0, Tr(kNameEmptyId));
    return;
  }
  if (!m_bModified) return;
  if (CheckNewName(m_accounts, name, m_nPageAccountId) == kNameTakenId) {
    ShowWarning(this, 0, Tr(kNameTakenId));
    return;
  }

  AccountInfo fields = NewAccountDefaults(m_pLanguage->currentIndex());
  fields.m_strName = name;
  fields.m_strPatientNo = U(m_pPatientNo->text());
  const QDate birth = m_pBirthdate->date();
  fields.m_dtBirthdate = CDateTime::FromParts(birth.year(), birth.month(), birth.day());
  fields.m_bMale = m_pMale->m_bChecked;
  fields.m_nLanguage = m_pLanguage->currentIndex();
  fields.m_strHeight = U(m_pHeight->text());
  fields.m_nHeightUnit = m_pHeightUnit->currentIndex();
  fields.m_strWeight = U(m_pWeight->text());
  fields.m_nWeightUnit = m_pWeightUnit->currentIndex();
  fields.m_nTestUnit = m_pTestUnit->currentIndex();
  for (int i = 0; i < 14; ++i) fields.m_nSlotTime[i] = m_pSlots[i]->currentIndex();
  double* targets[6] = {&fields.m_dHyperglycemia, &fields.m_dHypoglycemia, &fields.m_dPreMealLow,
                        &fields.m_dPreMealHigh,   &fields.m_dPostMealLow,  &fields.m_dPostMealHigh};
  for (int i = 0; i < 6; ++i) *targets[i] = ParseDecimal(U(m_pTargets[i]->text()));
  fields.m_nReserved = 0;
  fields.m_dtLastUpdate = CDateTime(0.0);

  if (m_nPageAccountId == -1) {
    fields.m_nAccountId = -1;
    fields.m_nFirstYear = fields.m_nLastYear = -1;
    const int32_t id = CreateAccount(m_accounts, fields);
    if (id == -1) {
      ShowWarning(this, 0, Tr(kStrNoAccountIdLeft));
      return;
    }
    m_nPageAccountId = id;
    emit refreshUserList(m_nPageAccountId, -1);
    ShowDelete(m_nPageAccountId != 0);
  } else {
    CAccount* account = m_accounts.FindAccount(m_nPageAccountId);
    if (!account) return;
    // The old name leaves the user list before the account takes the new one.
    emit refreshUserList(-1, m_nPageAccountId);
    AccountInfo& info = account->Info();
    fields.m_nAccountId = info.m_nAccountId;
    fields.m_nFirstYear = info.m_nFirstYear;
    fields.m_nLastYear = info.m_nLastYear;
    info = fields;
    emit refreshUserList(m_nPageAccountId, -1);
  }
  m_nPageLanguage = fields.m_nLanguage * 1000;
  ApplyTexts();
  SelectIndex(m_pLanguage, fields.m_nLanguage);
  SelectIndex(m_pHeightUnit, fields.m_nHeightUnit);
  SelectIndex(m_pWeightUnit, fields.m_nWeightUnit);
  SelectIndex(m_pTestUnit, fields.m_nTestUnit);
  m_bModified = false;
}

void CSettingSheet::Delete() {
  const int id = m_accounts.m_nCurrentAccountId;
  if (id == -1 || id == 0) return;
  if (!AskWarning(this, Tr(313))) return;
  emit refreshUserList(-1, id);
  std::vector<std::string> remaining;
  if (!DeleteCurrentAccount(m_accounts, m_store, &remaining)) {
    // The account stays, and so does its name in the user list.
    emit refreshUserList(id, -1);
    ShowWarning(this, 0, RemainingFilesMessage(remaining));
    return;
  }
  Load();
  emit refreshUserList(-1, -1);
}

bool CSettingSheet::CanLeave() {
  if (!m_bModified) return true;
  return AskWarning(this, Tr(220));
}

void CSettingSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  painter.fillRect(rect(), kPageColour);
  painter.setPen(QPen(kPanelBorder, 1));
  painter.setBrush(Qt::NoBrush);
  for (QWidget* panel : m_panels) painter.drawRoundedRect(QRectF(panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tellumar
