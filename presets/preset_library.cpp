#include "presets/preset_library.h"

#include <algorithm>
#include <unordered_set>

namespace lumora::presets {
namespace {

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool hasPreset(const std::vector<Preset>& presets, std::string_view id) {
  return std::any_of(presets.begin(), presets.end(), [&](const Preset& preset) { return preset.id == id; });
}

}  // namespace

std::string presetNotFoundMessage(std::string_view id) { return "Es gibt keine Vorlage „" + std::string(id) + "“."; }

PresetLibrary::PresetLibrary(const AppConfig& config, DocumentWriter writer, Clock clock)
    : config_(config),
      writer_(std::move(writer)),
      clock_(clock ? std::move(clock) : Clock(systemNowMs)),
      activeId_(config.defaultPreset) {
  keepActiveVisible();
}

PresetLibrary::PresetLibrary(const AppConfig& config, const StateStore& store, Clock clock)
    : PresetLibrary(config, DocumentWriter{}, std::move(clock)) {
  store_ = &store;
}

std::vector<std::string> PresetLibrary::adopt(const Json* document) {
  std::vector<std::string> warnings;
  Stored next;
  const Json* custom = document == nullptr ? nullptr : findMember(*document, "customPresets");
  if (custom != nullptr && custom->is_array()) {
    const auto storedIds = recordIds(*custom);
    NormalizeOptions options;
    options.clock = clock_;
    options.idTaken = [&](std::string_view id) {
      return hasPreset(builtinPresets(), id) || hasPreset(next.customPresets, id) || storedIds.contains(id);
    };
    for (const Json& element : *custom) {
      auto preset = normalizePreset(&element, options);
      if (!preset) {
        warnings.push_back("Eigene Vorlagen konnten nicht geladen werden: " + preset.message());
        continue;
      }
      if (!hasPreset(builtinPresets(), preset->id)) next.customPresets.push_back(std::move(preset).value());
    }
  }
  const Json* visible = document == nullptr ? nullptr : findMember(*document, "visiblePresets");
  if (visible != nullptr && visible->is_array()) {
    // Only texts can name a template; other elements never match.
    std::vector<std::string> ids;
    for (const Json& element : *visible) {
      if (element.is_string()) ids.push_back(element.get<std::string>());
    }
    next.visibleIds = std::move(ids);
  }
  stored_ = std::move(next);
  keepActiveVisible();
  return warnings;
}

std::vector<const Preset*> PresetLibrary::allPresets() const {
  std::vector<const Preset*> all;
  all.reserve(builtinPresets().size() + customPresets().size());
  for (const Preset& preset : builtinPresets()) all.push_back(&preset);
  for (const Preset& preset : customPresets()) all.push_back(&preset);
  return all;
}

const Preset* PresetLibrary::find(std::string_view id) const {
  for (const Preset* preset : allPresets()) {
    if (preset->id == id) return preset;
  }
  return nullptr;
}

const Preset& PresetLibrary::preset(std::string_view id) const {
  const Preset* found = find(id);
  return found != nullptr ? *found : builtinPresets().front();
}

bool PresetLibrary::idInUse(std::string_view id) const { return find(id) != nullptr; }

std::vector<std::string> PresetLibrary::allIds(const Stored& stored) const {
  std::vector<std::string> ids;
  for (const Preset& preset : builtinPresets()) ids.push_back(preset.id);
  for (const Preset& preset : stored.customPresets) ids.push_back(preset.id);
  return ids;
}

std::vector<std::string> PresetLibrary::effectiveVisibleIds(const Stored& stored) const {
  std::vector<std::string> all = allIds(stored);
  if (!config_.visibilityManagement || !stored.visibleIds) return all;
  const std::unordered_set<std::string_view> existing(all.begin(), all.end());
  std::vector<std::string> listed;
  for (const std::string& id : *stored.visibleIds) {
    if (existing.count(id) != 0) listed.push_back(id);  // repeated ids stay repeated
  }
  return listed.empty() ? all : listed;
}

std::vector<std::string> PresetLibrary::storedVisiblePresetIds() const { return effectiveVisibleIds(stored_); }

std::vector<const Preset*> PresetLibrary::visiblePresets() const {
  const std::vector<std::string> visible = storedVisiblePresetIds();
  std::vector<const Preset*> presets;
  for (const Preset* preset : allPresets()) {
    if (contains(visible, preset->id)) presets.push_back(preset);
  }
  return presets;
}

bool PresetLibrary::isVisible(std::string_view id) const { return contains(storedVisiblePresetIds(), id); }

void PresetLibrary::selectPreset(std::string_view id) {
  activeId_ = std::string(id);
  keepActiveVisible();
}

void PresetLibrary::keepActiveVisible() {
  if (isVisible(activeId_)) return;
  const std::vector<const Preset*> visible = visiblePresets();
  activeId_ = visible.empty() ? builtinPresets().front().id : visible.front()->id;
}

std::string PresetLibrary::documentOf(const Stored& stored) const {
  Json custom = Json::array();
  for (const Preset& preset : stored.customPresets) custom.push_back(presetToJson(preset));
  Json document = Json::object();
  document["customPresets"] = std::move(custom);
  document["visiblePresets"] = effectiveVisibleIds(stored);
  return toCompactJson(document);
}

std::string PresetLibrary::stateDocument() const { return documentOf(stored_); }

core::Status PresetLibrary::commit(Stored next) {
  stored_ = std::move(next);
  keepActiveVisible();
  return core::Done{};
}

std::vector<std::string> PresetLibrary::takeOver(const std::optional<std::string>& text) {
  if (text == onDisk_) return {};  // what the library holds already
  onDisk_ = text;
  std::optional<Json> document;
  if (text && !text->empty()) {
    if (auto parsed = parseJson(*text); parsed && parsed->is_object()) document = std::move(parsed).value();
  }
  return adopt(document ? &*document : nullptr);
}

std::vector<std::string> PresetLibrary::refresh() {
  if (store_ == nullptr) return {};
  auto text = store_->load();
  if (!text) return {};
  return takeOver(*text);
}

core::Status PresetLibrary::change(const std::function<core::Status()>& edit) {
  if (changing_) return edit();
  changing_ = true;
  struct Leave {
    bool& changing;
    ~Leave() { changing = false; }
  } leave{changing_};

  if (store_ == nullptr) {
    const Stored before = stored_;
    const std::string active = activeId_;
    core::Status status = edit();
    if (status && writer_ && !writer_(documentOf(stored_))) status = core::Error{std::string(kStoreFailedMessage)};
    if (!status) {
      stored_ = before;
      activeId_ = active;
    }
    return status;
  }

  std::optional<Stored> disk;
  std::string diskActive;
  bool editFailed = false;
  std::string written;
  core::Status status = store_->update([&](const std::optional<std::string>& stored) -> core::Result<std::string> {
    takeOver(stored);
    disk = stored_;
    diskActive = activeId_;
    if (auto edited = edit(); !edited) {
      editFailed = true;
      return edited.error();
    }
    written = documentOf(stored_);
    return written;
  });
  if (status) {
    onDisk_ = std::move(written);
    return status;
  }
  if (disk) {
    stored_ = std::move(*disk);
    activeId_ = diskActive;
  }
  return editFailed ? status : core::Error{std::string(kStoreFailedMessage)};
}

core::Status PresetLibrary::storeDocument(const std::string& text) {
  if (store_ != nullptr) {
    auto stored = store_->update([&](const std::optional<std::string>&) -> core::Result<std::string> { return text; });
    if (!stored) return stored;
  } else if (writer_) {
    if (auto written = writer_(text); !written) return written;
  }
  takeOver(text);
  return core::Done{};
}

core::Status PresetLibrary::requireManagement() const {
  if (!config_.visibilityManagement) return core::Error{std::string(kManagementOffMessage)};
  return core::Done{};
}

core::Status PresetLibrary::setPresetVisibility(std::string_view id, bool visible) {
  if (auto available = requireManagement(); !available) return available;
  return change([&]() -> core::Status {
    if (find(id) == nullptr) return core::Error{presetNotFoundMessage(id)};
    std::vector<std::string> ids;
    for (std::string& listed : storedVisiblePresetIds()) {
      if (!contains(ids, listed)) ids.push_back(std::move(listed));
    }
    if (visible && !contains(ids, id)) ids.emplace_back(id);
    if (!visible) std::erase(ids, id);
    if (ids.empty()) return core::Error{std::string(kKeepOneVisibleMessage)};
    Stored next = stored_;
    next.visibleIds = std::move(ids);
    return commit(std::move(next));
  });
}

core::Status PresetLibrary::showAllPresets() {
  if (auto available = requireManagement(); !available) return available;
  return change([&]() -> core::Status {
    Stored next = stored_;
    next.visibleIds = allIds(stored_);
    return commit(std::move(next));
  });
}

core::Status PresetLibrary::deletePreset(std::string_view id) {
  if (auto available = requireManagement(); !available) return available;
  return change([&]() -> core::Status {
    const Preset* found = find(id);
    if (found == nullptr) return core::Error{presetNotFoundMessage(id)};
    if (found->builtin) return core::Error{std::string(kBuiltinNotDeletableMessage)};
    Stored next = stored_;
    std::erase_if(next.customPresets, [&](const Preset& preset) { return preset.id == id; });
    // The effective list without the deleted template; when it listed nothing
    // else, every remaining template becomes visible.
    next.visibleIds = effectiveVisibleIds(next);
    return commit(std::move(next));
  });
}

core::Status PresetLibrary::takeOverImport(std::vector<Preset> customPresets,
                                           const std::vector<std::string>& importedIds) {
  if (auto available = requireManagement(); !available) return available;
  return change([&]() -> core::Status {
    Stored next = stored_;
    next.customPresets = std::move(customPresets);
    std::vector<std::string> visible = effectiveVisibleIds(next);
    for (const std::string& id : importedIds) {
      if (!contains(visible, id)) visible.push_back(id);
    }
    next.visibleIds = std::move(visible);
    return commit(std::move(next));
  });
}

core::Status PresetLibrary::savePreset(Preset preset, std::string_view editingId) {
  if (auto available = requireManagement(); !available) return available;
  return change([&]() -> core::Status {
    Stored next = stored_;
    if (!editingId.empty()) {
      auto place = std::find_if(next.customPresets.begin(), next.customPresets.end(),
                                [&](const Preset& p) { return p.id == editingId; });
      if (place == next.customPresets.end()) return core::Error{std::string(kPresetGoneMessage)};
      preset.id = std::string(editingId);
      *place = preset;
    } else {
      // Another program may have taken the id since it was made.
      if (idInUse(preset.id)) preset.id = newPresetId(preset.name);
      next.customPresets.push_back(preset);
    }
    std::vector<std::string> visible = effectiveVisibleIds(next);
    if (!contains(visible, preset.id)) visible.push_back(preset.id);
    next.visibleIds = std::move(visible);
    if (auto status = commit(std::move(next)); !status) return status;
    activeId_ = preset.id;
    return core::Done{};
  });
}

std::string PresetLibrary::newPresetId(std::string_view name) const {
  return uniqueId(makePresetId(name, clock_()), [this](std::string_view id) { return idInUse(id); });
}

}  // namespace lumora::presets
