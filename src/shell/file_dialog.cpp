/*
 * Shows the system's folder or save dialog and returns the chosen path. Both public functions
 * share one routine, which creates the dialog, sets the common options, lets a callback adjust it
 * and then waits in Show. A failure on the way gives the same empty result as a cancel. COM is not
 * initialised here, so the calling thread needs it beforehand.
 */
#include "shell/file_dialog.hpp"

#include <shobjidl.h>

#include <wrl/client.h>

#include "os/handle.hpp"

namespace velka::shell {
namespace {

using Microsoft::WRL::ComPtr;

std::optional<std::filesystem::path> pick(const CLSID& kind, HWND owner, DWORD options,
                                          auto prepare) {
    ComPtr<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
        return std::nullopt;
    // Restricting the choice to the file system ensures that the item has a path to ask for below.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    prepare(*dialog.Get());

    ComPtr<IShellItem> chosen;
    wchar_t* path = nullptr;
    if (FAILED(dialog->Show(owner)) || FAILED(dialog->GetResult(&chosen)) ||
        FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        return std::nullopt;
    }
    // The shell allocated this string; the temporary frees it after the returned path has copied
    // it.
    return os::Owned<wchar_t*, CoTaskMemFree>(path).get();
}

}  // namespace

std::optional<std::filesystem::path> pick_folder(HWND owner, std::filesystem::path start) {
    return pick(CLSID_FileOpenDialog, owner, FOS_PICKFOLDERS, [&](IFileDialog& dialog) {
        ComPtr<IShellItem> folder;
        // The shell's parser wants backslashes. A start that it cannot resolve leaves the dialog
        // at its own default folder.
        if (!start.empty() &&
            SUCCEEDED(SHCreateItemFromParsingName(start.make_preferred().c_str(), nullptr,
                                                  IID_PPV_ARGS(&folder)))) {
            dialog.SetFolder(folder.Get());
        }
    });
}

std::optional<std::filesystem::path> pick_json_file_to_save(HWND owner, const wchar_t* name) {
    return pick(CLSID_FileSaveDialog, owner, FOS_OVERWRITEPROMPT, [&](IFileDialog& dialog) {
        const COMDLG_FILTERSPEC json{L"JSON", L"*.json"};
        dialog.SetFileTypes(1, &json);
        dialog.SetDefaultExtension(L"json");
        dialog.SetFileName(name);
    });
}

}  // namespace velka::shell
