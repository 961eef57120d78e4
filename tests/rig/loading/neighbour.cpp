// For the tests of how DLLs are loaded: a DLL that another one needs.

extern "C" __declspec(dllexport) int neighbour_answer() {
    return 42;
}
