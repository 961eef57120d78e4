#include "shell/web_view.hpp"

#include <objbase.h>

#include <WebView2.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>

#include <wrl/client.h>

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/folders.hpp"
#include "os/held_file.hpp"
#include "os/library.hpp"
#include "os/system.hpp"
#include "shell/pages.hpp"

namespace velka::shell {
namespace {

using Microsoft::WRL::ComPtr;

// One of the runtime's callback interfaces, each of which is IUnknown and one method Invoke.
template <typename Interface, typename... Args>
class Handler final : public Interface {
public:
    Handler(const IID& iid, std::function<void(Args...)> body)
        : iid_(iid), body_(std::move(body)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = iid == iid_ || iid == IID_IUnknown ? this : nullptr;
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        return run_guarded("web view", [&] { body_(args...); }) ? S_OK : E_FAIL;
    }

private:
    IID iid_;
    std::function<void(Args...)> body_;
    std::atomic<ULONG> references_ = 0;
};

// A handler that calls `method` of its owner for as long as that lives.
template <typename Interface, typename Owner, typename... Args>
ComPtr<Interface> handler(const IID& iid, Owner* owner, void (Owner::*method)(Args...)) {
    return new Handler<Interface, Args...>(iid,
                                           [weak = owner->weak_from_this(), method](Args... args) {
                                               if (const auto alive = weak.lock())
                                                   (*alive.*method)(args...);
                                           });
}

// A text property; empty when it cannot be read.
template <typename Object>
std::string text_of(Object* object, HRESULT (STDMETHODCALLTYPE Object::*getter)(LPWSTR*)) {
    LPWSTR text = nullptr;
    if (FAILED((object->*getter)(&text)) || text == nullptr) return {};
    const os::Owned<LPWSTR, CoTaskMemFree> owned(text);
    return to_utf8(std::wstring_view(text));
}

CommonError runtime_error(HRESULT code) {
    return {ErrorKind::Win32, fmt::format("WebView2 0x{:08X}", static_cast<ULONG>(code)), {}};
}

using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);

Result<CreateEnvironment> load_runtime() {
    static std::optional<os::Library> loader;
    if (!loader) {
        const auto path = os::program_folder() / "WebView2Loader.dll";
        const auto file = os::program_file(path, os::ProgramKind::Library);
        if (!file) {
            return fail(ErrorKind::DllLoad, "{} {}，不加载", path_text(path), file.error().detail);
        }
        auto library = os::Library::load(*file);
        if (!library) return fail(library.error());
        loader = std::move(*library);
    }
    constexpr auto NAME = "CreateCoreWebView2EnvironmentWithOptions";
    if (const auto create = loader->find<CreateEnvironment>(NAME)) return create;
    return fail(ErrorKind::DllSymbol, "{}", NAME);
}

// What the runtime's installer writes as its version fits; a longer value is not one of its.
constexpr DWORD VERSION_BYTES = 512;
constexpr auto RUNTIME_CLIENT = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct RuntimeKey {
    HKEY root;
    std::string_view clients;
};

// Those of the machine first; the operator's own last.
const RuntimeKey RUNTIME_KEYS[] = {
    {HKEY_LOCAL_MACHINE, R"(SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\)"},
    {HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\EdgeUpdate\Clients\)"},
    {HKEY_CURRENT_USER, R"(Software\Microsoft\EdgeUpdate\Clients\)"},
};

std::optional<std::string> runtime_value(const RuntimeKey& key, std::string_view name) {
    auto value =
        os::registry_text(key.root, std::string(key.clients) + RUNTIME_CLIENT, name, VERSION_BYTES);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Elevated, the runtime's folder is named, so that the loader takes no other; unelevated, the
// loader chooses as usual.
Result<std::filesystem::path> browser_folder() {
    if (!os::is_elevated()) return std::filesystem::path();
    if (auto folder = machine_wide_runtime()) return std::move(*folder);
    return fail(ErrorKind::DllLoad, "以管理员身份运行时只用为所有用户安装的运行环境，未找到");
}

constexpr auto DATA_FOLDER_PREFIX = "velka-webview";

// The operator's own; elevated, where the browser runs elevated as well, one that only
// administrators may change, made for this start, after those of earlier starts have gone. The
// views keep nothing that a later start needs.
Result<std::filesystem::path> data_folder() {
    if (!os::is_elevated()) {
        if (const auto local = os::environment_variable("LOCALAPPDATA")) {
            return to_path(*local) / "com.velka.desktop";
        }
        auto temp = os::temp_folder();
        if (!temp) return fail(temp.error());
        return *temp / "com.velka.desktop";
    }
    static const auto made = [] {
        for (const auto& [folder, error] : os::remove_private_folders(DATA_FOLDER_PREFIX, true)) {
            log_line("[webview] ⚠️ 旧的数据目录未删除: {}: {}", path_text(folder), error);
        }
        return os::create_private_folder(DATA_FOLDER_PREFIX, true);
    }();
    return made;
}

}  // namespace

// Views with one data folder share one browser process, which ends with the last of them.
struct WebView::State : std::enable_shared_from_this<State> {
    State(HWND parent_window, Options view_options)
        : parent(parent_window), options(std::move(view_options)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (controller) controller->Close();
    }

    // False, after reporting it, for a failure.
    bool check(HRESULT result) const {
        if (FAILED(result)) options.on_failure(runtime_error(result));
        return SUCCEEDED(result);
    }

    // --- Building, step by step as the runtime completes each

    void on_environment(HRESULT result, ICoreWebView2Environment* created) {
        if (!check(result)) return;
        environment = created;
        const auto next = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, this,
            &State::on_controller);
        check(environment->CreateCoreWebView2Controller(parent, next.Get()));
    }

    void on_controller(HRESULT result, ICoreWebView2Controller* created) {
        if (!check(result)) return;
        controller = created;
        if (!check(controller->get_CoreWebView2(&view)) || !subscribe()) return;
        set_appearance();
        const auto next = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, this,
            &State::on_bridge_added);
        check(view->AddScriptToExecuteOnDocumentCreated(to_wide(bridge_script()).c_str(),
                                                        next.Get()));
    }

    void on_bridge_added(HRESULT result, LPCWSTR /*script_id*/) {
        if (!check(result)) return;
        check(view->Navigate(to_wide(fmt::format("{}/{}", PAGE_ORIGIN, options.page)).c_str()));
    }

    bool subscribe() {
        const auto request = handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler, this, &State::on_request);
        const auto message = handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler, this, &State::on_message);
        const auto navigation = handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler, this, &State::on_navigation);
        const auto new_window = handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler, this, &State::on_new_window);
        const auto own_urls = to_wide(PAGE_ORIGIN) + L"/*";
        EventRegistrationToken token{};  // closing the controller removes the handlers
        return check(view->AddWebResourceRequestedFilter(own_urls.c_str(),
                                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL)) &&
               check(view->add_WebResourceRequested(request.Get(), &token)) &&
               check(view->add_WebMessageReceived(message.Get(), &token)) &&
               check(view->add_NavigationStarting(navigation.Get(), &token)) &&
               check(view->add_NewWindowRequested(new_window.Get(), &token));
    }

    void set_appearance() const {
        if (ComPtr<ICoreWebView2Settings> settings; SUCCEEDED(view->get_Settings(&settings))) {
            settings->put_AreDevToolsEnabled(FALSE);
        }
        if (ComPtr<ICoreWebView2Controller2> newer;
            options.transparent &&
            SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2, &newer))) {
            newer->put_DefaultBackgroundColor({0, 0, 0, 0});
        }
        fit_to_parent();
        // Also while its window is hidden: the coordinate page keeps working then.
        controller->put_IsVisible(TRUE);
        if (GetFocus() == parent) take_focus();
    }

    void fit_to_parent() const {
        RECT bounds{};
        GetClientRect(parent, &bounds);
        controller->put_Bounds(bounds);
    }

    void take_focus() const { controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }

    // --- Events. The handlers' one form wants them to be non-const members.
    // NOLINTBEGIN(readability-make-member-function-const,readability-convert-member-functions-to-static)

    void on_request(ICoreWebView2* /*sender*/, ICoreWebView2WebResourceRequestedEventArgs* event) {
        // Every request of the own origin is answered here, one that cannot be read too.
        ComPtr<ICoreWebView2WebResourceRequest> request;
        const bool read = SUCCEEDED(event->get_Request(&request));
        const auto page =
            read ? serve_page(text_of(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri))
                 : PageResponse{{}, "text/plain; charset=utf-8"};
        ComPtr<IStream> body;
        // Not Attach: MinGW's adds a reference, and the page would leak.
        *body.GetAddressOf() = SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                                                 static_cast<UINT>(page.body.size()));
        const auto headers = L"Content-Type: " + to_wide(page.content_type);
        const auto answer = [&](IStream* content, int status, LPCWSTR reason, LPCWSTR with) {
            ComPtr<ICoreWebView2WebResourceResponse> response;
            return SUCCEEDED(environment->CreateWebResourceResponse(content, status, reason, with,
                                                                    &response)) &&
                   SUCCEEDED(event->put_Response(response.Get()));
        };
        if (body &&
            answer(body.Get(), read ? 200 : 404, read ? L"OK" : L"Not Found", headers.c_str())) {
            return;
        }
        // One left unanswered would go out to the network: without the page, as bare as a
        // response can be.
        answer(nullptr, 500, L"Internal Server Error", L"");
    }

    void on_message(ICoreWebView2* /*sender*/, ICoreWebView2WebMessageReceivedEventArgs* event) {
        using Event = ICoreWebView2WebMessageReceivedEventArgs;
        if (!is_own_url(text_of(event, &Event::get_Source))) return;
        options.on_message(text_of(event, &Event::TryGetWebMessageAsString));
    }

    void on_navigation(ICoreWebView2* /*sender*/, ICoreWebView2NavigationStartingEventArgs* event) {
        if (!is_own_url(text_of(event, &ICoreWebView2NavigationStartingEventArgs::get_Uri))) {
            event->put_Cancel(TRUE);
        }
    }

    void on_new_window(ICoreWebView2* /*sender*/, ICoreWebView2NewWindowRequestedEventArgs* event) {
        event->put_Handled(TRUE);  // with no window given, none opens
    }

    // NOLINTEND(readability-make-member-function-const,readability-convert-member-functions-to-static)

    HWND parent;
    Options options;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
};

std::optional<std::filesystem::path> machine_wide_runtime() {
    for (const auto& key : RUNTIME_KEYS) {
        if (key.root != HKEY_LOCAL_MACHINE) continue;
        const auto location = runtime_value(key, "location");
        const auto version = runtime_value(key, "pv");
        if (!location || !version) continue;
        auto folder = to_path(*location) / to_path(*version);
        if (folder.is_absolute() && is_folder(folder)) return folder;
    }
    return std::nullopt;
}

bool runtime_installed(bool elevated) {
    if (elevated) return machine_wide_runtime().has_value();
    return std::ranges::any_of(
        RUNTIME_KEYS, [](const RuntimeKey& key) { return runtime_value(key, "pv").has_value(); });
}

Result<WebView> WebView::create(HWND parent, Options options) {
    const auto create_environment = load_runtime();
    if (!create_environment) return fail(create_environment.error());

    WebView web_view;
    web_view.state_ = std::make_shared<State>(parent, std::move(options));
    const auto next = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, web_view.state_.get(),
        &State::on_environment);
    const auto folder = data_folder();
    if (!folder) return fail(folder.error());
    const auto browser = browser_folder();
    if (!browser) return fail(browser.error());
    const auto result = (*create_environment)(browser->empty() ? nullptr : browser->c_str(),
                                              folder->c_str(), nullptr, next.Get());
    if (FAILED(result)) return fail(runtime_error(result));
    return web_view;
}

void WebView::fit_to_parent() const {
    if (state_ && state_->view) state_->fit_to_parent();
}

void WebView::notify_parent_moved() const {
    if (state_ && state_->view) state_->controller->NotifyParentWindowPositionChanged();
}

void WebView::take_focus() const {
    if (state_ && state_->view) state_->take_focus();
}

void WebView::post_json(std::string_view json) const {
    if (state_ && state_->view) state_->view->PostWebMessageAsJson(to_wide(json).c_str());
}

void WebView::run_script(std::string_view script) const {
    if (state_ && state_->view) state_->view->ExecuteScript(to_wide(script).c_str(), nullptr);
}

}  // namespace velka::shell
