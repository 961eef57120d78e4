// For the tests of how DLLs are loaded: a DLL that cannot load without neighbour.dll.

extern "C" __declspec(dllimport) int neighbour_answer();

extern "C" __declspec(dllexport) int ask_neighbour() {
    return neighbour_answer();
}
