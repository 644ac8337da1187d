#include "settings/widgets/SettingSheet.h"

#include <cstdio>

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

#include "settings/AccountEditing.h"
#include "settings/SettingsRules.h"
#include "store/AccountList.h"
#include "text/StringIds.h"
#include "text/StringTable.h"
#include "uikit/BmpButton.h"
#include "uikit/BmpCheckBox.h"
#include "uikit/Draw.h"
#include "uikit/Skin.h"
#include "uikit/Warn.h"

namespace tellumar {
namespace {

constexpr int kFieldHeight = 26;
constexpr int kFieldPixels = 13;
constexpr int kPagePixels = 16;      // the page's font; labels keep it wherever their texts fit
constexpr int kSmallestLabelPixels = 12;
constexpr int kSlotLists = 2 * kSlotCount;

// Widths of the three framed columns, and of the label column in the first two. The widths stay
// the same in every language, so switching the language never moves a field.
constexpr int kLeftPanelWidth = 350;
constexpr int kMiddlePanelWidth = 308;
constexpr int kLeftLabelWidth = 148;
constexpr int kMiddleLabelWidth = 140;
constexpr int kRightPanelWidth = 266;
constexpr int kPanelMargin = 8;
constexpr int kRightLabelWidth = kRightPanelWidth - 2 * kPanelMargin;  // labels stand over fields
constexpr int kAmountWidth = 70;       // height and weight as typed: "172", "5'4\""

// The targets, in the order of kTargetMembers: their edits and the names a refusal gives them.
struct TargetField {
  int id;
  int nameId;
};
constexpr TargetField kTargetFields[kTargetCount] = {
    {CSettingSheet::IDC_HYPER, kStrHyperglycemia},   {CSettingSheet::IDC_HYPO, kStrHypoglycemia},
    {CSettingSheet::IDC_PRE_LOW, kStrPreMealLow},    {CSettingSheet::IDC_PRE_HIGH, kStrPreMealHigh},
    {CSettingSheet::IDC_POST_LOW, kStrPostMealLow},  {CSettingSheet::IDC_POST_HIGH, kStrPostMealHigh},
};
// The widest target text the form can give: six digits typed, two decimals as the mmol/L format
// shows them.
const QString kWidestTarget = QStringLiteral("000000.00");
const QString kTestUnits[2] = {QStringLiteral("mg/dL  (g/dL for HB)"), QStringLiteral("mmol/L")};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// The text in each of the three languages.
QStringList InAllLanguages(int id) {
  return {Text(id + kLanguageEnglish), Text(id + kLanguageTraditionalChinese), Text(id + kLanguageSimplifiedChinese)};
}

// The language list's items, each name in its own language.
QStringList LanguageNames() {
  return {QStringLiteral("English"), Text(kStrTraditionalChinese + kLanguageTraditionalChinese),
          Text(kStrSimplifiedChinese + kLanguageSimplifiedChinese)};
}

// A list as wide as the widest of `items` with its arrow.
void FixListWidth(QComboBox* list, const QStringList& items) {
  constexpr int kListChrome = 40;
  int widest = 0;
  for (const QString& item : items) widest = std::max(widest, list->fontMetrics().horizontalAdvance(item));
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setFixedWidth(widest + kListChrome);
}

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

// Every field is found by its control id and shares the page's field font and height.
void SetUpField(QWidget* field, int id) {
  field->setObjectName(QString::number(id));
  field->setFont(VerdanaFont(kFieldPixels, false));
  field->setFixedHeight(kFieldHeight);
}

QLabel* Dash(QWidget* parent) {
  auto* dash = new QLabel(QStringLiteral("–"), parent);
  dash->setFont(VerdanaFont(kFieldPixels, true));
  return dash;
}

// A date field that lets go of its highlighted section when the focus leaves it, so the page
// never shows two fields that look active.
class CDateField : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    QDateEdit::focusOutEvent(event);
    lineEdit()->deselect();
  }
};

}  // namespace

CSettingSheet::CSettingSheet(QWidget* parent, CAccountList& accounts, CStore& store)
    : CSheet(parent, accounts, store) {
  setFocusPolicy(Qt::StrongFocus);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kLightPage2);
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

QLabel* CSettingSheet::AddText(int textId, QList<QLabel*>* group) {
  auto* label = new QLabel(this);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_texts.append({label, textId});
  if (group) group->append(label);
  return label;
}

QLineEdit* CSettingSheet::AddEdit(int id) {
  auto* edit = new QLineEdit(this);
  SetUpField(edit, id);
  edit->setMaxLength(static_cast<int>(kMaxFieldLength));
  connect(edit, &QLineEdit::textEdited, this, &CSettingSheet::SetModified);
  return edit;
}

QComboBox* CSettingSheet::AddList(int id) {
  auto* list = new QComboBox(this);
  SetUpField(list, id);
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return list;
}

// The labels of a column share one size: the page font when every one of them fits `width` in all
// three languages, else the largest size at which they do.
void CSettingSheet::FitLabels(const QList<QLabel*>& group, int width) {
  int pixels = kPagePixels;
  for (; pixels > kSmallestLabelPixels; --pixels) {
    const QFontMetrics metrics(VerdanaFont(pixels, true));
    bool fits = true;
    for (const auto& [label, id] : m_texts) {
      if (!group.contains(label)) continue;
      for (const QString& text : InAllLanguages(id)) fits = fits && metrics.horizontalAdvance(text) <= width;
    }
    if (fits) break;
  }
  // As tall as the tallest script needs, so a row never changes its height with the language.
  const QFontMetrics metrics(VerdanaFont(pixels, true));
  int height = 0;
  for (const auto& [label, id] : m_texts) {
    if (!group.contains(label)) continue;
    for (const QString& text : InAllLanguages(id))
      height = std::max(height, metrics.boundingRect(QRect(0, 0, width, 1 << 16), 0, text).height());
  }
  for (QLabel* label : group) {
    label->setFont(VerdanaFont(pixels, true));
    label->setFixedHeight(height);
  }
}

void CSettingSheet::BuildControls() {
  // Each column is one grid, so the fields of its sections line up; titles span the grid.
  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(8, 12, 8, 12);
  columns->setSpacing(6);
  auto column = [this, columns](int width) {
    auto* panel = new QWidget(this);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(kPanelMargin, 10, kPanelMargin, 12);
    box->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(7);
    box->addLayout(grid);
    panel->setFixedWidth(width);
    columns->addWidget(panel);
    m_panels.append(panel);
    return grid;
  };

  QGridLayout* left = column(kLeftPanelWidth);
  const int softwareRow = BuildPersonalData(left, 0);
  left->setRowStretch(BuildSoftwareSettings(left, softwareRow), 1);
  left->setColumnStretch(2, 1);
  left->setColumnMinimumWidth(0, kLeftLabelWidth);
  const QList<QLabel*> leftLabels = std::exchange(m_columnLabels, {});
  FitLabels(leftLabels, kLeftLabelWidth);
  // Male and Female read as the labels beside them.
  for (CBmpCheckBox* box : {m_pMale, m_pFemale}) box->SetCaptionFont(leftLabels.front()->font());

  QGridLayout* middle = column(kMiddlePanelWidth);
  middle->setRowStretch(BuildInterval(middle, 0), 1);
  middle->setColumnStretch(4, 1);
  middle->setColumnMinimumWidth(0, kMiddleLabelWidth);
  FitLabels(std::exchange(m_columnLabels, {}), kMiddleLabelWidth);

  QGridLayout* right = column(kRightPanelWidth);
  const int commandRow = BuildTargets(right, 0);
  right->setRowStretch(commandRow, 1);
  FitLabels(std::exchange(m_columnLabels, {}), kRightLabelWidth);
  BuildCommands(right, commandRow + 1);
}

// A section title over the whole width of its column, a little apart from the section before. It
// is as tall as its text needs in the language that needs most, so no field moves when the
// language changes.
void CSettingSheet::AddTitle(QGridLayout* grid, int row, int textId) {
  if (row > 0) grid->setRowMinimumHeight(row - 1, 12);
  QLabel* title = AddText(textId);
  title->setFont(VerdanaFont(kPagePixels, true));
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  constexpr int kGapBelow = 4;
  title->setContentsMargins(0, 0, 0, kGapBelow);
  const int width = grid->parentWidget()->maximumWidth() - 2 * kPanelMargin;
  int height = 0;
  for (const QString& text : InAllLanguages(textId))
    height = std::max(height, title->fontMetrics().boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, text).height());
  title->setFixedHeight(height + kGapBelow);
  grid->addWidget(title, row, 0, 1, -1);
}

int CSettingSheet::BuildPersonalData(QGridLayout* grid, int row) {
  m_pName = AddEdit(IDC_NAME);
  m_pPatientNo = AddEdit(IDC_PATIENT_NO);
  m_pBirthdate = new CDateField(QDate::currentDate(), this);
  SetUpField(m_pBirthdate, IDC_BIRTHDATE);
  m_pBirthdate->setCalendarPopup(true);
  m_pBirthdate->setDisplayFormat("yyyy/MM/dd");
  m_pBirthdate->setMinimumDate(QDate(1900, 1, 1));
  connect(m_pBirthdate, &QDateEdit::dateChanged, this, &CSettingSheet::SetModified);

  auto* sexRow = new QWidget(this);
  auto* sexLayout = new QHBoxLayout(sexRow);
  sexLayout->setContentsMargins(0, 0, 0, 0);
  sexLayout->setSpacing(6);
  m_pMale = new CBmpCheckBox(sexRow, IDC_MALE, QString(), QRect(0, 0, 100, 27));
  m_pFemale = new CBmpCheckBox(sexRow, IDC_FEMALE, QString(), QRect(0, 0, 100, 27));
  for (CBmpCheckBox* box : {m_pMale, m_pFemale}) {
    box->setObjectName(QString::number(box->m_nId));
    sexLayout->addWidget(box);
  }
  sexLayout->addStretch(1);
  m_pMale->m_bChecked = true;
  connect(m_pMale, &CBmpCheckBox::command, this, [this] { OnSex(true); });
  connect(m_pFemale, &CBmpCheckBox::command, this, [this] { OnSex(false); });

  AddTitle(grid, row++, kStrEditPersonalInformation);
  const std::pair<int, QWidget*> rows[] = {
      {kStrUsersName, m_pName}, {kStrPatientsNumber, m_pPatientNo}, {kStrBirthdate, m_pBirthdate}, {kStrSex, sexRow}};
  for (const auto& [textId, field] : rows) {
    grid->addWidget(AddText(textId, &m_columnLabels), row, 0);
    grid->addWidget(field, row++, 1, 1, 2);
  }
  return row + 1;
}

int CSettingSheet::BuildSoftwareSettings(QGridLayout* grid, int row) {
  m_pLanguage = AddList(IDC_LANGUAGE);
  m_pHeight = AddEdit(IDC_HEIGHT);
  m_pHeightUnit = AddList(IDC_HEIGHT_UNIT);
  m_pWeight = AddEdit(IDC_WEIGHT);
  m_pWeightUnit = AddList(IDC_WEIGHT_UNIT);
  m_pTestUnit = AddList(IDC_TEST_UNIT);
  connect(m_pLanguage, &QComboBox::activated, this, &CSettingSheet::OnLanguage);
  connect(m_pTestUnit, &QComboBox::activated, this, &CSettingSheet::OnTestUnit);
  connect(m_pHeightUnit, &QComboBox::activated, this, &CSettingSheet::SetModified);
  connect(m_pWeightUnit, &QComboBox::activated, this, &CSettingSheet::SetModified);

  // The lists are as wide as their longest item in any language, and the two unit lists as wide
  // as each other, so the column looks the same in every language.
  QStringList units;
  for (int id : {kStrCm, kStrFeetInch, kStrKg, kStrPound}) units << InAllLanguages(id);
  FixListWidth(m_pHeightUnit, units);
  FixListWidth(m_pWeightUnit, units);
  FixListWidth(m_pLanguage, LanguageNames());
  FixListWidth(m_pTestUnit, {kTestUnits[kUnitMgDl], kTestUnits[kUnitMmolL]});
  for (QLineEdit* amount : {m_pHeight, m_pWeight}) amount->setFixedWidth(kAmountWidth);

  AddTitle(grid, row++, kStrSoftwareSetting);
  grid->addWidget(AddText(kStrLanguage, &m_columnLabels), row, 0);
  grid->addWidget(m_pLanguage, row++, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(AddText(kStrHeight, &m_columnLabels), row, 0);
  grid->addWidget(m_pHeight, row, 1);
  grid->addWidget(m_pHeightUnit, row++, 2, Qt::AlignLeft);
  grid->addWidget(AddText(kStrWeight, &m_columnLabels), row, 0);
  grid->addWidget(m_pWeight, row, 1);
  grid->addWidget(m_pWeightUnit, row++, 2, Qt::AlignLeft);
  grid->addWidget(AddText(kStrTestUnit, &m_columnLabels), row, 0);
  grid->addWidget(m_pTestUnit, row++, 1, 1, 2, Qt::AlignLeft);
  return row;
}

// A start and an end list per slot.
int CSettingSheet::BuildInterval(QGridLayout* grid, int row) {
  QStringList halfHours;
  for (int k = 0; k < 48; ++k) halfHours << Q(HalfHourLabel(k));
  AddTitle(grid, row++, kStrMeasurementInterval);
  for (int slot = 0; slot < kSlotCount; ++slot, ++row) {
    for (int end = 0; end < 2; ++end) {
      QComboBox* time = AddList(IDC_SLOT_FIRST + 2 * slot + end);
      time->addItems(halfHours);
      time->setMaxVisibleItems(12);
      time->setFixedWidth(QFontMetrics(time->font()).horizontalAdvance(QStringLiteral("23:30")) + 26);
      connect(time, &QComboBox::activated, this, &CSettingSheet::SetModified);
      m_pSlots[2 * slot + end] = time;
    }
    grid->addWidget(AddText(SlotLabelId(slot), &m_columnLabels), row, 0);
    grid->addWidget(m_pSlots[2 * slot], row, 1);
    grid->addWidget(Dash(this), row, 2);
    grid->addWidget(m_pSlots[2 * slot + 1], row, 3);
  }
  return row;
}

// Glucose targets: each label over its fields, so the column has room for the widest values.
int CSettingSheet::BuildTargets(QGridLayout* grid, int row) {
  for (int i = 0; i < kTargetCount; ++i) {
    QLineEdit* target = AddEdit(kTargetFields[i].id);
    // Targets are decimal numbers; the blank in front is how a narrow value is shown.
    target->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(^ *[0-9]{0,6}(\.[0-9]{0,2})?$)")), target));
    target->setFixedWidth(QFontMetrics(target->font()).horizontalAdvance(kWidestTarget) + 14);
    m_pTargets[i] = target;
  }
  for (QLabel*& unit : m_pUnitLabels) {
    unit = new QLabel(this);
    unit->setFont(VerdanaFont(kFieldPixels, true));
  }
  // Rows of one field (hyper, hypo) and of a low-high pair (pre-meal, post-meal).
  auto fields = [this](std::initializer_list<int> targets, QLabel* unit) {
    auto* line = new QHBoxLayout;
    line->setSpacing(3);
    for (int i : targets) {
      if (i != *targets.begin()) line->addWidget(Dash(this));
      line->addWidget(m_pTargets[i]);
    }
    line->addSpacing(6);
    line->addWidget(unit);
    line->addStretch(1);
    return line;
  };
  AddTitle(grid, row++, kStrHyperHypoTargets);
  grid->addWidget(AddText(kStrHyperglycemia, &m_columnLabels), row++, 0);
  grid->addLayout(fields({0}, m_pUnitLabels[0]), row++, 0);
  grid->addWidget(AddText(kStrHypoglycemia, &m_columnLabels), row++, 0);
  grid->addLayout(fields({1}, m_pUnitLabels[1]), row++, 0);
  AddTitle(grid, ++row, kStrPreMealPostMealTargets);
  ++row;
  grid->addWidget(AddText(kStrPreMeal, &m_columnLabels), row++, 0);
  grid->addLayout(fields({2, 3}, m_pUnitLabels[2]), row++, 0);
  grid->addWidget(AddText(kStrPostMeal, &m_columnLabels), row++, 0);
  grid->addLayout(fields({4, 5}, m_pUnitLabels[3]), row++, 0);
  return row;
}

// Save keeps its place whether Delete is shown or not: a second click on Save must never land on
// Delete.
void CSettingSheet::BuildCommands(QGridLayout* grid, int row) {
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
  }
  QSizePolicy keepPlace = m_pDelete->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  m_pDelete->setSizePolicy(keepPlace);
  connect(m_pSave, &CBmpButton::command, this, &CSettingSheet::Save);
  connect(m_pDelete, &CBmpButton::command, this, &CSettingSheet::Delete);
  grid->addLayout(commands, row, 0, 1, -1);
  ShowDelete(false);
}

void CSettingSheet::ApplyTexts() {
  for (const auto& [label, id] : m_texts) label->setText(Tr(id));
  m_pMale->SetCaption(Tr(kStrMale));
  m_pFemale->SetCaption(Tr(kStrFemale));
  // The check boxes take the width of their captions.
  for (CBmpCheckBox* box : {m_pMale, m_pFemale})
    box->setFixedSize(34 + QFontMetrics(box->CaptionFont()).horizontalAdvance(box->Caption()), 27);
  Refill(m_pLanguage, LanguageNames());
  Refill(m_pHeightUnit, {Tr(kStrCm), Tr(kStrFeetInch)});
  Refill(m_pWeightUnit, {Tr(kStrKg), Tr(kStrPound)});
  Refill(m_pTestUnit, {kTestUnits[kUnitMgDl], kTestUnits[kUnitMmolL]});
  m_pSave->SetCaption(Tr(kStrSave));
  m_pSave->setToolTip(Tr(kStrSaveTooltip));
  m_pDelete->SetCaption(Tr(kStrDelete));
  m_pDelete->setToolTip(Tr(kStrDeleteTooltip));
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
    // A new account's form shows the settings a new account starts with. Birth date and sex stay
    // as they are: a second new user is often of the same family.
    ShowSettings(NewAccountDefaults(m_nPageLanguage / 1000), false);
  } else {
    ShowDelete(m_nPageAccountId != 0);
    const CAccount* account = m_accounts.FindAccount(m_nPageAccountId);
    if (!account) return;
    const AccountInfo& info = account->Info();
    m_nPageLanguage = std::clamp(info.m_nLanguage, 0, 2) * 1000;
    ApplyTexts();
    ShowSettings(info, true);
  }
  m_bModified = false;
}

void CSettingSheet::ShowSettings(const AccountInfo& info, bool personal) {
  // Another user's height and weight must not slip into a new account unnoticed, so the texts
  // are always replaced (a new account's are empty).
  SetEditText(m_pName, Q(info.m_strName));
  SetEditText(m_pPatientNo, Q(info.m_strPatientNo));
  SetEditText(m_pHeight, Q(info.m_strHeight));
  SetEditText(m_pWeight, Q(info.m_strWeight));
  if (personal) {
    QSignalBlocker block(m_pBirthdate);
    int y, mo, d, h, mi, s;
    if (info.m_dtBirthdate.GetParts(y, mo, d, h, mi, s)) m_pBirthdate->setDate(QDate(y, mo, d));
    m_pMale->m_bChecked = info.m_bMale;
    m_pFemale->m_bChecked = !info.m_bMale;
    m_pMale->update();
    m_pFemale->update();
  }
  SelectIndex(m_pLanguage, info.m_nLanguage);
  SelectIndex(m_pHeightUnit, info.m_nHeightUnit);
  SelectIndex(m_pWeightUnit, info.m_nWeightUnit);
  SelectIndex(m_pTestUnit, info.m_nTestUnit);
  for (int i = 0; i < kSlotLists; ++i) SelectIndex(m_pSlots[i], info.m_nSlotTime[i]);
  for (int i = 0; i < kTargetCount; ++i)
    SetEditText(m_pTargets[i], Q(TargetText(info.*kTargetMembers[i], info.m_nTestUnit)));
  SetUnitLabels(info.m_nTestUnit);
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

// An emptied target (or a lone ".") would be stored as 0 and judge every result against it.
bool CSettingSheet::ReadTargets(AccountInfo& fields) {
  for (int i = 0; i < kTargetCount; ++i) {
    const std::u16string text = U(m_pTargets[i]->text());
    if (!HoldsNumber(text)) {
      ShowWarning(this, kWarnModeOk, Tr(kStrTargetNotANumber).arg(Tr(kTargetFields[i].nameId)));
      m_pTargets[i]->setFocus();
      return false;
    }
    fields.*kTargetMembers[i] = ParseDecimal(text);
  }
  return true;
}

void CSettingSheet::Save() {
  const std::u16string name = TrimName(U(m_pName->text().left(static_cast<int>(kMaxFieldLength))));
  // Warnings speak the language chosen on the page, even before it is saved.
  if (m_nPageAccountId != 0 && name.empty()) {
    ShowWarning(this, kWarnModeOk, Tr(kNameEmptyId));
    return;
  }
  if (!m_bModified) return;
  if (CheckNewName(m_accounts, name, m_nPageAccountId) == kNameTakenId) {
    ShowWarning(this, kWarnModeOk, Tr(kNameTakenId));
    return;
  }

  AccountInfo fields = NewAccountDefaults(m_pLanguage->currentIndex());
  if (!ReadTargets(fields)) return;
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
  for (int i = 0; i < kSlotLists; ++i) fields.m_nSlotTime[i] = m_pSlots[i]->currentIndex();
  fields.m_nReserved = 0;
  fields.m_dtLastUpdate = CDateTime(0.0);

  if (m_nPageAccountId == -1) {
    fields.m_nAccountId = -1;
    fields.m_nFirstYear = fields.m_nLastYear = -1;
    const int32_t id = CreateAccount(m_accounts, fields);
    if (id == -1) {
      ShowWarning(this, kWarnModeOk, Tr(kStrNoAccountIdLeft));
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
  // The name as it was stored, blanks trimmed.
  SetEditText(m_pName, Q(name));
  m_nPageLanguage = fields.m_nLanguage * 1000;
  ApplyTexts();
  SelectIndex(m_pLanguage, fields.m_nLanguage);
  SelectIndex(m_pHeightUnit, fields.m_nHeightUnit);
  SelectIndex(m_pWeightUnit, fields.m_nWeightUnit);
  SelectIndex(m_pTestUnit, fields.m_nTestUnit);
  m_bModified = false;
  KeepAccountFile();
}

// A saved or deleted account reaches the disk at once, not only when the program ends, so a
// crash loses no account and tellumar-cli sees what the page shows. Should the write fail, the
// exit asks before anything is lost.
void CSettingSheet::KeepAccountFile() {
  if (!m_store.WriteAccounts(m_accounts))
    std::fprintf(stderr, "tellumar: could not write %s\n", m_store.AccountFilePath().c_str());
}

void CSettingSheet::Delete() {
  const int id = m_accounts.m_nCurrentAccountId;
  if (id == -1 || id == 0) return;
  if (!AskWarning(this, Tr(kStrConfirmDeleteAccount))) return;
  emit refreshUserList(-1, id);
  std::vector<std::string> remaining;
  if (!DeleteCurrentAccount(m_accounts, m_store, &remaining)) {
    // The account stays, and so does its name in the user list.
    emit refreshUserList(id, -1);
    ShowWarning(this, kWarnModeOk, RemainingFilesMessage(remaining));
    return;
  }
  KeepAccountFile();
  Load();
  emit refreshUserList(-1, -1);
}

bool CSettingSheet::CanLeave() {
  if (!m_bModified) return true;
  return AskWarning(this, Tr(kStrSettingNotSaved));
}

void CSettingSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SetHighQuality(painter);
  painter.fillRect(rect(), kLightPage2);
  painter.setPen(QPen(kPanelBorder, 1));
  painter.setBrush(Qt::NoBrush);
  for (QWidget* panel : m_panels) painter.drawRoundedRect(QRectF(panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace tellumar
