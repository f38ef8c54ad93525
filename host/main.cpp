// qr_desktop: the desktop program. Start-up builds the application context on
// a thread with an 8 MiB stack, then runs the window until it closes.
#include <pthread.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/commands/command_service.h"
#include "host/desktop_context.h"
#include "host/gtk_shell.h"

namespace {

constexpr int kFatalStatus = 101;
constexpr size_t kContextStackBytes = 8u << 20;

struct ContextJob {
  std::optional<lumora::host::DesktopContext> context;
  std::string failure;
};

void* buildContext(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = lumora::host::buildDesktopContext();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

[[noreturn]] void fatal(const std::string& text) {
  std::cerr << text << std::endl;
  std::_Exit(kFatalStatus);
}

}  // namespace

int main(int argc, char** argv) {
  lumora::host::ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  if (options.automation) {
    // Under a test driver: end together with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
  } else {
    // Otherwise no inspector may listen on the network.
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("LUMORA_TEST_SAVE_DIR");
  }

  lumora::app::CommandService service;

  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackBytes);
  pthread_t thread;
  if (int error = pthread_create(&thread, &attributes, buildContext, &job); error != 0) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  pthread_attr_destroy(&attributes);
  pthread_setname_np(thread, "ctx-generator");
  pthread_join(thread, nullptr);
  if (!job.context) fatal("the generated application context panicked during creation: " + job.failure);

  auto status = lumora::host::runShell(*job.context, service, options, argv[0]);
  if (!status) fatal("error while running Lumora QR: " + status.message());
  return 0;
}
