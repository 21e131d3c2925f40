// The shell's "Open" on POSIX, as tiltrun does it and tiltrun-check tells it.
#pragma once

#include "platform/dry_run.h"

namespace tiltrun::platform::posix {

// The plan for the program the request's file part names, with the
// parameters split into arguments after its own name, as argv holds them.
// When no program has that name, a plan of nothing that tells what the
// search found: the file part may still be a document or URI, which only
// GIO can tell (tiltrun-open, or tiltrun-check's dry run).
ShellPlan programPlan(const ShellRequest& request);

// Whether a plan that starts no program may still open the file part as a
// document or URI: not when the parameters leave a quote open, nor when
// the name is a program only an empty or relative PATH entry finds.
bool opensAsDocument(const ShellPlan& plan);

// What tiltrun-open is given for a request that starts no program: the
// file part, then the parameters split into words (none when a quote is
// left open), for a desktop entry's application.
std::vector<std::string> documentHelperArguments(const ShellRequest& request);

} // namespace tiltrun::platform::posix
