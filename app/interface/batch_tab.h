// The batch tab ("Serienerstellung"): reading a spreadsheet, its table, the
// run in the background with its progress, and the archive for saving.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/interface/view_patch.h"
#include "batch/batch_run.h"
#include "json/json_text.h"

namespace lumora::app {

class InterfaceController;

class BatchTab {
 public:
  explicit BatchTab(InterfaceController& controller);
  ~BatchTab();

  // Start-up: the scheme list follows the batch template.
  void start(ViewPatch& view);

  bool handles(const std::string& control) const;
  void handle(ViewPatch& view, const std::string& control, const Json& event);

 private:
  // A run in the background; the page polls it for progress.
  struct Job {
    std::vector<batch::BatchRow> rows;
    batch::BatchSettings settings;
    std::string path;
    std::atomic<size_t> done{0};
    std::atomic<size_t> total{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> stop{false};
    core::Result<batch::BatchOutcome> outcome{core::Error{""}};
    std::thread thread;
  };

  void followTemplate(ViewPatch& view, const std::string& id);
  void onFile(ViewPatch& view, const Json& event);
  void renderTable(ViewPatch& view);
  void hideResults(ViewPatch& view);
  void discardArchive();
  void run(ViewPatch& view);
  void poll(ViewPatch& view);
  void download(ViewPatch& view);
  void saveSample(ViewPatch& view);

  InterfaceController& controller_;
  std::string presetId_;  // the template chosen in the batch list
  std::string scheme_;    // empty while the scheme list shows no option
  std::string format_ = "both";
  batch::BatchTracking tracking_;
  std::vector<batch::BatchRow> rows_;
  std::string archivePath_;  // the archive of the last successful run, or empty
  std::unique_ptr<Job> job_;
};

}  // namespace lumora::app
