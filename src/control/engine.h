// The engine's start-up: streams, signal, banner, tables, start position,
// search thread and the command-line arguments, then the input loop.
#pragma once

[[noreturn]] void engine_main(int argc, char** argv);

// Start-up up to the command-line arguments; for in-process tests too.
void engine_startup();
