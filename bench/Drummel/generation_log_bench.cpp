// A navigation bar of 500 buttons generated against a recording host: once
// with the generation page showing its log (the real view, scrolled to the
// last line after every change), once with a view that only appends the
// same lines as plain text. The first stays within twice the second
// (BM_LogOverAppendOnly, the two in turn in every iteration): showing the
// log never grows with the square of its length.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <filesystem>
#include <random>

#include "Drummel/pages/other_pages.h"
#include "Drummel/pages/wizard_sheet.h"
#include "drummel_support.h"
#include "support/limit.h"
#include "support/qt_bench.h"

namespace {

namespace fs = std::filesystem;
using namespace drummel;

constexpr int kButtons = 500;

QApplication& App() { return bench_support::OffscreenApplication("generation_log_bench"); }

// The object model in this process and the shipped templates in a folder
// of the benchmark's own, for the life of the process.
struct Setting {
    fs::path folder;
    std::string templatePath;
    std::vector<NavigationButton> rows;
    Setting() {
        App();
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        std::random_device random;
        folder = fs::temp_directory_path() / ("drummel-bench-" + std::to_string(random()));
        WriteNavigationTemplates(folder, {});
        templatePath = (folder / "ClassicBlue.xml").string();
        for (int i = 0; i < kButtons; ++i)
            rows.push_back({"Page " + std::to_string(i), "page" + std::to_string(i) + ".html", "_self"});
    }
    ~Setting() {
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

Setting& Shared() {
    static Setting setting;
    return setting;
}

// The wizard sheet over the recording host, with the shared template and
// rows, ready to show its generation page.
struct GenerationSheet {
    explicit GenerationSheet(drummel_test::RecordingApplication& host, const Setting& setting)
        : sheet(&host, SheetOptions{setting.folder.string()}) {
        sheet.templatePath = setting.templatePath;
        sheet.buttons = setting.rows;
        page = static_cast<CGenerateFlashPage*>(sheet.GetPage(CWizardSheet::kGeneratePage));
    }
    // Shows the generation page and waits until it has built the bar.
    void Generate() {
        sheet.SetActivePage(CWizardSheet::kGeneratePage);
        while (page->Result() == 0) QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->Log().size());
    }
    CWizardSheet sheet;
    CGenerateFlashPage* page = nullptr;
};

// The host forgets what the last generation asked of it.
void ForgetCalls(drummel_test::RecordingApplication& host) {
    host.calls.clear();
    host.scripts.clear();
}

void GenerationPageLog(benchmark::State& state) {
    Setting& setting = Shared();
    auto host = ComPtr<drummel_test::RecordingApplication>::Adopt(new drummel_test::RecordingApplication);
    for (auto _ : state) {
        state.PauseTiming();
        auto sheet = std::make_unique<GenerationSheet>(*host.Get(), setting);
        state.ResumeTiming();
        sheet->Generate();
        state.PauseTiming();
        ForgetCalls(*host.Get());
        sheet.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(GenerationPageLog)->Unit(benchmark::kMillisecond);

// The same reports, appended to a plain text view as they come.
class AppendingLog : public IGenerationLog {
public:
    explicit AppendingLog(QPlainTextEdit& view) : m_view(view) {}
    void LogLine(const std::string& text) override {
        m_view.appendPlainText(QString::fromStdString(text) + "...");
        PumpMessages();
    }
    void Step(bool succeeded) override {
        m_view.insertPlainText(succeeded ? " ok" : " failed");
        PumpMessages();
    }
    void SetRange(int) override { PumpMessages(); }
    void ShowError(const std::string&) override {}

private:
    QPlainTextEdit& m_view;
};

// The bar generated with its reports appended to a plain read-only view.
class PlainViewGeneration {
public:
    PlainViewGeneration(drummel_test::RecordingApplication& host, const Setting& setting) : m_host(host), m_log(m_view) {
        m_request.templatePath = setting.templatePath;
        m_request.buttons = setting.rows;
        m_view.setReadOnly(true);
    }
    bool Generate() {
        int cancel = 0;
        return GenerateNavigationBar(&m_host, m_request, m_log, &cancel);
    }

private:
    drummel_test::RecordingApplication& m_host;
    GenerationRequest m_request;
    QPlainTextEdit m_view;
    AppendingLog m_log;
};

void AppendOnlyLog(benchmark::State& state) {
    Setting& setting = Shared();
    auto host = ComPtr<drummel_test::RecordingApplication>::Adopt(new drummel_test::RecordingApplication);
    for (auto _ : state) {
        PlainViewGeneration generation(*host.Get(), setting);
        benchmark::DoNotOptimize(generation.Generate());
        state.PauseTiming();
        ForgetCalls(*host.Get());
        state.ResumeTiming();
    }
}
BENCHMARK(AppendOnlyLog)->Unit(benchmark::kMillisecond);

// The generation page's log and the plain appending view, in turn in every
// iteration, the set-up of each outside its time.
void BM_LogOverAppendOnly(benchmark::State& state) {
    Setting& setting = Shared();
    auto host = ComPtr<drummel_test::RecordingApplication>::Adopt(new drummel_test::RecordingApplication);
    std::vector<double> pageSeconds, appendSeconds;
    bool built = true;
    for (auto _ : state) {
        {
            GenerationSheet sheet(*host.Get(), setting);
            const double start = bench_support::WallSeconds();
            sheet.Generate();
            pageSeconds.push_back(bench_support::WallSeconds() - start);
            ForgetCalls(*host.Get());
        }
        {
            PlainViewGeneration generation(*host.Get(), setting);
            const double start = bench_support::WallSeconds();
            built = generation.Generate() && built;
            appendSeconds.push_back(bench_support::WallSeconds() - start);
        }
        ForgetCalls(*host.Get());
    }
    if (!built) return state.SkipWithError("the navigation bar was not generated");
    // The goal is within twice the plain view. The limit, 1.2, lies between the fastest figures of
    // ten whole runs on two busy cores (0.736 to 1.0; 0.69 to 0.775 on an earlier machine, where
    // the limit was 0.97) and twice the smallest, so that a doubling of the measured work goes
    // over it.
    bench_support::CheckWithin(state, "log_per_append_only", "the generation page's log over a plain appending view",
                               bench_support::RatioOf(pageSeconds, appendSeconds), 1.2);
}
BENCHMARK(BM_LogOverAppendOnly)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

TESSEL_BENCHMARK_MAIN();
