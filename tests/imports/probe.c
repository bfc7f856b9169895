/* Doubles the number that it imports from another module's ProbeValue. */
__declspec(dllimport) int ProbeValue(void);
__declspec(dllexport) int ProbeTwice(void) { return 2 * ProbeValue(); }
