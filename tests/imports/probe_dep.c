/* Exports the constant 1, which ProbeTwice turns into 2. */
__declspec(dllexport) int ProbeValue(void) { return 1; }
