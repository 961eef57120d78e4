// Stands for the browser's code that the runtime's loader brings into the program.

extern "C" __declspec(dllexport) int embedded_browser_version() {
    return 1;
}
