// Start-up of the desktop program up to the first painted main window (store read, fonts, skin,
// pages), cold and warm, next to an empty window shown the same way, on the offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "text/StringTable.h"
#include "app/widgets/MainWnd.h"
#include "settings/AccountEditing.h"
#include "store/AccountList.h"
#include "store/Store.h"
#include "uikit/Skin.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes the first paint a window receives.
class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// Shows the window and waits for its first paint; returns the seconds since `start`.
double ShowAndWait(QWidget* window, Clock::time_point start) {
  PaintWatch watch;
  window->installEventFilter(&watch);
  window->show();
  while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  window->removeEventFilter(&watch);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

QTemporaryDir& Documents() {
  static QTemporaryDir dir;
  static bool filled = [] {
    tellumar::CStore store(dir.path().toStdString());
    auto list = store.LoadAccounts(0);
    for (const char16_t* name : {u"Ann", u"Bob", u"Mei"}) {
      tellumar::AccountInfo info = tellumar::NewAccountDefaults(0);
      info.m_strName = name;
      tellumar::CreateAccount(*list, info);
    }
    return store.SaveAccounts(*list);
  }();
  (void)filled;
  return dir;
}

// One start of the program up to its first paint. Cold: every skin picture is rendered from its
// source again, as in a fresh process. Warm: the pictures rendered by the previous iteration are
// reused (what a second window in the same process would cost).
void MainWindowToFirstPaint(benchmark::State& state, bool cold) {
  tellumar::CStore store(Documents().path().toStdString());
  for (auto _ : state) {
    if (cold) tellumar::ClearSkinCache();
    const auto start = Clock::now();
    auto accounts = store.LoadAccounts(tellumar::SystemLanguageOffset());
    auto window = std::make_unique<tellumar::CMainWnd>(store, std::move(accounts));
    state.SetIterationTime(ShowAndWait(window.get(), start));
    window->hide();
    window.reset();  // writes the account file again; not part of the start
  }
}

void BM_ColdStartToFirstPaint(benchmark::State& state) { MainWindowToFirstPaint(state, true); }
BENCHMARK(BM_ColdStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WarmStartToFirstPaint(benchmark::State& state) { MainWindowToFirstPaint(state, false); }
BENCHMARK(BM_WarmStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmptyWindowToFirstPaint(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setFixedSize(1024, 746);
    state.SetIterationTime(ShowAndWait(window.get(), start));
    window.reset();
  }
}
BENCHMARK(BM_EmptyWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tellumar::InstallFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
