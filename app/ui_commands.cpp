// Commands of the window's page: start-up and user actions.
#include "app/command_service.h"
#include "app/interface_controller.h"
#include "app/session.h"

namespace lumora::app {

void addInterfaceCommands(CommandTable& table) {
  table.add("ui_start", [](Session& session, const Json&) { return session.interface().start(); });
  table.add("ui_event", [](Session& session, const Json& args) { return session.interface().handle(args); });
}

}  // namespace lumora::app
