// The process's standard streams made safe to lose: a console that goes
// away (a closed pipe, a reader that died) must never end the run, least of
// all while the BMC flashes.
#pragma once

// Once, before anything is written or opened: a write to a closed pipe
// fails instead of raising SIGPIPE, and a standard stream the process was
// started without is put on the null device, so that no file opened later
// (the log) takes its place and receives the console's text.
void PrepareStandardStreams();
