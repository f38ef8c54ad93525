#include "app/interface/artifacts.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace lumora::app {
namespace {

constexpr size_t kMaxKept = 16;

}  // namespace

void discardArtifact(const Artifact& artifact) {
  if (artifact.ownsFile && !artifact.filePath.empty()) std::remove(artifact.filePath.c_str());
}

std::string randomId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t value = device();
    for (int j = 0; j < 8; ++j) id += kHex[(value >> (j * 4)) & 0xF];
  }
  return id;
}

ArtifactStore::~ArtifactStore() {
  for (const Artifact& artifact : artifacts_) discardArtifact(artifact);
}

Artifact ArtifactStore::put(Artifact artifact) {
  artifact.id = randomId();
  std::lock_guard lock(mutex_);
  artifacts_.push_back(artifact);
  while (artifacts_.size() > kMaxKept) {
    discardArtifact(artifacts_.front());
    artifacts_.pop_front();
  }
  Artifact description = artifact;
  description.bytes.clear();
  return description;
}

std::optional<Artifact> ArtifactStore::take(const std::string& id) {
  std::lock_guard lock(mutex_);
  for (auto it = artifacts_.begin(); it != artifacts_.end(); ++it) {
    if (it->id == id) {
      Artifact artifact = std::move(*it);
      artifacts_.erase(it);
      return artifact;
    }
  }
  return std::nullopt;
}

std::string artifactBytes(const Artifact& artifact) {
  if (artifact.filePath.empty()) return artifact.bytes;
  std::ifstream in(artifact.filePath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace lumora::app
