// The template library: the built-in templates followed by the user's own,
// which of them are visible, and which one is active. Every change is written
// as one complete state document before it counts as done. On the state file
// a change first takes over the document as it is on disk (under the file's
// lock), so a change another program stored meanwhile is kept, and a failed
// write leaves memory as the disk is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "presets/app_config.h"
#include "presets/clock.h"
#include "presets/preset.h"
#include "presets/state_store.h"

namespace lumora::presets {

inline constexpr std::string_view kKeepOneVisibleMessage = "Mindestens eine Vorlage muss sichtbar bleiben.";
inline constexpr std::string_view kStoreFailedMessage =
    "Die Vorlage konnte nicht gespeichert werden. Bitte Vorlagen exportieren und große Logos verkleinern.";
inline constexpr std::string_view kBuiltinNotDeletableMessage =
    "Fest eingebaute Vorlagen können nicht gelöscht werden.";
inline constexpr std::string_view kPresetGoneMessage = "Vorlage wurde nicht gefunden.";
inline constexpr std::string_view kManagementOffMessage = "Vorlagen lassen sich in dieser Ausgabe nicht verwalten.";
// "Es gibt keine Vorlage „{id}“."
std::string presetNotFoundMessage(std::string_view id);

// Stores one state document text; fails with the system's text.
using DocumentWriter = std::function<core::Status(const std::string& document)>;

class PresetLibrary {
 public:
  // `config` must outlive the library. Without a writer changes stay in
  // memory; without a clock the system clock makes ids.
  explicit PresetLibrary(const AppConfig& config, DocumentWriter writer = {}, Clock clock = {});
  // A library kept in the state file of `store` (which must outlive it).
  PresetLibrary(const AppConfig& config, const StateStore& store, Clock clock = {});

  // Takes over a state document (the file read at start-up, or a document the
  // page stored): `customPresets` and `visiblePresets` count when they are
  // arrays. Own templates that fail normalisation are skipped one by one, each
  // with a warning in the result; ids of built-in templates are dropped. The
  // active template stays when it is still visible. Writes nothing.
  std::vector<std::string> adopt(const Json* document);

  const AppConfig& config() const { return config_; }
  const std::vector<Preset>& builtinPresets() const { return config_.presets; }
  const std::vector<Preset>& customPresets() const { return stored_.customPresets; }
  // Built-in templates in configuration order, then the own ones in theirs.
  std::vector<const Preset*> allPresets() const;

  // The first template with that id, or null.
  const Preset* find(std::string_view id) const;
  // The first template with that id, else the first built-in template.
  const Preset& preset(std::string_view id) const;
  // The active template.
  const Preset& preset() const { return preset(activeId_); }
  // Whether a built-in or own template has that id.
  bool idInUse(std::string_view id) const;

  // The effective visibility list: the stored ids that name a template, in
  // stored order; every id in library order when nothing usable is stored or
  // visibility management is off.
  std::vector<std::string> storedVisiblePresetIds() const;
  std::vector<const Preset*> visiblePresets() const;
  bool isVisible(std::string_view id) const;

  const std::string& activePresetId() const { return activeId_; }
  // Makes the template active; one that is not visible (or names nothing)
  // gives way to the first visible template, as the lists on screen do.
  void selectPreset(std::string_view id);

  // The state document of the current state, compact JSON.
  std::string stateDocument() const;

  // Runs `edit` as one change: on the state file, under its lock, after the
  // library has taken over the document as it is on disk now; the changes
  // `edit` makes through the calls below are stored as one document before
  // the lock is released. When `edit` or the write fails, nothing is stored
  // and the library holds what the disk holds (kStoreFailedMessage for a
  // failed write). Calls inside `edit` join its change.
  core::Status change(const std::function<core::Status()>& edit);
  // Takes over the state file as it is now (no change, nothing written);
  // gives the warnings of adopt.
  std::vector<std::string> refresh();
  // Stores a whole document given from outside, unchanged, and takes it over
  // (a document that cannot be used gives no own templates). Fails with the
  // system's text.
  core::Status storeDocument(const std::string& text);

  // Shows or hides one template. Hiding the last visible one fails with
  // kKeepOneVisibleMessage and changes nothing.
  core::Status setPresetVisibility(std::string_view id, bool visible);
  // Makes every template visible ("ALLE ANZEIGEN").
  core::Status showAllPresets();
  // Deletes an own template (every entry with that id) and drops it from the
  // visibility list; deleting the only visible one makes all visible.
  core::Status deletePreset(std::string_view id);

  // Takes over the result of an import in one write: `customPresets` becomes
  // the own list and every imported id is made visible.
  core::Status takeOverImport(std::vector<Preset> customPresets, const std::vector<std::string>& importedIds);

  // Stores a template from the editor in one write and makes it active and
  // visible: a new one (empty `editingId`) is appended, an edited one keeps
  // its place and id. Fails with kPresetGoneMessage when the edited template
  // was deleted meanwhile.
  core::Status savePreset(Preset preset, std::string_view editingId);

  // A fresh id for a template the program makes (new, copied): makePresetId
  // of the name at the clock's time, with "-2", "-3", … when it is in use.
  std::string newPresetId(std::string_view name) const;
  std::int64_t now() const { return clock_(); }

  // Fails with kManagementOffMessage when visibility management is off.
  core::Status requireManagement() const;

 private:
  // What the state file holds.
  struct Stored {
    std::vector<Preset> customPresets;
    std::optional<std::vector<std::string>> visibleIds;  // nothing when no list is stored
  };

  std::vector<std::string> allIds(const Stored& stored) const;
  std::vector<std::string> effectiveVisibleIds(const Stored& stored) const;
  std::string documentOf(const Stored& stored) const;
  // Makes `next` the state of the change at hand.
  core::Status commit(Stored next);
  // Takes over a stored document text (nothing: no document); gives the
  // warnings of adopt.
  std::vector<std::string> takeOver(const std::optional<std::string>& text);
  // The active template falls back to the first visible one when hidden.
  void keepActiveVisible();

  const AppConfig& config_;
  DocumentWriter writer_;
  const StateStore* store_ = nullptr;
  Clock clock_;
  Stored stored_;
  std::string activeId_;
  bool changing_ = false;
  // The document last read from or written to the state file.
  std::optional<std::string> onDisk_;
};

}  // namespace lumora::presets
