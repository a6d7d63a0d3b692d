#include "editor/recovery.h"

#include <utility>

#include "catalogue/catalogue.h"
#include "editor/editor.h"
#include "editor/map_io.h"
#include "kelmar_version.h"
#include "map/list_copy.h"
#include "map/map_file.h"
#include "map/map_history.h"
#include "platform/file_reading.h"
#include "platform/file_writing.h"
#include "platform/path_text.h"

namespace kelmar {

namespace {

// Maps this small are prepared on the editor's thread: the fresh memory
// costs less than handing the work to the thread and back.
constexpr size_t kPrepareInline = 4096;
// How long quitting waits for a snapshot still being written.
constexpr int kQuitWaitMs = 10000;

// The reason without the path: "No space left on device", "Not a directory".
std::string KindOf(const std::string& error) {
  const size_t colon = error.rfind(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

}  // namespace

struct Recovery::Job {
  MapCopy copy;
  std::shared_ptr<const Catalogue> textureNames;  // names only
  std::string mapPath;
  std::string base;
  uint64_t changes = 0;
  uint64_t loads = 0, saves = 0;  // the Recovery's, when the copy caught up
  // Results, read once the worker is idle.
  std::optional<HistoryWrite> written;
  std::string error;

  // Room for the slots given and for what painting adds meanwhile.
  void Prepare(size_t tiles, size_t sectors, size_t things) {
    auto room = [](size_t slots) { return slots + slots / 4 + 1024; };
    copy.tiles.Prepare(room(tiles));
    copy.sectors.Prepare(room(sectors));
    copy.things.Prepare(room(things));
  }
  void Write() {
    const std::string bytes = SerializeMap(copy, *textureNames);
    // The storage goes back here, off the frame.
    copy = MapCopy{};
    written = WriteHistoryFile(mapPath, bytes, HistoryKind::kSnapshot, &error, base);
  }
};

namespace {

std::string BaseOf(const Editor& editor) {
  return editor.diskBase.empty() ? std::string(kNewMapBase) : editor.diskBase;
}

}  // namespace

uint64_t MapChanges(const Editor& editor) {
  return editor.tiles.Changes() + editor.sectors.Changes() + editor.things.Changes();
}

Recovery::Recovery(LineSink warn) : warn_(std::move(warn)) {}

Recovery::~Recovery() = default;

void Recovery::AtStart(const Editor& editor) {
  const auto found = FindUnsavedSnapshots(JoinPath(editor.workDir, "maps"));
  if (!found || !warn_) return;
  std::string line = "Unsaved edits were kept: " + std::to_string(found->count) + " recovery snapshot";
  line += found->count == 1 ? " that no map file holds" : "s that no map file holds";
  line += "; the newest is " + found->newest + ", ";
  const std::string& map = found->mapPath;
  using Map = UnsavedSnapshots::Map;
  switch (found->map) {
    case Map::kMissing: line += "and " + map + " does not exist"; break;
    case Map::kIsTheBase: line += "edits made to " + map + " as it is now"; break;
    case Map::kNotTheBase:
      line += found->fromNewMap ? "edits of an empty map, not of " + map
                                : "edits of another version than " + map + " holds now";
      break;
    case Map::kBaseUnknown: line += "which differs from " + map; break;
  }
  line += " (keep the map before restoring: see docs/recovery.md, installed as " +
          std::string(kKelmarDocDir) + "/docs/recovery.md)";
  warn_(line);
}

void Recovery::AfterFrame(Editor& editor, uint32_t nowMs) {
  const uint64_t changes = MapChanges(editor);
  const bool unsaved = changes != editor.changesOnDisk;
  const bool inSnapshot = haveSnapshot_ && changes == snapshotChanges_;

  if (phase_ == Phase::kWriting) {
    if (!worker_.Idle()) return;
    FinishWriting(editor);
  }
  // A save or load while a copy was under way makes it pointless.
  if (!unsaved && (phase_ == Phase::kPreparing || phase_ == Phase::kCopying)) {
    if (phase_ == Phase::kPreparing && !worker_.Idle()) return;
    phase_ = Phase::kIdle;
    job_.reset();
  }
  if (!unsaved || inSnapshot) {
    changedSinceMs_.reset();
  } else if (!changedSinceMs_) {
    changedSinceMs_ = nowMs;
  }

  if (phase_ == Phase::kIdle) {
    if (!changedSinceMs_ || nowMs - *changedSinceMs_ < kIntervalMs) return;
    StartSnapshot(editor);
  }
  if (phase_ == Phase::kPreparing) {
    if (!worker_.Idle()) return;
    job_->copy.tiles.Begin(editor.tiles);
    job_->copy.sectors.Begin(editor.sectors);
    job_->copy.things.Begin(editor.things);
    phase_ = Phase::kCopying;
  }
  if (phase_ == Phase::kCopying) CopyPiece(editor);
}

std::optional<uint32_t> Recovery::MsUntilDue(uint32_t nowMs) const {
  if (Busy()) return 0;
  if (!changedSinceMs_) return std::nullopt;
  const uint32_t waited = nowMs - *changedSinceMs_;
  return waited >= kIntervalMs ? 0 : kIntervalMs - waited;
}

void Recovery::StartSnapshot(Editor& editor) {
  // The catalogue does not change after start-up; the writer keeps its own
  // reference so that it can outlive the editor at exit.
  if (!textureNames_) {
    auto names = std::make_shared<Catalogue>();
    names->textureNames = editor.catalogue.textureNames;
    textureNames_ = std::move(names);
  }
  job_ = std::make_shared<Job>();
  job_->textureNames = textureNames_;
  phase_ = Phase::kPreparing;
  const size_t tiles = editor.tiles.SlotCount(), sectors = editor.sectors.SlotCount(),
               things = editor.things.SlotCount();
  if (tiles + sectors + things <= kPrepareInline) {
    job_->Prepare(tiles, sectors, things);
    return;
  }
  std::shared_ptr<Job> job = job_;
  worker_.Start([job, tiles, sectors, things] { job->Prepare(tiles, sectors, things); });
}

void Recovery::CopyPiece(Editor& editor) {
  MapCopy& copy = job_->copy;
  size_t budget = kSlotsPerPause;
  if (!copy.tiles.Step(editor.tiles, budget) || !copy.sectors.Step(editor.sectors, budget) ||
      !copy.things.Step(editor.things, budget)) {
    StartSnapshot(editor);  // the lists outgrew the room: start over, larger
    return;
  }
  if (!copy.tiles.CaughtUp(editor.tiles) || !copy.sectors.CaughtUp(editor.sectors) ||
      !copy.things.CaughtUp(editor.things))
    return;
  copy.tiles.Finish(editor.tiles);
  copy.sectors.Finish(editor.sectors);
  copy.things.Finish(editor.things);
  copy.unresolvedNames = editor.unresolvedNames;

  job_->mapPath = MapPath(editor);
  job_->base = BaseOf(editor);
  job_->changes = MapChanges(editor);
  job_->loads = loads_;
  job_->saves = saves_;
  snapshotChanges_ = job_->changes;
  haveSnapshot_ = true;
  changedSinceMs_.reset();
  std::shared_ptr<Job> job = job_;
  worker_.Start([job] { job->Write(); });
  phase_ = Phase::kWriting;
}

void Recovery::FinishWriting(const Editor&) {
  const std::shared_ptr<Job> job = std::move(job_);
  phase_ = Phase::kIdle;
  if (!job->written) {
    haveSnapshot_ = false;  // try again, and on quit
    Report(job->error);
    return;
  }
  // Saved while the snapshot was on its way (and not loaded since): the
  // save holds a later state of the same edits.
  if (job->loads == loads_ && job->saves != saves_) {
    RemoveFile(job->written->path);
    return;
  }
  Note(job->written->pruneNote);
  Keep(job->written->path, job->loads);
}

void Recovery::Keep(const std::string& path, uint64_t loads) {
  const auto status = StatFile(path);
  Written written{path, status ? status->size : 0};
  last_ = written;
  // A snapshot taken before a load belongs to what that load replaced.
  if (loads == loads_) lineage_.push_back(written);
  written_.push_back(path);
}

bool Recovery::SnapshotCurrent(uint64_t changes) const {
  if (!haveSnapshot_ || changes != snapshotChanges_ || phase_ != Phase::kIdle) return false;
  // Another editor's save, or a person, may have removed it since.
  const auto status = StatFile(last_.path);
  return status && status->regular && status->size == last_.size;
}

void Recovery::Report(const std::string& error) {
  if (!reported_.insert(KindOf(error)).second || !warn_) return;
  warn_("Cannot write a recovery snapshot (" + error + "); the maps are untouched, the editor goes on");
}

void Recovery::Note(const std::string& line) {
  if (line.empty() || !reported_.insert("pruned").second || !warn_) return;
  warn_(line);
}

bool Recovery::WaitIdle(const Editor& editor, int ms) {
  if (phase_ == Phase::kWriting || phase_ == Phase::kPreparing) {
    if (!worker_.WaitIdle(ms)) return false;
  }
  if (phase_ == Phase::kWriting) FinishWriting(editor);
  return phase_ != Phase::kWriting;
}

void Recovery::BeforeQuit(Editor& editor) { WriteNow(editor); }

void Recovery::BeforeLoad(Editor& editor) {
  WriteNow(editor);
  ++loads_;
  lineage_.clear();
}

void Recovery::AfterSave(const Editor&, std::string_view) {
  ++saves_;
  for (const Written& written : lineage_) RemoveFile(written.path);
  lineage_.clear();
}

void Recovery::WriteNow(Editor& editor) {
  if (phase_ == Phase::kWriting || phase_ == Phase::kPreparing) worker_.WaitIdle(kQuitWaitMs);
  if (phase_ == Phase::kWriting && worker_.Idle()) FinishWriting(editor);
  const uint64_t changes = MapChanges(editor);
  if (changes == editor.changesOnDisk || SnapshotCurrent(changes)) return;
  // The editor's thread is free to write this one itself.
  phase_ = Phase::kIdle;
  job_.reset();
  std::string error;
  const std::string mapPath = MapPath(editor);
  const auto written =
      WriteHistoryFile(mapPath, SerializeMap(editor), HistoryKind::kSnapshot, &error, BaseOf(editor));
  if (!written) {
    haveSnapshot_ = false;
    Report(error);
    return;
  }
  Note(written->pruneNote);
  snapshotChanges_ = changes;
  haveSnapshot_ = true;
  Keep(written->path, loads_);
}

}  // namespace kelmar
