# The extra programs, linked against the core.
