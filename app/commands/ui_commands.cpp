// Commands of the window's page: start-up and user actions.
#include "app/commands/command_service.h"
#include "app/commands/session.h"
#include "app/interface/interface_controller.h"

namespace lumora::app {

void addInterfaceCommands(CommandTable& table) {
  table.add("ui_start", [](Session& session, const Json&) { return session.interface().start(); });
  table.add("ui_event", [](Session& session, const Json& args) { return session.interface().handle(args); });
}

}  // namespace lumora::app
