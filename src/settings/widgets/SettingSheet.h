#pragma once
// The settings sheet: edits the logged-in account's personal data and settings, creates an
// account when nobody is logged in, and deletes the logged-in account.

#include <QList>
#include <QPixmap>
#include <string>
#include <vector>

#include "settings/AccountEditing.h"
#include "uikit/Sheet.h"

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace tellumar {

class CBmpButton;
class CBmpCheckBox;

class CSettingSheet : public CSheet {
  Q_OBJECT

 public:
  // Command ids of the controls.
  enum : int {
    IDC_NAME = 4097,
    IDC_PATIENT_NO = 4098,
    IDC_BIRTHDATE = 4099,
    IDC_MALE = 4100,
    IDC_FEMALE = 4101,
    IDC_LANGUAGE = 4102,
    IDC_HEIGHT_UNIT = 4103,
    IDC_WEIGHT_UNIT = 4104,
    IDC_TEST_UNIT = 4105,
    IDC_SLOT_FIRST = 4109,  // start and end list of each of the seven slots: 4109/4110 .. 4121/4122
    IDC_HYPER = 4123,
    IDC_HYPO = 4124,
    IDC_PRE_LOW = 4125,
    IDC_PRE_HIGH = 4126,
    IDC_POST_LOW = 4127,
    IDC_POST_HIGH = 4128,
    IDC_SAVE = 4129,
    IDC_DELETE = 4130,
    IDC_HEIGHT = 4131,
    IDC_WEIGHT = 4132,
  };

  CSettingSheet(QWidget* parent, CAccountList& accounts, CStore& store);

  // Asks "Setting is not saved. Exit anyway?" when something was changed since the last load.
  bool CanLeave() override;
  // Loads the current account (or an empty form for a new one) and puts the cursor in the name.
  void Refresh() override;

  void Save();
  void Delete();

  bool IsModified() const { return m_bModified; }
  int PageAccountId() const { return m_nPageAccountId; }
  int PageLanguage() const { return m_nPageLanguage; }
  // The unit label shown next to the targets ("mg/dL" or "mmol/L").
  QString UnitLabelText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // One builder per group of controls; each adds its rows to `grid` from `row` on and returns the
  // next free row.
  void BuildControls();
  void KeepAccountFile();
  int BuildPersonalData(QGridLayout* grid, int row);
  int BuildSoftwareSettings(QGridLayout* grid, int row);
  int BuildInterval(QGridLayout* grid, int row);
  int BuildTargets(QGridLayout* grid, int row);
  void BuildCommands(QGridLayout* grid, int row);
  QLabel* AddText(int textId, QList<QLabel*>* group = nullptr);
  void AddTitle(QGridLayout* grid, int row, int textId);
  QLineEdit* AddEdit(int id);
  QComboBox* AddList(int id);
  void FitLabels(const QList<QLabel*>& group, int width);

  void Load();
  // The lists, units and targets of `info`; the personal fields only when `personal` is set.
  void ShowSettings(const AccountInfo& info, bool personal);
  // The targets as numbers; false (after saying which field is wrong) when one holds none.
  bool ReadTargets(AccountInfo& fields);
  void ApplyTexts();
  void SetModified() { m_bModified = true; }
  void OnSex(bool male);
  void OnLanguage(int index);
  void OnTestUnit(int index);
  void SetUnitLabels(int testUnit);
  void ShowDelete(bool show);
  QString Tr(int id) const;
  QString RemainingFilesMessage(const std::vector<std::string>& files) const;

  bool m_bModified = false;
  int m_nPageAccountId = -1;
  int m_nPageLanguage = 0;
  int m_nShownUnit = 0;  // the unit the target texts are written in now

  QLineEdit* m_pName = nullptr;
  QLineEdit* m_pPatientNo = nullptr;
  QDateEdit* m_pBirthdate = nullptr;
  CBmpCheckBox* m_pMale = nullptr;
  CBmpCheckBox* m_pFemale = nullptr;
  QComboBox* m_pLanguage = nullptr;
  QLineEdit* m_pHeight = nullptr;
  QComboBox* m_pHeightUnit = nullptr;
  QLineEdit* m_pWeight = nullptr;
  QComboBox* m_pWeightUnit = nullptr;
  QComboBox* m_pTestUnit = nullptr;
  QComboBox* m_pSlots[14] = {};
  QLineEdit* m_pTargets[kTargetCount] = {};  // in the order of kTargetMembers
  QLabel* m_pUnitLabels[4] = {};
  CBmpButton* m_pSave = nullptr;
  CBmpButton* m_pDelete = nullptr;

  // Static texts and the string id each one shows.
  QList<QPair<QLabel*, int>> m_texts;
  QList<QLabel*> m_columnLabels;  // the labels of the column being built, sized together
  QList<QWidget*> m_panels;  // the three framed columns
};

}  // namespace tellumar
