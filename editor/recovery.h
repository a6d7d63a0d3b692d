// Recovery snapshots of unsaved edits. While the map lists differ from what
// was last saved or loaded, a snapshot of them (the bytes a save would
// write) goes to maps/.history/ at most every 30 seconds of the editor's
// clock, and once more when the user quits or U replaces the lists; see
// map/map_history.h for the names and how many are kept. A large map is
// copied a piece at a time between frames and written by a background
// thread, so no frame waits for it. A save removes the snapshots this run
// wrote since its last load (older states of what it saved); other
// snapshots stay. A snapshot is trusted as current only while its file is
// still there. Failures never touch a map file or stop the editor; each
// kind of problem is reported once per run.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "editor/map_io.h"
#include "platform/background_worker.h"
#include "platform/line_sink.h"
#include "platform/log.h"

namespace kelmar {

class Catalogue;
struct Editor;

// Grows with every change to the map lists (see MapList::Changes).
uint64_t MapChanges(const Editor& editor);

class Recovery : public MapFileListener {
 public:
  static constexpr uint32_t kIntervalMs = 30000;
  // Slots copied per pause between frames: a few hundred kilobytes, a
  // fraction of a millisecond; a million-entity map takes about two seconds.
  static constexpr size_t kSlotsPerPause = 8192;

  explicit Recovery(LineSink warn = WriteStderrLine);
  ~Recovery() override;
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

  // At start-up: one line when maps/.history holds snapshots whose map
  // file does not hold them, naming the newest and saying how it relates
  // to its map file (FindUnsavedSnapshots).
  void AtStart(const Editor& editor);
  // After every frame; `nowMs` is the editor's Clock.
  void AfterFrame(Editor& editor, uint32_t nowMs);
  // When the user quits: a last snapshot of unsaved changes, written before
  // this returns (a snapshot still being written is waited for, bounded).
  void BeforeQuit(Editor& editor);
  // U: unsaved changes are kept as on quitting before the lists go.
  void BeforeLoad(Editor& editor) override;
  // O: the snapshots of this run since its last load are older states of
  // what was saved.
  void AfterSave(const Editor& editor, std::string_view bytes) override;

  // Waits up to `ms` for a snapshot being written; true when none is.
  bool WaitIdle(const Editor& editor, int ms);
  // True while a snapshot is being copied or written.
  bool Busy() const { return phase_ != Phase::kIdle; }
  // Milliseconds from `nowMs` until AfterFrame has work that no change to
  // the map brings: 0 while a snapshot is on its way, the time left until
  // the next one is due, nullopt when none will be.
  std::optional<uint32_t> MsUntilDue(uint32_t nowMs) const;
  // Snapshots written so far (paths).
  const std::vector<std::string>& written() const { return written_; }

  struct Job;  // one snapshot on its way to disk

 private:
  enum class Phase { kIdle, kPreparing, kCopying, kWriting };

  void StartSnapshot(Editor& editor);
  void CopyPiece(Editor& editor);
  void FinishWriting(const Editor& editor);
  void Report(const std::string& error);
  // Writes a snapshot now, on this thread, unless the changes are in one.
  void WriteNow(Editor& editor);
  bool SnapshotCurrent(uint64_t changes) const;
  void Keep(const std::string& path, uint64_t loads);
  // A line about pruned history, once per run.
  void Note(const std::string& line);

  struct Written {
    std::string path;
    uint64_t size = 0;
  };

  LineSink warn_;
  Phase phase_ = Phase::kIdle;
  uint64_t snapshotChanges_ = 0;  // MapChanges of the last snapshot taken
  bool haveSnapshot_ = false;
  Written last_;                 // the last snapshot written
  std::vector<Written> lineage_;  // written since the last load
  uint64_t loads_ = 0, saves_ = 0;
  std::optional<uint32_t> changedSinceMs_;  // first change not in a snapshot
  std::shared_ptr<Job> job_;
  std::shared_ptr<const Catalogue> textureNames_;  // names only, for the writer
  std::set<std::string> reported_;  // kinds of failure already reported
  std::vector<std::string> written_;
  BackgroundWorker worker_;  // last: goes first, before what its job uses
};

}  // namespace kelmar
