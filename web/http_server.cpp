/*
 * Runs the browser front end's loopback server until its stop token fires. A random token goes
 * into the start page; every request first passes a Host and Origin check, and POST /api/<name>
 * must also carry that token before its JSON body goes to the CommandService. GET /download/<hex>
 * hands out a stored artifact, and any other GET serves a stored document. The trusted check reads
 * `port`, which is set by binding before any request can arrive. After binding it widens the
 * backlog, reports the address through onListening, then blocks in listen_after_bind.
 */
#include "web/http_server.h"

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/artifacts.h"
#include "app/session.h"
#include "app/stored_documents.h"
#include "web/http_connections.h"

namespace lumora::web {
namespace {

// 128u << 20 is 134,217,728 bytes (128 MiB), the largest request body accepted.
constexpr size_t kMaxRequestBytes = 128u << 20;

// After the length check, every byte is compared with no early exit, so the time taken does not
// depend on where the two texts differ.
bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Content-Disposition for a suggested file name: an ASCII fallback and the
// exact UTF-8 name.
std::string attachmentHeader(const std::string& name) {
  std::string ascii;
  std::string encoded;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    // The fallback maps control bytes, non-ASCII bytes, quote and backslash to '_'. For "Müller",
    // ü is two UTF-8 bytes, so this gives "M__ller", while the encoded form gives "M%C3%BCller".
    ascii += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? static_cast<char>(c) : '_';
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

void setCommonHeaders(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
}

void answerJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json; charset=utf-8");
}

}  // namespace

// The token meta goes right after the charset meta and is left out if that meta is absent. Only
// the first "connect-src 'none'" becomes 'self', letting the page call this server.
std::string prepareStartDocument(std::string html, const std::string& token) {
  const std::string charset = "<meta charset=\"utf-8\">";
  size_t at = html.find(charset);
  if (at != std::string::npos) {
    html.insert(at + charset.size(), "\n<meta name=\"lumora-token\" content=\"" + token + "\">");
  }
  const std::string none = "connect-src 'none'";
  if (size_t csp = html.find(none); csp != std::string::npos) html.replace(csp, none.size(), "connect-src 'self'");
  return html;
}

core::Status runServer(app::CommandService& service, const ServerOptions& options) {
  GuardedServer server(options.limits);
  // Two random ids joined form the token the page must echo in X-Lumora-Token.
  const std::string token = app::randomId() + app::randomId();
  int port = 0;

  // Only requests addressed to this loopback server from its own pages pass:
  // a foreign Host (DNS rebinding) or a foreign Origin is refused.
  const auto trusted = [&](const httplib::Request& req) {
    const std::string host = req.get_header_value("Host");
    // `port` is read at request time, so these compare against the bound port, not 0.
    const std::string self1 = "127.0.0.1:" + std::to_string(port);
    const std::string self2 = "localhost:" + std::to_string(port);
    if (host != self1 && host != self2) return false;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != "http://" + self1 && origin != "http://" + self2) return false;
    }
    return true;
  };

  server.set_payload_max_length(kMaxRequestBytes);
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    // Common headers are set before the check, so refused answers carry them too.
    setCommonHeaders(res);
    if (trusted(req)) return httplib::Server::HandlerResponse::Unhandled;
    answerJson(res, 403, R"({"ok":false,"error":"Zugriff verweigert."})");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Post(R"(/api/([a-z_]+))", [&](const httplib::Request& req, httplib::Response& res) {
    // The token is checked here, so GET routes need only pass the Host and Origin check.
    if (!sameText(req.get_header_value("X-Lumora-Token"), token)) {
      answerJson(res, 403, R"({"ok":false,"error":"Zugriff verweigert."})");
      return;
    }
    Json args = Json::object();
    if (!req.body.empty()) {
      auto parsed = parseJson(req.body);
      if (!parsed) {
        // A body that is not JSON still gets status 200, with the error carried in the answer
        // line.
        answerJson(res, 200, app::answerLine(parsed.error()));
        return;
      }
      args = std::move(parsed).value();
    }
    answerJson(res, 200, app::answerLine(service.callFromPage(req.matches[1].str(), args)));
  });

  server.Get(R"(/download/([0-9a-f]+))", [&](const httplib::Request& req, httplib::Response& res) {
    // take removes the artifact, so a second request for the same id gets the 404.
    auto artifact = service.session().artifacts().take(req.matches[1].str());
    if (!artifact) {
      res.status = 404;
      res.set_content("Die Datei ist nicht mehr verfügbar. Bitte erneut speichern.", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Content-Disposition", attachmentHeader(artifact->name));
    if (artifact->filePath.empty()) {
      res.set_content(artifact->bytes, artifact->mediaType);
      return;
    }
    // A large artifact (a batch archive) is streamed from its file, not held in memory.
    auto file = std::make_shared<std::ifstream>(artifact->filePath, std::ios::binary);
    // Size is fixed up front. Each call reads at most 1 MiB from `offset`, and a read that yields
    // nothing returns false, ending the stream.
    const auto size = static_cast<size_t>(std::filesystem::file_size(artifact->filePath));
    // The artifact moves into shared ownership so it lives until the releaser discards it after
    // sending.
    auto owned = std::make_shared<app::Artifact>(std::move(*artifact));
    res.set_content_provider(
        size, owned->mediaType,
        [file](size_t offset, size_t length, httplib::DataSink& sink) {
          std::vector<char> buffer(std::min<size_t>(length, 1 << 20));
          file->seekg(static_cast<std::streamoff>(offset));
          file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
          return file->gcount() > 0 && sink.write(buffer.data(), static_cast<size_t>(file->gcount()));
        },
        [owned](bool) { app::discardArtifact(*owned); });
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    app::ServedDocument doc = app::serveDocument(req.target);
    // Only the start document gets the token.
    if (doc.path == "index.html") doc.body = prepareStartDocument(std::move(doc.body), token);
    res.status = doc.status;
    res.set_content(doc.body, doc.mediaType);
  });

  if (options.port == 0) {
    // Port 0 asks for any free port.
    port = server.bind_to_any_port("127.0.0.1");
  } else {
    port = server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
  }
  if (port <= 0) {
    return core::Error{"Der Port " + std::to_string(options.port) +
                       " auf 127.0.0.1 ist belegt oder nicht erlaubt. Bitte einen anderen mit --port wählen."};
  }
  server.widenBacklog();
  if (options.onListening) options.onListening("http://127.0.0.1:" + std::to_string(port) + "/");
  // If stop was already requested, stopServing runs at once, and listen_after_bind then returns
  // without serving. A failed listen after a stop request counts as Done.
  const std::stop_callback stopping(options.stop, [&server] { server.stopServing(); });
  if (!server.listen_after_bind() && !options.stop.stop_requested()) {
    return core::Error{"Der Server wurde unerwartet beendet."};
  }
  return core::Done{};
}

}  // namespace lumora::web
