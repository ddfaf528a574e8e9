// The test helper for child processes lives with the server tests; it is compiled into this
// executable as well, which has no library to take it from.
#include "server/ChildProcess.cpp"
