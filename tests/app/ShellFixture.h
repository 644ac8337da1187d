#pragma once
// A temporary documents folder with a real store, and a recorder that answers the warning
// dialogs the pages raise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "uikit/Warn.h"
#include "settings/AccountEditing.h"
#include "store/AccountList.h"
#include "store/Store.h"

namespace tellumar::test {

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_store = std::make_unique<CStore>(m_dir.path().toStdString());
    m_list = m_store->LoadAccounts(0);
    SetWarningHook([this](int mode, const QString& message) {
      m_warnings.push_back(message);
      m_modes.push_back(mode);
      return m_nextAnswer;
    });
  }
  void TearDown() override { SetWarningHook({}); }

  int AddUser(const std::u16string& name, const std::u16string& number = u"", int language = 0) {
    AccountInfo info = NewAccountDefaults(language);
    info.m_strName = name;
    info.m_strPatientNo = number;
    const int id = CreateAccount(*m_list, info);
    m_list->m_nCurrentAccountId = -1;
    return id;
  }

  // Reads the account file back the way tellumar-cli does.
  std::unique_ptr<CAccountList> Reread() { return CStore(m_dir.path().toStdString()).LoadAccounts(0); }

  QTemporaryDir m_dir;
  std::unique_ptr<CStore> m_store;
  std::unique_ptr<CAccountList> m_list;
  std::vector<QString> m_warnings;
  std::vector<int> m_modes;
  int m_nextAnswer = kWarnConfirm;
};

// Runs `act` on the next modal dialog of type T once it runs its own event loop.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(dlg);
    }
  });
  timer->start();
}

// Lets the posted commands of the skinned controls arrive.
inline void Pump() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

inline void Click(QWidget* widget, QPoint at = {}) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
  Pump();
}

}  // namespace tellumar::test
