// Files the program made for the user to save (PNG, SVG, ZIP, JSON). They stay
// on this side of the page: the desktop host writes them after its save
// dialog, the browser front end hands them out as downloads.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::app {

struct Artifact {
  std::string id;         // random, unguessable; names the artifact in a download address
  std::string name;       // suggested file name with extension
  std::string extension;  // without dot
  std::string mediaType;
  std::string bytes;      // the content, unless it lies in `filePath`
  std::string filePath;   // a file holding a large content
  bool ownsFile = false;  // the file is a temporary one of this artifact
};

class ArtifactStore {
 public:
  ~ArtifactStore();
  // Keeps the artifact (under a fresh id) and returns its description for the page.
  Artifact put(Artifact artifact);
  // Hands the artifact over once; later calls with the same id find nothing.
  std::optional<Artifact> take(const std::string& id);

 private:
  std::mutex mutex_;
  std::deque<Artifact> artifacts_;
};

// The content of an artifact, read from its temporary file when it has one.
std::string artifactBytes(const Artifact& artifact);

// Removes the artifact's temporary file, if it owns one.
void discardArtifact(const Artifact& artifact);

// A random identifier of 128 bits as 32 hex digits.
std::string randomId();

}  // namespace lumora::app
