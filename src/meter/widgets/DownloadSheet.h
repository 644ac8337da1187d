#pragma once
// The download sheet: the automatic or manual choice of the meter, the model list with the
// selected meter's picture, the Start button, a busy bar, the status line and the table of the
// results read. Start runs the download engine on its worker thread; everything the worker
// reports is posted to this thread in the order it was produced.

#include <QPixmap>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "meter/Download.h"
#include "meter/MeterLink.h"
#include "uikit/Sheet.h"

class QComboBox;
class QLabel;
class QProgressBar;

namespace tellumar {

class CBmpButton;
class CBmpCheckBox;
class CColorListCtrl;

class CDownloadSheet : public CSheet, public IDownloadObserver {
  Q_OBJECT

 public:
  enum : int {
    IDC_START = 4097,
    IDC_PROGRESS = 4098,
    IDC_RESULTS = 4099,
    IDC_AUTOMATIC = 4100,
    IDC_MANUAL = 4101,
    IDC_AUTOMATIC_TEXT = 4102,
    IDC_MANUAL_TEXT = 4103,
    IDC_MODEL_LIST = 4104,
  };
  // Where the meter pictures go (each 200 x 250).
  static constexpr QRect kPictureArea{30, 230, 400, 250};
  static constexpr QPoint kGlucosePos{30, 230};
  static constexpr QPoint kDovrPos{230, 230};
  static constexpr QPoint kOrlanthPos{130, 230};

  // With TELLUMAR_METER_PORT set (the demo meter, tests) the cable is that device and Bluetooth
  // is not tried.
  CDownloadSheet(QWidget* parent, CAccountList& accounts, CStore& store);
  // Waits for a running download to end; a worker waiting for the warning dialog is let go.
  ~CDownloadSheet() override;

  // Refuses with "Download procedure is not complete. Please wait." while a download runs.
  bool CanLeave() override;
  // The sheet comes to the front or the user changed: clears the last results and rebuilds the
  // texts when the account or its language changed.
  void Refresh() override;

  // Starts a download for the logged-in account; does nothing while one runs.
  void Start();
  // The program is ending: a running download stops at its next exchange, saves every year it
  // read, and its years and stamp reach the account list (and the account file) before this
  // returns. A worker waiting for the connection warning is let go without it.
  void FinishForExit();
  bool IsRunning() const { return m_bRunning; }

  // The link the downloads use (tests set its Bluetooth directory and silent-read limit).
  CMeterLink& Link() { return m_link; }
  void SetBluetoothEnabled(bool enabled);

  int MeterModel() const { return m_nMeterModel; }
  bool IsManual() const { return m_bManual; }
  int ShownAccountId() const { return m_nShownAccountId; }
  int ShownLanguage() const { return m_nShownLanguage; }
  QString StatusText() const;
  QString TitleText() const;
  QString ExplanationText(bool manual) const;
  CColorListCtrl* Table() const { return m_pTable; }
  CBmpButton* StartButton() const { return m_pStart; }
  CBmpCheckBox* Choice(bool manual) const { return manual ? m_pManual : m_pAutomatic; }
  QComboBox* ModelList() const { return m_pModelList; }
  QProgressBar* ProgressBar() const { return m_pProgress; }
  // Every label of the sheet with its text, for checking that none is cut off.
  QList<QLabel*> Labels() const;

  // --- IDownloadObserver: called on the worker thread, applied on this one ---
  void OnClearTable() override;
  void OnStatus(const std::u16string& text) override;
  void OnInsertRow(int row, const std::array<std::u16string, 5>& cells) override;
  void OnSelectModel(int model) override;
  void OnMarquee(bool run) override;
  void OnStartButtonEnabled(bool enabled) override;
  void ShowConnectionWarning(const std::u16string& text) override;
  void OnAccountWriteBack(const AccountWriteBack& writeBack) override;
  void OnFinished(const DownloadResult& result) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void BuildControls();
  void ApplyTexts();
  void ClearResults();
  void OnChoice(bool manual);
  void OnModelSelected(int index);
  void SetStatus(const QString& text);
  // Applies the account write-back the worker left, if any, and writes the account file.
  void ApplyPendingWriteBack();
  // Runs `apply` on this sheet's thread after everything posted before it.
  template <typename F>
  void Post(F&& apply);

  bool m_bRunning = false;  // from Start until the posted end of the download
  bool m_bWarningShowing = false;  // the connection warning is up and its worker waits for it
  bool m_bManual = false;
  int m_nMeterModel = kModelNone;
  int m_nShownAccountId = -1;
  int m_nShownLanguage = -1;

  QPixmap m_bmpBackground;
  QPixmap m_bmpGlucose;
  QPixmap m_bmpDovr;
  QPixmap m_bmpOrlanth;

  QLabel* m_pTitle = nullptr;
  CBmpCheckBox* m_pAutomatic = nullptr;
  CBmpCheckBox* m_pManual = nullptr;
  QLabel* m_pAutomaticText = nullptr;
  QLabel* m_pManualText = nullptr;
  QComboBox* m_pModelList = nullptr;
  CBmpButton* m_pStart = nullptr;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pStatus = nullptr;
  CColorListCtrl* m_pTable = nullptr;

  // What the worker and this thread hand each other. The worker waits while the warning dialog
  // is up; closing lets it go without the dialog.
  std::mutex m_handOverMutex;
  std::condition_variable m_warningClosed;
  bool m_bWarningDone = false;
  bool m_bClosing = false;
  // Left by the worker for this thread; taken by whichever comes first of the posted call and
  // FinishForExit.
  std::optional<AccountWriteBack> m_pendingWriteBack;

  // Declared last: the engine is stopped (joined) before the link and the controls go.
  CMeterLink m_link;
  std::unique_ptr<CDownloadEngine> m_engine;
};

}  // namespace tellumar
