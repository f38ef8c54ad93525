// The batch run as a command, with progress for front ends that show it.
#pragma once

#include "app/command_service.h"
#include "batch/batch_run.h"
#include "presets/preset.h"

namespace lumora::app {

// Runs a batch as the command run_batch does ({path, out, type, preset,
// scheme, format, tracking, source, medium, campaign, content, design, jobs,
// verify} → {made, entries, message}), reporting each row added to the archive.
// What naming takes from a template.
batch::NamingTemplate namingTemplateOf(const presets::Preset& preset);

CommandResult runBatchCommand(Session& session, const Json& args, const batch::BatchProgress& progress);

}  // namespace lumora::app
